// Procedural-texture test inputs: register states by field, tables, the configuration sweep and the
// shaders that host both sampler forms.

#include "tests/pica/proctex/ProcTexFixture.h"

#include <charconv>
#include <cstring>
#include <random>

#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {
namespace {

// The declaration the fragment shader generator writes before the library.
constexpr std::string_view kProgramStruct = R"glsl(
struct PicaProcTexProgram {
    uvec4 registers[2];
    uvec4 lut[224];
};
)glsl";

// Both fragment shaders start from this text because #version has to precede every declaration.
// The coordinates are plain globals, not inputs: main fills them before it calls the sampler, and
// declaring them here lets the sampler text pasted in between name them.
constexpr std::string_view kFragmentPrologue = R"glsl(#version 450
layout(location = 0) out vec4 pica_color;
vec2 pica_texcoord0;
vec2 pica_texcoord1;
vec2 pica_texcoord2;
)glsl";

// Coordinates from 0 to 4 over 64 pixels: the squared one changes its derivative, and so the level of
// detail, across the image; the other two cover the other coordinate sources.
constexpr std::string_view kFragmentMain = R"glsl(
void main() {
    vec2 p = gl_FragCoord.xy;
    pica_texcoord0 = p * p * (1.0 / 1024.0);
    pica_texcoord1 = vec2(p.x * (1.0 / 16.0), p.y * p.x * (1.0 / 1024.0));
    pica_texcoord2 = vec2(4.0 - p.y * (1.0 / 16.0), p.x * p.x * (1.0 / 2048.0) + 0.25);
    pica_color = pica_sample_proctex();
}
)glsl";

// Reads `count` entries "vecN(x,y,...)" of one table declaration starting at `at` (the line
// "const vecN name[count] = vecN[count](") into `floats`; moves `at` past the closing ");\n".
bool ReadTable(std::string_view text, std::size_t& at, const std::string& name, int components, int count,
               std::vector<float>& floats, std::string& error) {
    const std::string type = "vec" + std::to_string(components);
    const std::string header = "const " + type + " " + name + "[" + std::to_string(count) + "] = " + type + "[" +
                               std::to_string(count) + "](\n";
    // compare clamps its length to the text that is left, so a truncated text gives a mismatch,
    // not a read past the end. It throws only when `at` lies beyond the text, which cannot happen
    // because `at` only moves over characters already matched.
    if (text.compare(at, header.size(), header) != 0) {
        error = "no table " + name + " where expected";
        return false;
    }
    at += header.size();
    for (int entry = 0; entry < count; ++entry) {
        const std::string open = type + "(";
        if (text.compare(at, open.size(), open) != 0) {
            error = name + " entry " + std::to_string(entry) + " does not start with " + open;
            return false;
        }
        at += open.size();
        for (int component = 0; component < components; ++component) {
            float value = 0.0f;
            // from_chars ignores the locale and stops at the first character outside the number,
            // so a suffix such as f fails the separator test. The test for the end of the text has
            // to come before the dereference.
            const auto [end, result] = std::from_chars(text.data() + at, text.data() + text.size(), value);
            const char separator = component + 1 < components ? ',' : ')';
            if (result != std::errc() || end == text.data() + text.size() || *end != separator) {
                error = name + " entry " + std::to_string(entry) + " has an unreadable number";
                return false;
            }
            floats.push_back(value);
            at = static_cast<std::size_t>(end - text.data()) + 1;
        }
        const std::string_view after = entry + 1 < count ? ",\n" : "\n";
        if (text.compare(at, after.size(), after) != 0) {
            error = name + " entry " + std::to_string(entry) + " is not followed by its separator";
            return false;
        }
        at += after.size();
    }
    if (text.compare(at, 3, ");\n") != 0) {
        error = name + " does not end with \");\"";
        return false;
    }
    at += 3;
    return true;
}

}  // namespace

// Fields are placed by register, first bit and width. The 16-bit bias is split: its low byte goes
// to 0x0A8 from bit 20 and its high byte to 0x0AC from bit 19, so 0x3C00 is written as 0x00 and
// 0x3C.
void WriteProcTexRegisters(PicaRegisterStateBuilder& state, const ProcTexSettings& settings) {
    state.SetBits(0x080, 8, 2, settings.coordinate_source).SetBits(0x080, 10, 1, settings.enabled ? 1 : 0);
    state.SetBits(0x0A8, 0, 3, settings.u_clamp)
        .SetBits(0x0A8, 3, 3, settings.v_clamp)
        .SetBits(0x0A8, 6, 4, settings.color_combiner)
        .SetBits(0x0A8, 10, 4, settings.alpha_combiner)
        .SetBits(0x0A8, 14, 1, settings.separate_alpha ? 1 : 0)
        .SetBits(0x0A8, 15, 1, settings.noise ? 1 : 0)
        .SetBits(0x0A8, 16, 2, settings.u_shift)
        .SetBits(0x0A8, 18, 2, settings.v_shift)
        .SetBits(0x0A8, 20, 8, settings.bias & 0xFFu);
    state.Set(0x0A9, settings.noise_u).Set(0x0AA, settings.noise_v).Set(0x0AB, settings.noise_frequency);
    state.SetBits(0x0AC, 0, 3, settings.filter)
        .SetBits(0x0AC, 3, 4, settings.lod_min)
        .SetBits(0x0AC, 7, 4, settings.lod_max)
        .SetBits(0x0AC, 11, 8, settings.width)
        .SetBits(0x0AC, 19, 8, settings.bias >> 8);
    // One byte per level, level 0 lowest: offsets 32, 250, 64 and 96 give 0x6040FA20.
    for (unsigned level = 0; level < 4; ++level)
        state.SetBits(0x0AD, 8 * level, 8, settings.offsets[level]);
}

