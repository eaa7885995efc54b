#pragma once
// The GLSL of the final composition: a fixed full-screen-triangle vertex shader and a generated fragment
// shader that samples the PICA display image and ten effect inputs and composes ambient occlusion,
// reflections, toon outlines, the spatial anti-aliasing and the sRGB encoding as the `ScanoutState` push
// constants say (frelk/wexor/scanout/PicaScanoutPolicy.h).
//
// Fragment inputs, set 0, bindings 0 to 10 in this order: physical_scanout, ao_visibility, scene_depth,
// normal_guide, hiz_depth, material_guide, filtered_reflection, ambient_guide, transparent_depth_guide,
// fog_guide (float) and outline_geometry_guide (unsigned). The combined form declares combined samplers
// (the renderer's own Vulkan pipeline); the separate form declares textures and one sampler,
// `scanout_sampler`, at binding 11 (the NRI scanout).
//
// Orientation: a `RotatedSource` display image is stored a quarter turn from upright and read at
// (1 - uv.y, uv.x), mirrored vertically when `flip_y` is set; an `UprightSource` image is read at the
// output coordinate and never mirrored.
//
// Guide diagnostics replace the composition while ambient occlusion or outlines are on: the mode given to
// the builder is compiled in as it is (above 7 it shows what mode 6 shows); without one,
// KESTROWE_GUIDE_DIAGNOSTIC_VIEW selects 1..7 and any other value or none gives 0 (off). The environment is
// read on every call, so the text depends on it.
#include <cstdint>
#include <optional>
#include <string>

namespace Frelk::Wexor {

enum class PicaScanoutOrientation : std::uint8_t {
    RotatedSource = 0,
    UprightSource = 1,
};

// The names the NRI scanout resolves its shaders under in the pass-shader compiler.
inline constexpr const char* kPicaScanoutVertexShaderName = "wexor_nri_pica_scanout.vert";
inline constexpr const char* kPicaScanoutFragmentShaderName = "wexor_nri_pica_scanout.frag";

inline constexpr std::uint32_t kPicaScanoutInputCount = 11;
inline constexpr std::uint32_t kPicaScanoutSamplerBinding = 11;

// The effects a scanout fragment shader is compiled with. One compiled out is absent from the shader and
// ignores its push constant (`outline`, `aa_mode` 1), so the renderer draws with the variant its push
// constants ask for (PicaScanoutEffectsOf in PicaScanoutPolicy.h); the default has every effect in.
struct PicaScanoutEffects {
    bool outline = true;
    bool fxaa = true;
};

// Variants are numbered outline in bit 0, FXAA in bit 1.
inline constexpr std::uint32_t kPicaScanoutEffectVariantCount = 4;
std::uint32_t PicaScanoutEffectVariantIndex(PicaScanoutEffects effects);
PicaScanoutEffects PicaScanoutEffectVariant(std::uint32_t index);

// Positions (-1, -1), (3, -1), (-1, 3) by gl_VertexIndex; output_uv (location 0) = position * 0.5 + 0.5.
std::string BuildPicaScanoutVertexShader();

std::string BuildPicaScanoutFragmentShader(bool separateSamplers, std::optional<int> diagnosticView,
                                           PicaScanoutOrientation orientation, PicaScanoutEffects effects = {});

// The diagnostic mode the fragment shader compiles in without an explicit one.
int PicaGuideDiagnosticModeFromEnvironment();

// "const int wexor_guide_diagnostic_mode = <mode>;" and wexor_guide_view_position(uv) and
// wexor_guide_diagnostic(uv); reads the scanout block, the outline sampling functions, the outline library
// and wexor_surface_view_ndc of the fragment shader.
std::string PicaGuideDiagnosticShaderLibrary(int mode);

}  // namespace Frelk::Wexor
