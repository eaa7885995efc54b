// The six combiner stages assembled as straight-line GLSL, with the buffer lag.

#include "runtime/pica/shaders/WexorPicaTevStages.h"

#include <charconv>

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/shaders/TevExpressions.h"

namespace WexorNativeGame {
namespace {

using WexorPicaRegister::kTevStageBase;
// One register word serves both uses: the stage code reads only bits 8 to 11 of it (colour updates
// of stages 0 to 3) and bits 12 to 15 (alpha updates of the same stages).
constexpr std::uint32_t kBufferUpdateRegister = WexorPicaRegister::kFogControl;
constexpr std::uint32_t kSelectorTexture0 = 3;
constexpr std::uint32_t kSelectorPrevious = 15;
constexpr std::uint32_t kOperationDot3Rgba = 7;

// Returns the selectors exactly as the registers hold them, without the stage 0 substitution that
// ReadWexorPicaTevStage adds. `stage` indexes kTevStageBase directly, so it must lie in 0..5. The
// word at base + 3 is not read here.
WexorPicaTevStageFields ReadRawStage(const WexorPicaDrawPacket& packet, int stage) {
    const std::uint32_t base = kTevStageBase[stage];
    const std::uint32_t sources = packet.registers[base];
    const std::uint32_t modifiers = packet.registers[base + 1];
    const std::uint32_t operations = packet.registers[base + 2];
    const std::uint32_t scales = packet.registers[base + 4];
    WexorPicaTevStageFields fields;
    for (int j = 0; j < 3; ++j) {
        // Selectors are packed four bits apart, input 0 lowest: a source word of 0x00000FE3 gives
        // the colour sources 3, 14 and 15 and three alpha sources of 0.
        fields.color_sources[j] = (sources >> (4 * j)) & 0xF;
        fields.alpha_sources[j] = (sources >> (16 + 4 * j)) & 0xF;
        fields.color_modifiers[j] = (modifiers >> (4 * j)) & 0xF;
        // Alpha modifiers are three bits wide but still spaced four apart, starting at bits 12, 16
        // and 20; the mask drops the bit between them. 0x00321000 gives 1, 2 and 3.
        fields.alpha_modifiers[j] = (modifiers >> (12 + 4 * j)) & 0x7;
    }
    fields.color_operation = operations & 0xF;
    fields.alpha_operation = (operations >> 16) & 0xF;
    fields.color_scale = scales & 0x3;
    fields.alpha_scale = (scales >> 16) & 0x3;
    return fields;
}

// Code 2 gives "4.0". Code 3 needs its own case because the shift would turn it into 8. The ".0"
// makes the text a GLSL float literal.
std::string ScaleText(std::uint32_t code) {
    return code == 3 ? "1.0" : std::to_string(1u << code) + ".0";
}

std::string Hex(std::uint32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
    return "0x" + std::string(buffer, result.ptr);
}

bool SelectorSupported(std::uint32_t selector, const WexorPicaDecodedDrawState& decoded) {
    // Refused for every draw, whatever the decoded state says.
    if (selector >= 7 && selector <= 12) return false;
    if (selector != kSelectorTexture0) return true;
    const WexorPicaTextureState& texture0 = decoded.textures[0];
    // The type matters only while the texture is enabled; a disabled texture 0 passes with any
    // type.
    return !texture0.enabled || texture0.type == WexorPicaTextureType::Plain2D ||
           texture0.type == WexorPicaTextureType::Shadow2D || texture0.type == WexorPicaTextureType::Projective2D ||
           texture0.type == WexorPicaTextureType::Disabled;
}

std::string SelectorMessage(int stage, const char* kind, int input, std::uint32_t selector,
                            const WexorPicaDecodedDrawState& decoded) {
    std::string message = "PICA TEV stage " + std::to_string(stage) + " " + kind + " input " + std::to_string(input) +
                          " source " + Hex(selector);
    // Selector 3 is refused only because of the texture's type, so the selector alone would not
    // explain the message.
    if (selector == kSelectorTexture0) {
        message += " uses unsupported texture0 type " + std::to_string(static_cast<unsigned>(decoded.textures[0].type));
    }
    return message;
}

bool ColorModifierSupported(std::uint32_t modifier) {
    // Bit 0 is ignored, so modifiers stand or fall in pairs: 11 & 14 is 10 and is refused like 10,
    // while 12 and 13 both give 12 and pass.
    const std::uint32_t pick = modifier & 14;
    return pick != 6 && pick != 10 && pick != 14;
}

// The first unsupported setting of one stage, or an empty text.
std::string DescribeStage(const WexorPicaTevStageFields& fields, int stage, const WexorPicaDecodedDrawState& decoded) {
    const std::string prefix = "PICA TEV stage " + std::to_string(stage);
    // The order decides which setting is named: everything about input 0 comes before input 1, and
    // all inputs come before the operations.
    for (int j = 0; j < 3; ++j) {
        if (!SelectorSupported(fields.color_sources[j], decoded)) {
            return SelectorMessage(stage, "color", j, fields.color_sources[j], decoded);
        }
        if (!SelectorSupported(fields.alpha_sources[j], decoded)) {
            return SelectorMessage(stage, "alpha", j, fields.alpha_sources[j], decoded);
        }
        if (!ColorModifierSupported(fields.color_modifiers[j])) {
            return prefix + " color input " + std::to_string(j) + " modifier " + Hex(fields.color_modifiers[j]);
        }
    }
    if (fields.color_operation > 9) return prefix + " color operation " + Hex(fields.color_operation);
    const std::uint32_t alpha = fields.alpha_operation;
    // With Dot3 RGBA any alpha operation passes, since AppendStage then takes alpha from the
    // colour result.
    if (fields.color_operation != kOperationDot3Rgba && (alpha == 6 || alpha == 7 || alpha > 9)) {
        return prefix + " alpha operation " + Hex(alpha);
    }
    return {};
}

// Appends text even after `ok` has been cleared, so the caller must check `ok` before using the
// result. The statements assign combiner_output, combiner_buffer and next_combiner_buffer without
// declaring them, so the surrounding shader has to.
void AppendStage(std::string& text, int stage, const WexorPicaTevStageFields& fields, std::uint32_t buffer_updates,
                 const WexorPicaDecodedDrawState& decoded, bool procedural_texture_enabled, bool& ok) {
    std::array<std::string, 3> color_arguments;
    std::array<std::string, 3> alpha_arguments;
    for (int j = 0; j < 3; ++j) {
        color_arguments[j] = TevExpressions::ColorModifier(
            SourceExpression(fields.color_sources[j], stage, decoded, procedural_texture_enabled, ok),
            fields.color_modifiers[j], ok);
        alpha_arguments[j] = TevExpressions::AlphaModifier(
            SourceExpression(fields.alpha_sources[j], stage, decoded, procedural_texture_enabled, ok),
            fields.alpha_modifiers[j], ok);
    }
    const std::string index = std::to_string(stage);
    const std::string color = TevExpressions::ColorOperation(fields.color_operation, color_arguments[0],
                                                             color_arguments[1], color_arguments[2], ok);
    // Dot3 RGBA writes its colour result to alpha too; the alpha operation is not consulted.
    const std::string alpha = fields.color_operation == kOperationDot3Rgba
                                  ? "color_output_" + index + ".r"
                                  : TevExpressions::AlphaOperation(fields.alpha_operation, alpha_arguments[0],
                                                                   alpha_arguments[1], alpha_arguments[2], ok);

    // The colour line must precede the alpha line, which reads it under Dot3 RGBA. Both precede
    // the assignment to combiner_output, so an operand that reads combiner_output still gets the
    // preceding stage's result.
    text += "    precise vec3 color_output_" + index + " = byteround3(clamp(" + color + ", vec3(0.0), vec3(1.0)));\n";
    text += "    precise float alpha_output_" + index + " = byteround1(clamp(" + alpha + ", 0.0, 1.0));\n";
    text += "    combiner_output = vec4(clamp(color_output_" + index + " * " + ScaleText(fields.color_scale) +
            ", vec3(0.0), vec3(1.0)), clamp(alpha_output_" + index + " * " + ScaleText(fields.alpha_scale) +
            ", 0.0, 1.0));\n";
    // The buffer lags: this stage's result becomes visible in "combiner_buffer" two stages later.
    text += "    combiner_buffer = next_combiner_buffer;\n";
    // The limit also keeps the masks apart: for stage 4, 0x100 << 4 is 0x1000, the alpha bit of
    // stage 0. Updates follow the copy into combiner_buffer: what stage 0 stores here is copied at
    // the end of stage 1 and first read by stage 2. Swapping the steps would shorten the lag by
    // one stage.
    if (stage <= 3) {
        if (buffer_updates & (0x100u << stage)) text += "    next_combiner_buffer.rgb = combiner_output.rgb;\n";
        if (buffer_updates & (0x1000u << stage)) text += "    next_combiner_buffer.a = combiner_output.a;\n";
    }
}

}  // namespace

WexorPicaTevStageFields ReadWexorPicaTevStage(const WexorPicaDrawPacket& packet, int stage) {
    WexorPicaTevStageFields fields = ReadRawStage(packet, stage);
    if (stage == 0) {
        // Colour sources 15, 3, 0 become 0, 3, 0. If input 2 holds 15 as well, the selector stays
        // 15. Modifiers keep their own input's value.
        for (int j = 0; j < 2; ++j) {
            if (fields.color_sources[j] == kSelectorPrevious) fields.color_sources[j] = fields.color_sources[2];
            if (fields.alpha_sources[j] == kSelectorPrevious) fields.alpha_sources[j] = fields.alpha_sources[2];
        }
    }
    return fields;
}

void AppendWexorPicaTevStages(std::string& text, const WexorPicaDrawPacket& packet,
                              const WexorPicaDecodedDrawState& decoded, bool procedural_texture_enabled, bool& ok) {
    const std::uint32_t buffer_updates = packet.registers[kBufferUpdateRegister];
    // Stages must be appended in ascending order, because each one's statements read and overwrite
    // the variables left by the one before.
    for (int stage = 0; stage < kWexorPicaTevStageCount; ++stage) {
        AppendStage(text, stage, ReadWexorPicaTevStage(packet, stage), buffer_updates, decoded,
                    procedural_texture_enabled, ok);
    }
}

std::string DescribeUnsupportedTev(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    for (int stage = 0; stage < kWexorPicaTevStageCount; ++stage) {
        // Raw fields make the message name the input that really holds the bad selector: with
        // stage 0 colour sources 15, 3, 9 and nothing else unsupported, it reports input 2, where
        // the substituted fields would blame input 0.
        std::string message = DescribeStage(ReadRawStage(packet, stage), stage, decoded);
        if (!message.empty()) return message;
    }
    return "PICA TEV stage uses an unsupported source or operation";
}

}  // namespace WexorNativeGame
