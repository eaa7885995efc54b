// Colour combiners of the display-list path: generation from the raster stage's combine mode, the
// combiner pool and the shader programs chosen for them.
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

namespace {

// Raster-stage selectors (the multiplexer values of the combine mode). 31 stands for zero in a colour
// equation, 7 in an alpha equation.
struct Ccmux {
    static constexpr std::uint8_t COMBINED = 0;
    static constexpr std::uint8_t TEXEL0 = 1;
    static constexpr std::uint8_t TEXEL1 = 2;
    static constexpr std::uint8_t ONE = 6;
    static constexpr std::uint8_t COMBINED_ALPHA = 7;
    static constexpr std::uint8_t TEXEL0_ALPHA = 8;
    static constexpr std::uint8_t TEXEL1_ALPHA = 9;
    static constexpr std::uint8_t K5 = 15;
    // Positions b and c read other sources under the numbers 6, 7 and 15; they are renumbered so that
    // one input mapping names every source.
    static constexpr std::uint8_t KEY_CENTER = 20;  // b = 6
    static constexpr std::uint8_t KEY_SCALE = 21;   // c = 6
    static constexpr std::uint8_t K4 = 22;          // b = 7
    static constexpr std::uint8_t K5_FACTOR = 23;   // c = 15
    static constexpr std::uint8_t ZERO = 31;
};

// The fields are three bits wide, so raw selectors run from 0 to 7. 0 and 6 change meaning in
// position c, and AlphaCode therefore has to look at the position as well as the number. 13 cannot
// come out of a field; it exists only as the mapping entry for the LOD fraction.
struct Acmux {
    static constexpr std::uint8_t COMBINED = 0;  // LOD fraction in position c
    static constexpr std::uint8_t TEXEL0 = 1;
    static constexpr std::uint8_t TEXEL1 = 2;
    static constexpr std::uint8_t ONE = 6;  // primitive LOD fraction in position c
    static constexpr std::uint8_t ZERO = 7;
    static constexpr std::uint8_t LOD_FRACTION = 13;
};

using Equation = std::array<std::uint8_t, 4>;  // a, b, c, d

// One equation yields (a - b) * c + d. In two-cycle mode the second cycle can take the first one's
// result as COMBINED.
struct CombineEquations {
    std::array<Equation, 2> color;  // per cycle
    std::array<Equation, 2> alpha;
};

// Splits 16 bits into a (4 bits), b (4), c (5) and d (3), lowest first. The group 0xE481 gives a =
// 1, b = 8, c = 4 and d = 7; b and d become 31, leaving {1, 31, 4, 31}, which is texel 0 times
// selector 4.
Equation UnpackColorEquation(std::uint64_t group) {
    // Values 8 to 15 become the one ZERO value. Only the low four bits matter, so the caller may
    // leave higher bits of the group in place.
    auto fourBits = [](std::uint64_t value) {
        return static_cast<std::uint8_t>((value & 8) ? Ccmux::ZERO : value & 0xF);
    };
    Equation e{fourBits(group), fourBits(group >> 4), static_cast<std::uint8_t>((group >> 8) & 0x1F),
               static_cast<std::uint8_t>((group >> 13) & 7)};
    if (e[3] == 7) {
        e[3] = Ccmux::ZERO;
    }
    // Reducing a dead product to one form keeps its sources from taking an input slot or marking a
    // texture as used, and lets modes that differ only there share a shader id. {1, 1, 4, 3}
    // becomes {31, 31, 31, 3}. This has to follow the mapping to ZERO above, so that a = 8 and b =
    // 15 compare equal.
    if (e[0] == e[1] || e[2] >= 16) {  // the product term vanishes
        e[0] = e[1] = e[2] = Ccmux::ZERO;
    }
    return e;
}

// Four fields of three bits, lowest first: 0xF39 gives {1, 7, 4, 7}. No remapping is needed
// because 7 is already zero in each position.
Equation UnpackAlphaEquation(std::uint64_t group) {
    Equation e{static_cast<std::uint8_t>(group & 7), static_cast<std::uint8_t>((group >> 3) & 7),
               static_cast<std::uint8_t>((group >> 6) & 7), static_cast<std::uint8_t>((group >> 9) & 7)};
    if (e[0] == e[1] || e[2] == Acmux::ZERO) {
        e[0] = e[1] = e[2] = Acmux::ZERO;
    }
    return e;
}

bool Reads(const Equation& e, std::uint8_t selector, std::initializer_list<int> positions) {
    for (const int position : positions) {
        if (e[position] == selector) {
            return true;
        }
    }
    return false;
}

// The mode holds, from bit 0 up, the first colour group (16 bits), the first alpha group (12), the
// second colour group (at bit 28) and the second alpha group (at bit 44). The result is a reduced
// form, so different modes can end in equal equations.
CombineEquations UnpackCombineMode(std::uint64_t mode, bool twoCycle) {
    CombineEquations eq;
    eq.color[0] = UnpackColorEquation(mode & 0xFFFF);
    eq.alpha[0] = UnpackAlphaEquation((mode >> 16) & 0xFFF);
    if (!twoCycle) {
        // One cycle reads texture 0 only.
        for (std::uint8_t& s : eq.color[0]) {
            s = s == Ccmux::TEXEL1 ? Ccmux::TEXEL0 : (s == Ccmux::TEXEL1_ALPHA ? Ccmux::TEXEL0_ALPHA : s);
        }
        for (std::uint8_t& s : eq.alpha[0]) {
            s = s == Acmux::TEXEL1 ? Acmux::TEXEL0 : s;
        }
        // The second cycle's bits of the mode are ignored here. Two one-cycle modes that differ
        // only in those bits have separate pool entries, since the key holds the raw mode, but get
        // the same shader_id0.
        eq.color[1] = {Ccmux::ZERO, Ccmux::ZERO, Ccmux::ZERO, Ccmux::ZERO};
        eq.alpha[1] = {Acmux::ZERO, Acmux::ZERO, Acmux::ZERO, Acmux::ZERO};
        return eq;
    }
    // The second cycle is unpacked before the first is judged, because a vanished product may
    // remove its only use of COMBINED: {0, 0, 4, 3} reduces to {31, 31, 31, 3}, and the first
    // colour equation is then dropped.
    eq.color[1] = UnpackColorEquation((mode >> 28) & 0xFFFF);
    eq.alpha[1] = UnpackAlphaEquation((mode >> 44) & 0xFFF);
    // A first cycle whose result the second never reads contributes nothing.
    if (!Reads(eq.color[1], Ccmux::COMBINED, {0, 1, 2, 3})) {
        eq.color[0] = {Ccmux::ZERO, Ccmux::ZERO, Ccmux::ZERO, Ccmux::ZERO};
    }
    // Position c is not in the list because selector 0 there means the LOD fraction, not the first
    // cycle's alpha. The second colour equation is checked too, so a factor of 7 in it keeps the
    // first alpha equation.
    if (!Reads(eq.alpha[1], Acmux::COMBINED, {0, 1, 3}) && eq.color[1][2] != Ccmux::COMBINED_ALPHA) {
        eq.alpha[0] = {Acmux::ZERO, Acmux::ZERO, Acmux::ZERO, Acmux::ZERO};
    }
    return eq;
}

// Input slots of one channel, numbered from 1 in order of first use.
class InputSlots {
public:
    // Writes straight into the caller's mapping, which must outlive this object. Colour and alpha
    // each need their own instance, since equal numbers can name different sources in the two
    // channels.
    explicit InputSlots(std::array<std::uint8_t, kMaxShaderInputs>& mapping) : mapping_(mapping) {}

