/*
 * Produces the GLSL for shadow passes by cutting and splicing existing shader text at offsets
 * recorded in a hook layout. The directional and point vertex builders share one helper and differ
 * in the declarations, position code and key tag they pass to it. The alpha fragment builder
 * instead ends main early and sends the shortened text through the NRI variant builder. Success
 * gives status 0 and a tagged key; a refusal gives empty text, the untouched key and a nonzero
 * status for the reason.
 */
#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"

#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
using RendererDuomar::PicaVertexShaderHookLayout;

// With scale 0.5 and offset 0.25, a point at x/w = 1 lands at 0.75 after the divide, because the
// offset is multiplied by w first.
constexpr std::string_view kDirectionalDeclarations =
    "\nlayout(set=0,binding=30,std140) uniform WexorDirectionalShadowTransform {\n"
    "    mat4 view_to_world;\n"
    "    mat4 world_to_light_clip;\n"
    "} wexor_shadow;\n"
    "layout(push_constant) uniform WexorVirtualShadowPage {\n"
    "    vec4 scale_offset;\n"
    "} wexor_shadow_page;\n";

// The page's placement scales the whole clip position, so that it survives the perspective divide.
constexpr std::string_view kDirectionalPosition =
    "    gl_Position = wexor_shadow.world_to_light_clip * (wexor_shadow.view_to_world * vec4(-pica_view, 1.0));\n"
    "    gl_Position.xy = gl_Position.xy * wexor_shadow_page.scale_offset.xy +\n"
    "        wexor_shadow_page.scale_offset.zw * gl_Position.w;\n";

// The uniform block repeats the directional one member for member, though only view_to_world is
// read here, so one buffer layout at binding 30 fits both casters. The push constant differs: a
// whole matrix instead of one vec4.
constexpr std::string_view kPointDeclarations =
    "\nlayout(set=0,binding=30,std140) uniform WexorDirectionalShadowTransform {\n"
    "    mat4 view_to_world;\n"
    "    mat4 world_to_light_clip;\n"
    "} wexor_shadow;\n"
    "layout(push_constant) uniform WexorPointShadowFace {\n"
    "    mat4 world_to_face_clip;\n"
    "} wexor_point_face;\n";

// The negated view vector serves as the view-space position, and w = 1 lets the matrix
// translations apply.
constexpr std::string_view kPointPosition =
    "    gl_Position = wexor_point_face.world_to_face_clip * (wexor_shadow.view_to_world * vec4(-pica_view, 1.0));\n";

// Matched character for character, so any change in spacing or qualifiers of the generated
// declaration leads to status 6.
constexpr std::string_view kCanonicalColorOutput = "layout(location=0) out vec4 pica_color;";

PicaShadowCasterShader Refused(std::uint64_t key, std::uint8_t status) {
    return {std::string(), key, status};
}

// The game's position is computed and then replaced, so every other output it writes stays.
PicaShadowCasterShader BuildVertexCaster(std::string_view source, std::uint64_t key,
                                         const PicaVertexShaderHookLayout& layout, std::string_view declarations,
                                         std::string_view position, std::uint64_t tag) {
    if (source.empty()) return Refused(key, 1);
    // Must precede any use of the offsets: if program_end lay beyond main_end, the unsigned length
    // below would wrap.
    if (!layout.ValidFor(source)) return Refused(key, 2);
    // The appended position code reads pica_view, so a layout without the view-vector flag cannot
    // be used.
    if ((layout.flags & RendererDuomar::kPicaVertexHookViewVector) == 0) return Refused(key, 3);
    const std::size_t hook = layout.program_end;
    const std::size_t end = layout.main_end;
    std::string text;
    text.reserve(source.size() + declarations.size() + position.size());
    text.append(source.substr(0, hook));
    text.append(declarations);
    text.append(source.substr(hook, end - hook));
    text.append(position);
    text.append(source.substr(end));
    return {std::move(text), key ^ tag, 0};
}

// Absence is a sentinel value, so offset 0 still counts as present.
bool Present(std::uint64_t offset) {
    return offset != RendererDuomar::kPicaShaderHookAbsent;
}