WexorNativeGame::WexorPicaDrawPacket ProcTexPacket(const ProcTexSettings& settings,
                                                   const WexorNativeGame::WexorPicaProcTexLutState& tables) {
    PicaRegisterStateBuilder state;
    WriteProcTexRegisters(state, settings);
    WexorNativeGame::WexorPicaDrawPacket packet = state.Packet();
    packet.proctex_luts = tables;
    return packet;
}

// The generator's sequence is fixed by the standard but the distribution's algorithm is not, so a
// seed repeats its tables within one standard library and may give others elsewhere. The order of
// the draws is part of the result: one more draw shifts everything after it.
WexorNativeGame::WexorPicaProcTexLutState RandomProcTexTables(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> word;
    WexorNativeGame::WexorPicaProcTexLutState tables;
    for (auto* table : {&tables.noise, &tables.color_map, &tables.alpha_map}) {
        for (std::uint32_t& entry : *table)
            entry = word(random) & 0xFFFFFFu;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const auto byte = static_cast<std::uint32_t>(i);
        // The low byte is the index itself, which makes the entries distinct. The multipliers are
        // odd, so the middle bytes also take each of the 256 values once. Entry 1 is 0xFE3C8001:
        // 1, then 97 + 31 = 128, then 53 + 7 = 60, then 254.
        tables.color[i] = byte | ((byte * 97 + 31) & 0xFF) << 8 | ((byte * 53 + 7) & 0xFF) << 16 | (255 - byte) << 24;
        tables.color_difference[i] = word(random);
    }
    return tables;
}

std::vector<ProcTexSettings> ProcTexConfigurationSweep() {
    constexpr std::array<std::uint16_t, 7> kBiases = {0x3C00, 0x3400, 0x3A00, 0x4200, 0x0000, 0x3E00, 0x4600};
    constexpr std::array<unsigned, 6> kWidths = {128, 64, 255, 32, 16, 200};
    std::vector<ProcTexSettings> sweep;
    for (unsigned i = 0; i < 60; ++i) {
        ProcTexSettings s;
        // Every combiner with every filter; the first ten configurations hold every value of every field.
        s.color_combiner = i % 10;
        // Without i / 10 combiner 0 would meet only filters 0, 4 and 2. The extra step per block
        // of ten gives it filters 0, 5, 4, 3, 2 and 1 at i = 0, 10, 20, 30, 40 and 50.
        s.filter = (i + i / 10) % 6;
        s.u_clamp = i % 5;
        // The extra step per block of five pairs each u clamp with each v clamp within 25
        // configurations: u clamp 0 meets v clamp 0 at i = 0 and 1 at i = 5.
        s.v_clamp = (i + i / 5) % 5;
        s.u_shift = i % 3;
        s.v_shift = (i / 3) % 3;
        s.noise = (i / 2 + i / 10) % 2 == 1;
        s.separate_alpha = (i / 4 + i / 10) % 2 == 1;
        // 7 shares no factor with 10, so ten steps visit each alpha combiner once: 0, 7, 4, 1 and
        // so on.
        s.alpha_combiner = (i * 7) % 10;
        s.coordinate_source = (i / 3) % 4;
        s.bias = kBiases[i % kBiases.size()];
        s.width = kWidths[(i / 2) % kWidths.size()];
        s.lod_min = i % 11 == 3 ? 5 : i % 3;        // 5 with a maximum of 4 or less in some configurations
        s.lod_max = i % 9 == 4 ? 12 : 7 - (i % 4);  // 12 clamps at 7
        s.offsets = {(i * 16) % 256, 128, 192 + i % 32, 224 + i % 16};
        // Frequencies 0.75 and 1.25, phases 0.5 and 0.125, amplitudes of both signs.
        s.noise_frequency = 0x3A00u | 0x3D00u << 16;
        s.noise_u = (i % 2 == 0 ? 0x0400u : 0xFA00u) | 0x3800u << 16;
        s.noise_v = 0x0280u | 0x3000u << 16;
        sweep.push_back(s);
    }
    return sweep;
}