    // Returns the existing slot for a known selector or appends a new one. The sequence 3, 4, 3
    // gives inputs 1, 2, 1 and a mapping that starts {3, 4}. The result relies on the shader input
    // codes being consecutive from SHADER_INPUT_1.
    std::int32_t SlotFor(std::uint8_t selector) {
        for (int slot = 0; slot < count_; ++slot) {
            if (mapping_[slot] == selector) {
                return SHADER_INPUT_1 + slot;
            }
        }
        // Eight positions can name at most seven distinct sources; the bound only keeps the mapping safe.
        if (count_ == kMaxShaderInputs) {
            return SHADER_0;
        }
        mapping_[count_] = selector;
        return SHADER_INPUT_1 + count_++;
    }

private:
    std::array<std::uint8_t, kMaxShaderInputs>& mapping_;
    int count_ = 0;
};

// The texture a texel selector of a cycle reads: the second cycle's texel 0 is the next texture.
void MarkTexture(int cycle, int firstCycleTexture, std::array<bool, 2>& used) {
    // In cycle 0, texel 0 marks used[0]; in cycle 1 it marks used[1] and texel 1 marks used[0].
    // Only this bookkeeping swaps: the shader codes returned by the callers are the same in both
    // cycles.
    used[cycle == 0 ? firstCycleTexture : 1 - firstCycleTexture] = true;
}

// Besides returning the code, this fills the slots and the used-texture flags, so the order of
// calls decides the input numbering. Renumbering comes before the switch: a 6 in position b turns
// into 20 and takes an input slot, while a 6 in position a remains the constant one.
std::int32_t ColorCode(int cycle, int position, std::uint8_t selector, InputSlots& slots, std::array<bool, 2>& used) {
    if (position == 1 && (selector == 6 || selector == 7)) {
        selector = selector == 6 ? Ccmux::KEY_CENTER : Ccmux::K4;
    } else if (position == 2 && (selector == 6 || selector == Ccmux::K5)) {
        selector = selector == 6 ? Ccmux::KEY_SCALE : Ccmux::K5_FACTOR;
    }
    switch (selector) {
        case Ccmux::COMBINED:
            return SHADER_COMBINED;
        case Ccmux::TEXEL0:
            MarkTexture(cycle, 0, used);
            return SHADER_TEXEL0;
        case Ccmux::TEXEL0_ALPHA:
            MarkTexture(cycle, 0, used);
            return SHADER_TEXEL0A;
        case Ccmux::TEXEL1:
            MarkTexture(cycle, 1, used);
            return SHADER_TEXEL1;
        case Ccmux::TEXEL1_ALPHA:
            MarkTexture(cycle, 1, used);
            return SHADER_TEXEL1A;
        case Ccmux::ONE:
            return SHADER_1;
        case Ccmux::COMBINED_ALPHA:
            return SHADER_NOISE;
        case 3:
        case 4:
        case 5:
        case 10:
        case 12:
        case 13:
        case 14:
        case Ccmux::KEY_CENTER:
        case Ccmux::KEY_SCALE:
        case Ccmux::K4:
        case Ccmux::K5_FACTOR:
            // The mapping receives the renumbered selector, so whoever fills the inputs from it
            // must know 20 to 23 as well as the raw numbers.
            return slots.SlotFor(selector);
        case Ccmux::ZERO:
            return SHADER_0;
        default:
            std::fprintf(stderr, "Unsupported ccmux: %d\n", selector);
            return SHADER_0;
    }
}

// Selector 0 in position c is recorded as 13, and 6 in position c is recorded as 6. The latter is
// unambiguous, because outside position c a 6 becomes a constant and never reaches the mapping.
std::int32_t AlphaCode(int cycle, int position, std::uint8_t selector, InputSlots& slots, std::array<bool, 2>& used) {
    const bool factor = position == 2;
    switch (selector) {
        case Acmux::COMBINED:
            return factor ? slots.SlotFor(Acmux::LOD_FRACTION) : SHADER_COMBINED;
        case Acmux::TEXEL0:
            MarkTexture(cycle, 0, used);
            return SHADER_TEXEL0;
        case Acmux::TEXEL1:
            MarkTexture(cycle, 1, used);
            return SHADER_TEXEL1;
        case Acmux::ONE:
            return factor ? slots.SlotFor(Acmux::ONE) : SHADER_1;
        case Acmux::ZERO:
            return SHADER_0;
        default:  // 3, 4, 5: primitive, shade, environment
            return slots.SlotFor(selector);
    }
}

}  // namespace

