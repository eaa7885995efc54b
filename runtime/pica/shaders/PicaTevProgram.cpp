// Combiner programs: decoding from the register file and CPU evaluation.

#include "runtime/pica/shaders/PicaTevProgram.h"

#include <algorithm>

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace Frelk::RendererDuomar {
namespace {

using WexorNativeGame::WexorPicaRegister::kTevStageBase;
constexpr std::uint32_t kBufferControlRegister = WexorNativeGame::WexorPicaRegister::kFogControl;
constexpr std::size_t kMinimumRegisterCount = 253;  // through the last stage's scale word (0x0FC)

constexpr std::uint32_t kSelectorCombinerBuffer = 13;
constexpr std::uint32_t kSelectorConstant = 14;
constexpr std::uint32_t kSelectorPrevious = 15;
constexpr std::uint32_t kCombinerDot3Rgba = 7;

// One stage's fields, named by role.
struct StageWords {
    std::uint32_t source = 0;
    std::uint32_t operand = 0;
    std::uint32_t combiner = 0;
    std::uint32_t scale = 0;

    explicit StageWords(const std::array<std::uint32_t, 4>& words)
        : source(words[0]), operand(words[1]), combiner(words[2]), scale(words[3]) {}

    std::uint32_t ColorSource(int k) const { return (source >> (4 * k)) & 15; }
    std::uint32_t AlphaSource(int k) const { return (source >> (16 + 4 * k)) & 15; }
    std::uint32_t ColorModifier(int k) const { return (operand >> (4 * k)) & 15; }
    std::uint32_t AlphaModifier(int k) const { return (operand >> (12 + 4 * k)) & 7; }
    std::uint32_t ColorCombiner() const { return combiner & 15; }
    std::uint32_t AlphaCombiner() const { return (combiner >> 16) & 15; }
    std::uint32_t ColorScale() const { return scale & 3; }
    std::uint32_t AlphaScale() const { return (scale >> 16) & 3; }

    // In stage 0 a "previous stage" selector of operand 1 or 2 reads operand 3's source instead.
    std::uint32_t EffectiveColorSource(int stage, int k) const {
        return Alias(stage, k, ColorSource(k), ColorSource(2));
    }
    std::uint32_t EffectiveAlphaSource(int stage, int k) const {
        return Alias(stage, k, AlphaSource(k), AlphaSource(2));
    }

private:
    static std::uint32_t Alias(int stage, int k, std::uint32_t selector, std::uint32_t third) {
        return stage == 0 && k < 2 && selector == kSelectorPrevious ? third : selector;
    }
};

// Bit n set when value n is supported: source selectors (7-12 are not), colour modifiers (6, 7, 10, 11,
// 14 and 15 are not), colour combiners (0-9) and alpha combiners (0-5, 8 and 9).
constexpr std::uint32_t kSupportedSources = 0xE07F;
constexpr std::uint32_t kSupportedColorModifiers = 0x333F;
constexpr std::uint32_t kSupportedColorCombiners = 0x03FF;
constexpr std::uint32_t kSupportedAlphaCombiners = 0x033F;

bool Supported(std::uint32_t set, std::uint32_t value) {
    return (set >> value) & 1;
}

// Operands a combiner reads: 1 for replace, 3 for interpolate, multiply-add and add-multiply, else 2.
constexpr std::array<int, 16> kOperandCounts = {1, 2, 2, 2, 3, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2};
int OperandCount(std::uint32_t combiner) {
    return kOperandCounts[combiner];
}

// Texture-use bit of a source selector: 3-6 are texture units 0-3.
constexpr std::array<std::uint32_t, 16> kTextureBits = {0, 0, 0, 1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
std::uint32_t TextureBit(std::uint32_t selector) {
    return kTextureBits[selector];
}

std::uint32_t DecodeStage(const StageWords& stage) {
    for (int k = 0; k < 3; ++k) {
        if (!Supported(kSupportedSources, stage.ColorSource(k)) ||
            !Supported(kSupportedSources, stage.AlphaSource(k))) {
            return kPicaTevDecodeUnsupportedSource;
        }
        if (!Supported(kSupportedColorModifiers, stage.ColorModifier(k))) return kPicaTevDecodeUnsupportedModifier;
    }
    if (!Supported(kSupportedColorCombiners, stage.ColorCombiner())) return kPicaTevDecodeUnsupportedColorOp;
    if (stage.ColorCombiner() != kCombinerDot3Rgba && !Supported(kSupportedAlphaCombiners, stage.AlphaCombiner())) {
        return kPicaTevDecodeUnsupportedAlphaOp;
    }
    return kPicaTevDecodeOk;
}

std::uint32_t StageTextureUse(const StageWords& stage, int index) {
    std::uint32_t mask = 0;
    for (int k = 0; k < OperandCount(stage.ColorCombiner()); ++k)
        mask |= TextureBit(stage.EffectiveColorSource(index, k));
    if (stage.ColorCombiner() != kCombinerDot3Rgba) {
        for (int k = 0; k < OperandCount(stage.AlphaCombiner()); ++k) {
            mask |= TextureBit(stage.EffectiveAlphaSource(index, k));
        }
    }
    return mask;
}

// One combiner applied componentwise over the components that are used: red, green and blue of the colour
// operands (N = 3), or the alpha value (N = 1, standing for the alpha replicated in all four). Dot3 puts
// the dot product of the red, green and blue operands into every component.
template <std::size_t N>
std::array<float, N> Operation(std::uint32_t combiner, const std::array<float, N>& a, const std::array<float, N>& b,
                               const std::array<float, N>& c) {
    std::array<float, N> out{};
    switch (combiner) {
        case 0:
            return a;
        case 1:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = a[i] * b[i];
            return out;
        case 2:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = a[i] + b[i];
            return out;
        case 3:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = a[i] + b[i] - 0.5f;
            return out;
        case 4:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = b[i] + (a[i] - b[i]) * c[i];
            return out;
        case 5:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = a[i] - b[i];
            return out;
        case 6:
        case 7: {
            float dot = 0.0f;
            for (std::size_t i = 0; i < 3; ++i)
                dot += (a[i % N] - 0.5f) * (b[i % N] - 0.5f);
            out.fill(4.0f * dot);
            return out;
        }
        case 8:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = a[i] * b[i] + c[i];
            return out;
        case 9:
            for (std::size_t i = 0; i < N; ++i)
                out[i] = std::min(a[i] + b[i], 1.0f) * c[i];
            return out;
        default:
            return out;
    }
}

// floor(v * 255 + 0.5) / 255 of v clamped to [0, 1], the division done as a multiplication by the float
// nearest 1/255 exactly as the GLSL library does it: add signed always lands halfway between two bytes, so
// both sides must agree to the last bit, and Vulkan guarantees a correctly rounded multiplication but not
// division. NaN gives 0; the truncation is the floor of a non-negative value.
float RoundToByte(float value) {
    const float clamped = std::min(std::max(0.0f, value), 1.0f);
    return static_cast<float>(static_cast<int>(clamped * 255.0f + 0.5f)) * (1.0f / 255.0f);
}

float ScaleFactor(std::uint32_t code) {
    return code == 3 ? 1.0f : static_cast<float>(1u << code);
}

using Rgb = std::array<float, 3>;
using Alpha = std::array<float, 1>;

// Colour modifier picks by value >> 1 (bit 0 inverts): the source channels for red, green and blue, or
// none for the unsupported picks 6, 10 and 14, which give zero. Tables instead of switches: the settings
// vary from draw to draw, and the evaluation runs for every draw.
struct ColorPick {
    std::array<std::uint8_t, 3> channels;
    bool supported;
};
constexpr std::array<ColorPick, 8> kColorPicks = {{{{0, 1, 2}, true},
                                                   {{3, 3, 3}, true},
                                                   {{0, 0, 0}, true},
                                                   {{0, 0, 0}, false},
                                                   {{1, 1, 1}, true},
                                                   {{0, 0, 0}, false},
                                                   {{2, 2, 2}, true},
                                                   {{0, 0, 0}, false}}};
// Alpha modifier channels by value >> 1: alpha, red, green, blue.
constexpr std::array<std::uint8_t, 4> kAlphaChannels = {3, 0, 1, 2};

Rgb ColorOperand(const PicaTevColor& value, std::uint32_t modifier) {
    const ColorPick& pick = kColorPicks[modifier >> 1];
    if (!pick.supported) return {};
    Rgb picked = {value[pick.channels[0]], value[pick.channels[1]], value[pick.channels[2]]};
    if (modifier & 1) {
        for (float& channel : picked)
            channel = 1.0f - channel;
    }
    return picked;
}

Alpha AlphaOperand(const PicaTevColor& value, std::uint32_t modifier) {
    const float picked = value[kAlphaChannels[modifier >> 1]];
    return {modifier & 1 ? 1.0f - picked : picked};
}

// The values a stage's selectors read, by selector: 13 and 15 follow the evaluation state, 14 is set to
// the stage's constant, 7-12 read zero.
struct SourceTable {
    PicaTevColor combiner_buffer{};
    PicaTevColor pending_buffer{};
    PicaTevColor previous{};
    std::array<const PicaTevColor*, 16> by_selector{};

    explicit SourceTable(const PicaTevInputs& inputs) : pending_buffer(inputs.buffer_color) {
        static constexpr PicaTevColor kZero{};
        by_selector.fill(&kZero);
        by_selector[0] = &inputs.primary;
        by_selector[1] = &inputs.primary_fragment;
        by_selector[2] = &inputs.secondary_fragment;
        for (int t = 0; t < 4; ++t)
            by_selector[3 + t] = &inputs.textures[t];
        by_selector[kSelectorCombinerBuffer] = &combiner_buffer;
        by_selector[kSelectorPrevious] = &previous;
    }
    SourceTable(const SourceTable&) = delete;
    SourceTable& operator=(const SourceTable&) = delete;
};

void EvaluateStage(const StageWords& stage, int index, std::uint32_t buffer_control, const PicaTevInputs& inputs,
                   SourceTable& sources) {
    sources.by_selector[kSelectorConstant] = &inputs.constants[index];
    std::array<Rgb, 3> color_operands;
    std::array<Alpha, 3> alpha_operands;
    for (int k = 0; k < 3; ++k) {
        color_operands[k] =
            ColorOperand(*sources.by_selector[stage.EffectiveColorSource(index, k)], stage.ColorModifier(k));
        alpha_operands[k] =
            AlphaOperand(*sources.by_selector[stage.EffectiveAlphaSource(index, k)], stage.AlphaModifier(k));
    }
    Rgb color = Operation(stage.ColorCombiner(), color_operands[0], color_operands[1], color_operands[2]);
    for (float& channel : color)
        channel = RoundToByte(channel);
    const float alpha =
        stage.ColorCombiner() == kCombinerDot3Rgba
            ? color[0]
            : RoundToByte(Operation(stage.AlphaCombiner(), alpha_operands[0], alpha_operands[1], alpha_operands[2])[0]);

    const float color_factor = ScaleFactor(stage.ColorScale());
    const float alpha_factor = ScaleFactor(stage.AlphaScale());
    for (int i = 0; i < 3; ++i)
        sources.previous[i] = std::clamp(color[i] * color_factor, 0.0f, 1.0f);
    sources.previous[3] = std::clamp(alpha * alpha_factor, 0.0f, 1.0f);

    // The buffer a stage writes becomes readable one stage later than its output.
    sources.combiner_buffer = sources.pending_buffer;
    if (index <= 3) {
        if (buffer_control & (0x100u << index)) {
            for (int i = 0; i < 3; ++i)
                sources.pending_buffer[i] = sources.previous[i];
        }
        if (buffer_control & (0x1000u << index)) sources.pending_buffer[3] = sources.previous[3];
    }
}

}  // namespace

std::uint32_t DecodePicaTevProgram(std::span<const std::uint32_t> registers, PicaTevProgram& program) {
    program = PicaTevProgram{};
    if (registers.size() < kMinimumRegisterCount) return kPicaTevDecodeShortRegisterFile;

    PicaTevProgram decoded;
    std::uint32_t texture_use = 0;
    for (int index = 0; index < 6; ++index) {
        const std::uint32_t base = kTevStageBase[index];
        auto& words = decoded.stages[index];
        // The constant colour at base + 3 is an input, not part of the program.
        words = {registers[base], registers[base + 1], registers[base + 2], registers[base + 4]};
        const StageWords stage(words);
        if (const std::uint32_t status = DecodeStage(stage); status != kPicaTevDecodeOk) return status;
        texture_use |= StageTextureUse(stage, index);
    }
    decoded.control = {registers[kBufferControlRegister] & 0xFF00u, texture_use, 0, 0};
    program = decoded;
    return kPicaTevDecodeOk;
}

PicaTevColor EvaluatePicaTevProgram(const PicaTevProgram& program, const PicaTevInputs& inputs) {
    SourceTable sources(inputs);
    for (int index = 0; index < 6; ++index) {
        EvaluateStage(StageWords(program.stages[index]), index, program.control[0], inputs, sources);
    }
    return sources.previous;
}

std::uint8_t PicaTevMaterialTextureMask(const PicaTevProgram& program) {
    std::uint32_t previous_mask = 0;
    std::uint32_t buffer_mask = 0;
    std::uint32_t pending_mask = 0;
    std::uint32_t stage_mask = 0;
    for (int index = 0; index < 6; ++index) {
        const StageWords stage(program.stages[index]);
        stage_mask = 0;
        for (int k = 0; k < OperandCount(stage.ColorCombiner()); ++k) {
            if ((stage.ColorModifier(k) & 14) != 0) continue;  // a single channel carries no surface colour
            const std::uint32_t selector = stage.EffectiveColorSource(index, k);
            if (selector == kSelectorPrevious) {
                stage_mask |= previous_mask;
            } else if (selector == kSelectorCombinerBuffer) {
                stage_mask |= buffer_mask;
            } else {
                stage_mask |= TextureBit(selector);
            }
        }
        const std::uint32_t pending_before = pending_mask;
        if (index <= 3 && (program.control[0] & (0x100u << index))) pending_mask = stage_mask;
        buffer_mask = pending_before;
        previous_mask = stage_mask;
    }
    return static_cast<std::uint8_t>(stage_mask);
}

}  // namespace Frelk::RendererDuomar
