#pragma once
// Per draw and shader: whether toon shading applies and how. The draw is classified from its facts, the
// shader's hook layout is checked, and the edit is chosen: the material bands at the lighting extension
// point (toon mode PicaMaterial, a shader with fragment lighting), or a recolouring of the combiner output
// before the fog and depth tail. The builders return the declarations to put before main, the statement to
// insert and the key that separates the toon variant from every other variant of the same shader; the
// fragment instrumentation variant inserts them. A second builder makes a whole variant by searching the
// text itself. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shaders/PicaToonEligibility.h"

namespace Frelk::Wexor {

// The draw facts the classification reads, from the fragment instrumentation request.
struct PicaToonDrawInfo {
    std::uint8_t domain = 0;       // composition domain: 0 unknown, 1 scene, 2 ui
    std::uint8_t depth_test = 0;   // 1 when the draw tests depth
    std::uint8_t depth_write = 0;  // bit 0: the draw writes depth
    std::uint8_t blend = 0;        // not consulted: a blended draw may be toon shaded
    std::uint8_t color_mask = 0;   // bits 0-2: red, green, blue
};

struct PicaToonInstrumentation {
    std::string declarations;  // before main
    std::string statement;     // at `hook`
    std::uint64_t key = 0;     // the source key when nothing applies
    RendererDuomar::PicaShaderHookPoint hook = RendererDuomar::PicaShaderHookPoint::DepthEpilogue;
    PicaToonEligibility eligibility = PicaToonEligibility::Disabled;
    bool material = false;  // the material-band edit
};

struct PicaToonShaderVariant {
    std::string source;
    std::uint64_t key = 0;
    PicaToonEligibility eligibility = PicaToonEligibility::Disabled;
    bool material = false;
};

// The material-band statement (at the lighting extension point) and the combiner recolouring (before
// the depth tail), as inserted.
inline constexpr std::string_view kPicaToonMaterialStatement =
    "\n    primary_fragment_color.rgb = wexor_material_bands(primary_fragment_color.rgb, true);\n"
    "    secondary_fragment_color.rgb = clamp(wexor_material_bands(secondary_fragment_color.rgb, false) + "
    "wexor_material_rim(normal), 0.0, 1.0);";
inline constexpr std::string_view kPicaToonCombinerStatement =
    "    combiner_output.rgb = wexor_apply_toon(combiner_output.rgb);\n";

// Applied, or the first reason the draw is excluded: mode Off, outside the scene, no depth test or
// write, no colour channel.
PicaToonEligibility ClassifyPicaToonDraw(const PicaToonDrawInfo& info, ToonMode mode);

// The edit for a shader whose hook layout is `layout`. With `uniform_parameters` the style reaches the
// shader through the uniform buffer, so every style shares one key per shader and mode.
PicaToonInstrumentation BuildPicaToonInstrumentation(std::uint64_t source_key, const PicaToonDrawInfo& info,
                                                     ToonMode mode, const ToonStyleSettings& settings,
                                                     const RendererDuomar::PicaShaderHookLayout& layout,
                                                     bool uniform_parameters);

// A whole toon variant of `source` with literal parameters, found by searching the text.
PicaToonShaderVariant BuildPicaToonShaderVariant(std::string_view source, std::uint64_t source_key,
                                                 const PicaToonDrawInfo& info, ToonMode mode,
                                                 const ToonStyleSettings& settings);

namespace PicaToon {

// The key of a toon variant of the source keyed `source_key`: the source key, the mode and the style
// (the outline settings do not change the shader and stay out).
std::uint64_t VariantKey(std::uint64_t source_key, ToonMode mode, const ToonStyleSettings& settings);

}  // namespace PicaToon
}  // namespace Frelk::Wexor