// Packs sixteen 4-bit codes into shader_id0. Each cycle owns 32 bits, with colour in the lower
// half and alpha in the upper half, so position c of the second alpha equation lands at bit 32 +
// 16 + 8 = 56. The codes are ORed in: one above 15 would spill into its neighbour. The whole
// combiner is replaced at the end, including any programs it had cached.
void Interpreter::GenerateCC(ColorCombiner* comb, const ColorCombinerKey& key) {
    const bool twoCycle = (key.options & CombinerOption::kTwoCycle) != 0;
    const CombineEquations eq = UnpackCombineMode(key.combine_mode, twoCycle);
    ColorCombiner result;
    // The clamp bits are not part of this id yet; UseColorCombinerProgram adds them for each
    // program it requests.
    result.shader_id1 = key.options;
    InputSlots colorSlots(result.shader_input_mapping[0]);
    InputSlots alphaSlots(result.shader_input_mapping[1]);
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int position = 0; position < 4; ++position) {
            const std::int32_t code =
                ColorCode(cycle, position, eq.color[cycle][position], colorSlots, result.used_textures);
            result.shader_id0 |= static_cast<std::uint64_t>(code) << (32 * cycle + 4 * position);
        }
    }
    // Alpha codes use their own slots but the same used_textures, so a texture counts as used if
    // either channel reads it.
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int position = 0; position < 4; ++position) {
            const std::int32_t code =
                AlphaCode(cycle, position, eq.alpha[cycle][position], alphaSlots, result.used_textures);
            result.shader_id0 |= static_cast<std::uint64_t>(code) << (32 * cycle + 16 + 4 * position);
        }
    }
    *comb = result;
}