// Everything the cut needs but the alpha-end hook; the contract's primary colour must be a declared output.
bool AlphaLayoutUsable(std::string_view source, const PicaShaderHookLayout& layout) {
    // The location is tested against 32 before the shift, since shifting a 32-bit value that far
    // is undefined. With mask 1, location 0 passes and location 1 fails, because 1 & 2 is 0.
    const RendererDuomar::PicaFragmentOutputContract& outputs = layout.outputs;
    const std::uint64_t first = layout.Hook(PicaShaderHookPoint::MainDeclaration);
    const std::uint64_t end = layout.Hook(PicaShaderHookPoint::MainBodyEnd);
    const bool contract = outputs.valid && outputs.output_mask != 0 && outputs.primary_location < 32 &&
                          (outputs.output_mask & (std::uint32_t{1} << outputs.primary_location)) != 0 &&
                          !outputs.location_out_of_range && !outputs.duplicate_location;
    // The length comparison rejects a layout recorded for text of another size, whose offsets
    // would cut in the wrong places.
    return layout.tag == RendererDuomar::kPicaShaderHookLayoutTag && contract && Present(first) && Present(end) &&
           first <= end && end <= layout.source_length && layout.source_length == source.size() &&
           layout.HasHook(PicaShaderHookPoint::MainBodyBegin);
}

}  // namespace

PicaShadowCasterShader BuildPicaDirectionalShadowCasterShader(std::string_view source, std::uint64_t key,
                                                              const PicaVertexShaderHookLayout& layout) {
    return BuildVertexCaster(source, key, layout, kDirectionalDeclarations, kDirectionalPosition,
                             kPicaDirectionalCasterKeyTag);
}

PicaShadowCasterShader BuildPicaPointShadowCasterShader(std::string_view source, std::uint64_t key,
                                                        const PicaVertexShaderHookLayout& layout) {
    return BuildVertexCaster(source, key, layout, kPointDeclarations, kPointPosition, kPicaPointCasterKeyTag);
}

PicaShadowCasterShader BuildPicaShadowCasterAlphaFragmentShader(std::string_view source, std::uint64_t key,
                                                                const PicaShaderHookLayout& layout) {
    if (source.empty()) return Refused(key, 1);
    if (!AlphaLayoutUsable(source, layout)) return Refused(key, 2);
    // Has its own status, so a caller can tell a usable layout that lacks this hook from a broken
    // one.
    if (!layout.HasHook(PicaShaderHookPoint::DepthEpilogue)) return Refused(key, 4);
    const std::uint64_t alphaEnd = layout.Hook(PicaShaderHookPoint::DepthEpilogue);
    if (alphaEnd < layout.Hook(PicaShaderHookPoint::MainBodyBegin) ||
        alphaEnd > layout.Hook(PicaShaderHookPoint::MainBodyEnd)) {
        return Refused(key, 2);
    }
    // The declaration must occur exactly once and end before the cut; otherwise the replacement
    // below could miss an output or reach past the kept text.
    const std::size_t declaration = source.find(kCanonicalColorOutput);
    if (!layout.outputs.CanonicalNative() || declaration == std::string_view::npos ||
        source.find(kCanonicalColorOutput, declaration + 1) != std::string_view::npos ||
        declaration + kCanonicalColorOutput.size() > alphaEnd) {
        return Refused(key, 6);
    }
    // Without an output the colour the body still writes is a private variable; main ends after the alpha
    // test, so fragments it discards cast nothing and the rest only write depth.
    const std::size_t after = declaration + kCanonicalColorOutput.size();
    std::string text;
    // The replacement is 16 characters against 39 and the ending adds 2, so the text comes to
    // alphaEnd - 21 characters and fits without growing.
    text.reserve(alphaEnd + 32);
    text.append(source.substr(0, declaration));
    text.append("vec4 pica_color;");
    text.append(source.substr(after, alphaEnd - after));
    // The cut drops main's own closing brace along with the rest of its body, so one is put back.
    text.append("}\n");
    RendererDuomar::PicaNriFragmentShaderVariant variant =
        RendererDuomar::BuildPicaNriFragmentShaderVariant(text, RendererDuomar::PicaNriFragmentShaderExtensions{});
    if (!variant.success) return Refused(key, 5);
    // The variant's source is returned, not the text assembled above.
    return {std::move(variant.source), key ^ kPicaAlphaCasterKeyTag, 0};
}

}  // namespace Frelk::Wexor
