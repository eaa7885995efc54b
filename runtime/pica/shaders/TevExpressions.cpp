// The combiner expression builders: sources, texture samples, modifiers, operations and alpha tests.

#include "runtime/pica/shaders/TevExpressions.h"

namespace WexorNativeGame {
namespace {

// Serves both as the placeholder for unsupported settings and as the valid value of a disabled
// texture; only the ok flag tells the two apart.
constexpr const char* kZeroVec4 = "vec4(0.0)";

// Clears the flag and hands back the placeholder in one expression, so a builder can return it
// directly. The placeholder must match the GLSL type the builder promises.
std::string Unsupported(bool& ok, const char* placeholder) {
    ok = false;
    return placeholder;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

// The constants of one operand type, so that colour (vec3) and alpha (float) share one operation table.
struct OperandType {
    const char* half;
    const char* one;
    const char* zero;
    // Without this flag the alpha table would emit a vec3 where a float is expected.
    bool has_dot;  // dot3 exists for colour only
};
constexpr OperandType kColorOperands{"vec3(0.5)", "vec3(1.0)", "vec3(0.0)", true};
constexpr OperandType kAlphaOperands{"0.5", "1.0", "0.0", false};

// No parentheses enclose the whole operation: callers use it as the first argument of a clamp.
std::string Operation(const OperandType& type, std::uint32_t operation, std::string_view a0, std::string_view a1,
                      std::string_view a2, bool& ok) {
    // Arguments are pasted in without added parentheses. That is sound for the modifier builders'
    // results, which are either a plain swizzle or already parenthesised, but a bare sum passed as
    // a0 to the multiplication would bind wrongly.
    switch (operation) {
        case 0:
            return std::string(a0);
        case 1:
            return Concat({a0, " * ", a1});
        case 2:
            return Concat({a0, " + ", a1});
        case 3:
            return Concat({a0, " + ", a1, " - ", type.half});
        case 4:
            // GLSL's mix returns its first argument at factor 0, so a1 comes first: a0 = 1, a1 = 0
            // and a2 = 0.25 give 0.25.
            return Concat({"mix(", a1, ", ", a0, ", ", a2, ")"});
        case 5:
            return Concat({a0, " - ", a1});
        case 6:
        case 7:
            if (!type.has_dot) return Unsupported(ok, type.zero);
            // Each operand is recentred from 0..1 to -0.5..0.5, and the factor 4 restores the
            // range: two operands of (1.0, 0.5, 0.5) give 0.25 * 4 = 1. Two all-one operands reach
            // 3, which relies on the caller's clamp.
            return Concat({"vec3(dot(", a0, " - vec3(0.5), ", a1, " - vec3(0.5)) * 4.0)"});
        case 8:
            return Concat({"fma(", a0, ", ", a1, ", ", a2, ")"});
        case 9:
            // The sum is capped before the multiplication: 0.8 + 0.6 times 0.5 gives 0.5, not 0.7.
            return Concat({"min(", a0, " + ", a1, ", ", type.one, ") * ", a2});
        default:
            return Unsupported(ok, type.zero);
    }
}

}  // namespace

// Apart from textures, the result is just the name of a shader variable or uniform, so the caller
// must have assigned combiner_buffer and combiner_output for the current stage before using the
// text.
std::string SourceExpression(std::uint32_t selector, std::uint32_t stage, const WexorPicaDecodedDrawState& decoded,
                             bool procedural_texture_enabled, bool& ok) {
    switch (selector) {
        case 0:
            return "rounded_primary_color";
        case 1:
            return "primary_fragment_color";
        case 2:
            return "secondary_fragment_color";
        case 3:
        case 4:
        case 5:
            return TextureSampleExpression(selector - 3, decoded, ok);
        case 6:
            // A switched-off procedural texture reads as zero and leaves ok untouched, like a
            // disabled ordinary unit.
            return procedural_texture_enabled ? "pica_sample_proctex()" : kZeroVec4;
        case 13:
            return "combiner_buffer";
        case 14:
            // The stage goes into the index unchecked, so it must lie within the uniform array.
            return "fragment_uniforms.tev_constants[" + std::to_string(stage) + "]";
        case 15:
            return "combiner_output";
        default:
            return Unsupported(ok, kZeroVec4);
    }
}

std::string TextureSampleExpression(std::uint32_t unit, const WexorPicaDecodedDrawState& decoded, bool& ok) {
    // This must precede the lookup below, which indexes the decoded textures by unit.
    if (unit > 2) return Unsupported(ok, kZeroVec4);
    if (!decoded.textures[unit].enabled) return kZeroVec4;
    // Only unit 0 has a type to honour. Plain2D leaves the switch and shares the sampling code of
    // the other units, while the remaining types return here.
    if (unit == 0) {
        switch (decoded.textures[0].type) {
            case WexorPicaTextureType::Plain2D:
                break;
            case WexorPicaTextureType::Shadow2D:
                return "pica_sample_shadow2d(pica_texcoord0, pica_texcoord0_w)";
            // With y = 1 and w = 4 the coordinate becomes 3, and the division by w yields 0.75,
            // the same as 1 - 1/4.
            case WexorPicaTextureType::Projective2D:
                // The t flip of a projective lookup happens against w.
                return "textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, "
                       "pica_texcoord0_w))";
            case WexorPicaTextureType::Disabled:
                return kZeroVec4;
            default:
                return Unsupported(ok, kZeroVec4);
        }
    }
    // Units 1 and 2 are always plain 2D; unit 2 may share unit 1's coordinates.
    const unsigned coordinate = unit == 2 && decoded.texture2_uses_coordinate1 ? 1 : unit;
    const std::string texcoord = "pica_texcoord" + std::to_string(coordinate);
    return Concat({"pica_sample_texture", std::to_string(unit), "(vec2(", texcoord, ".x, 1.0 - ", texcoord, ".y))"});
}

namespace TevExpressions {

std::string ColorModifier(std::string_view source, std::uint32_t modifier, bool& ok) {
    const char* swizzle = nullptr;
    // Bit 0 asks for inversion and the remaining bits choose the channel, so modifier 5 selects
    // .rrr and yields one minus red.
    switch (modifier & 14) {
        case 0:
            swizzle = ".rgb";
            break;
        case 2:
            swizzle = ".aaa";
            break;
        case 4:
            swizzle = ".rrr";
            break;
        case 8:
            swizzle = ".ggg";
            break;
        case 12:
            swizzle = ".bbb";
            break;
        default:
            return Unsupported(ok, "vec3(0.0)");
    }
    if (modifier & 1) return Concat({"(vec3(1.0) - ", source, swizzle, ")"});
    return Concat({source, swizzle});
}

std::string AlphaModifier(std::string_view source, std::uint32_t modifier, bool& ok) {
    static constexpr const char* kChannels[] = {".a", ".r", ".g", ".b"};
    // The bound keeps the shifted index within the four channels. Modifier 5 picks entry 2, green,
    // and its low bit inverts it.
    if (modifier > 7) return Unsupported(ok, "0.0");
    const char* channel = kChannels[modifier >> 1];
    if (modifier & 1) return Concat({"(1.0 - ", source, channel, ")"});
    return Concat({source, channel});
}

std::string ColorOperation(std::uint32_t operation, std::string_view a0, std::string_view a1, std::string_view a2,
                           bool& ok) {
    return Operation(kColorOperands, operation, a0, a1, a2, ok);
}

std::string AlphaOperation(std::uint32_t operation, std::string_view a0, std::string_view a1, std::string_view a2,
                           bool& ok) {
    return Operation(kAlphaOperands, operation, a0, a1, a2, ok);
}

int OperationArgumentCount(std::uint32_t operation) {
    if (operation == 0) return 1;
    // The three-argument operations 4, 8 and 9 are tested first because the range check below
    // would count 4 as two and 8 and 9 as none.
    if (operation == 4 || operation == 8 || operation == 9) return 3;
    return operation <= 7 ? 2 : 0;
}

}  // namespace TevExpressions

// The text states when to discard, so each comparison is the opposite of the one that passes. With
// alpha and reference both 128, function 6 discards and function 7 keeps the fragment.
std::string AlphaDiscardCondition(std::uint32_t function) {
    switch (function) {
        case 0:
            return "true";
        case 1:
            return "false";
        case 2:
            return "alpha_byte != fragment_uniforms.alpha_reference";
        case 3:
            return "alpha_byte == fragment_uniforms.alpha_reference";
        case 4:
            return "alpha_byte >= fragment_uniforms.alpha_reference";
        case 5:
            return "alpha_byte > fragment_uniforms.alpha_reference";
        case 6:
            return "alpha_byte <= fragment_uniforms.alpha_reference";
        case 7:
            return "alpha_byte < fragment_uniforms.alpha_reference";
        default:
            return "false";
    }
}

}  // namespace WexorNativeGame