// Tries the last combiner first, then the pool, and generates only on a miss. The returned pointer
// refers to the pool's own entry and is dead after ClearColorCombiners.
ColorCombiner* Interpreter::LookupOrCreateColorCombiner(const ColorCombinerKey& key) {
    // The end test must come first, because the end iterator cannot be dereferenced.
    if (prev_combiner_ != color_combiner_pool_.end() && prev_combiner_->first == key) {
        return &prev_combiner_->second;
    }
    if (const auto found = color_combiner_pool_.find(key); found != color_combiner_pool_.end()) {
        prev_combiner_ = found;
        return &found->second;
    }
    // Triangles already buffered are drawn before a new combiner enters the pool.
    Flush();
    prev_combiner_ = color_combiner_pool_.emplace(key, ColorCombiner{}).first;
    GenerateCC(&prev_combiner_->second, key);
    return &prev_combiner_->second;
}

// The two outcomes leave different states. A newly created program is already loaded and recorded
// as current; one found in the cache is only returned, and the caller still has to load it.
ShaderProgram* Interpreter::LookupOrCreateShaderProgram(std::uint64_t shader_id0, std::uint64_t shader_id1) {
    ShaderProgram* program = rapi_->LookupShader(shader_id0, shader_id1);
    if (program == nullptr) {
        rapi_->UnloadShader(rendering_state_.shader_program);
        program = rapi_->CreateAndLoadNewShader(shader_id0, shader_id1);
        rendering_state_.shader_program = program;
    }
    return program;
}

// A combiner keeps one program per value of the low four clamp bits, so 0x1A selects entry 10. The
// id sent to the rendering API includes those bits, which makes each variant a separate shader.
ShaderProgram* Interpreter::UseColorCombinerProgram(ColorCombiner* comb, std::uint32_t clamp_bits) {
    // This is a reference into the combiner, so the assignment below also fills the cache for the
    // next call.
    ShaderProgram*& program = comb->prg[clamp_bits & 0xF];
    if (program == nullptr) {
        program = LookupOrCreateShaderProgram(
            comb->shader_id0, comb->shader_id1 | (std::uint64_t{clamp_bits & 0xF} << CombinerOption::kClampShift));
    }
    // True for a cached program that is not the current one. A program just created is already
    // current and skips the reload.
    if (program != rendering_state_.shader_program) {
        // Buffered triangles belong to the program still loaded, so they are drawn before it is
        // replaced.
        Flush();
        rapi_->UnloadShader(rendering_state_.shader_program);
        rapi_->LoadShader(program);
        rendering_state_.shader_program = program;
    }
    return program;
}

// Combiners hold pointers to shader programs, so the pool has to go together with the shader
// cache. Clearing invalidates the remembered iterator, which is therefore reset to end. The null
// current program makes the next use load one again.
void Interpreter::ClearColorCombiners() {
    color_combiner_pool_.clear();
    prev_combiner_ = color_combiner_pool_.end();
    rendering_state_.shader_program = nullptr;
    rapi_->ClearShaderCache();
}

// The table is indexed by the raw selector, 0 to 15. Anything higher prints as zero, including 31
// and the renumbered values 20 to 23.
const char* Interpreter::CCMUXtoStr(std::uint32_t selector) {
    static constexpr const char* kNames[] = {
        "G_CCMUX_COMBINED",
        "G_CCMUX_TEXEL0",
        "G_CCMUX_TEXEL1",
        "G_CCMUX_PRIMITIVE",
        "G_CCMUX_SHADE",
        "G_CCMUX_ENVIRONMENT",
        "G_CCMUX_1",
        "G_CCMUX_COMBINED_ALPHA",
        "G_CCMUX_TEXEL0_ALPHA",
        "G_CCMUX_TEXEL1_ALPHA",
        "G_CCMUX_PRIMITIVE_ALPHA",
        "G_CCMUX_SHADE_ALPHA",
        "G_CCMUX_ENV_ALPHA",
        "G_CCMUX_LOD_FRACTION",
        "G_CCMUX_PRIM_LOD_FRAC",
        "G_CCMUX_K5",
    };
    return selector < std::size(kNames) ? kNames[selector] : "G_CCMUX_0";
}

// The position is not known here, so the entries for 0 and 6 name both meanings. Values from 8 up,
// such as 13, print as zero.
const char* Interpreter::ACMUXtoStr(std::uint32_t selector) {
    static constexpr const char* kNames[] = {
        "G_ACMUX_COMBINED or G_ACMUX_LOD_FRACTION",
        "G_ACMUX_TEXEL0",
        "G_ACMUX_TEXEL1",
        "G_ACMUX_PRIMITIVE",
        "G_ACMUX_SHADE",
        "G_ACMUX_ENVIRONMENT",
        "G_ACMUX_1 or G_ACMUX_PRIM_LOD_FRAC",
        "G_ACMUX_0",
    };
    return selector < std::size(kNames) ? kNames[selector] : "G_ACMUX_0";
}

}  // namespace Frelk