std::string ProcTexSpecialisedFragmentShader(std::string_view sampler) {
    std::string text(kFragmentPrologue);
    text += sampler;
    text += kFragmentMain;
    return text;
}

std::string ProcTexParametricFragmentShader() {
    std::string text(kFragmentPrologue);
    // GLSL needs this order: the struct before the block that holds it, and the block before the
    // library that reads it.
    text += kProgramStruct;
    text +=
        "layout(std140, binding = 0) uniform PicaFragmentUniforms {\n"
        "    PicaProcTexProgram proctex_program;\n"
        "} fragment_uniforms;\n";
    text += WexorNativeGame::WexorPicaProcTexLibraryGlsl();
    text += kFragmentMain;
    return text;
}

std::string ProcTexComputeShader() {
    // One invocation per workgroup makes the dispatch's group count equal to the number of calls
    // and gl_GlobalInvocationID.x the index of the call.
    std::string text = "#version 450\nlayout(local_size_x = 1) in;\n";
    text += kProgramStruct;
    text += R"glsl(
struct PicaProcTexSlot {
    PicaProcTexProgram proctex_program;
};
struct PicaProcTexCall {
    uvec4 call;
    vec4 arguments;
};
)glsl";
    // An array without a size must be the block's last member, so the programs come first at a
    // fixed count. A program is 226 uvec4 or 3616 bytes, which puts the first call at byte 57856.
    text += "layout(std430, binding = 0) readonly buffer Inputs {\n    PicaProcTexSlot programs[" +
            std::to_string(kProcTexComputePrograms) + "];\n    PicaProcTexCall calls[];\n} inputs;\n";
    // The library reads "fragment_uniforms.proctex_program": here the program the call names. Compute
    // shaders have no derivatives; only pica_sample_proctex asks for them.
    text += R"glsl(layout(std430, binding = 1) writeonly buffer Outputs {
    vec4 results[];
} outputs;
int pica_program_index = 0;
#define fragment_uniforms inputs.programs[pica_program_index]
#define dFdx(value) vec2(0.0)
#define dFdy(value) vec2(0.0)
vec2 pica_texcoord0;
vec2 pica_texcoord1;
vec2 pica_texcoord2;
)glsl";
    // The macros have to stand before the library, since the preprocessor replaces names only in
    // text that follows their definition.
    text += WexorNativeGame::WexorPicaProcTexLibraryGlsl();
    text += R"glsl(
void main() {
    PicaProcTexCall c = inputs.calls[gl_GlobalInvocationID.x];
    pica_program_index = int(c.call.w);
    pica_texcoord0 = c.arguments.xy;
    pica_texcoord1 = c.arguments.xy;
    pica_texcoord2 = c.arguments.xy;
    vec4 result;
    switch (c.call.x) {
    case 0u: result = vec4(pt_unorm(c.call.y, c.call.z)); break;
    case 1u: result = vec4(pt_float16(c.call.y)); break;
    case 2u: result = pica_proctex_evaluate(c.arguments.xy, c.arguments.zw); break;
    default: result = pica_sample_proctex(); break;
    }
    outputs.results[gl_GlobalInvocationID.x] = result;
}
)glsl";
    return text;
}

bool MoveProcTexTablesToStorage(std::string_view sampler, ProcTexStorageSampler& out, std::string& error) {
    std::vector<float> floats;
    std::size_t at = 0;
    // Each call starts where the one before stopped, so the tables have to follow one another from
    // the first character. The chain stops at the first failure, which leaves its reason in
    // `error` and `out` unchanged.
    if (!ReadTable(sampler, at, "pica_proctex_value_lut", 2, 384, floats, error) ||
        !ReadTable(sampler, at, "pica_proctex_color_lut", 4, 256, floats, error) ||
        !ReadTable(sampler, at, "pica_proctex_color_diff_lut", 4, 256, floats, error)) {
        return false;
    }
    // std430: the vec2 array packs at 8 bytes and ends on a 16-byte boundary, so the floats are contiguous.
    out.tables.resize(floats.size() * sizeof(float));
    // 384 x 2 + 2 x 256 x 4 is 2816 floats or 11264 bytes, with the colour table at byte 3072 and
    // the difference table at 7168.
    std::memcpy(out.tables.data(), floats.data(), out.tables.size());
    out.text =
        "layout(std430, binding = 1) readonly buffer PicaProcTexTables {\n"
        "    vec2 pica_proctex_value_lut[384];\n"
        "    vec4 pica_proctex_color_lut[256];\n"
        "    vec4 pica_proctex_color_diff_lut[256];\n"
        "};\n";
    // The rest goes on indexing the tables by the same names, so it needs no rewriting.
    out.text += sampler.substr(at);
    return true;
}

}  // namespace wexor::test
