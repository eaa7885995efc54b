#pragma once
// The PBR fragment code, one function per construct, shared by the uber effect program's pieces
// (PicaPbrUberShader.h) and the per-draw PBR shader (BuildPicaPbrShader): the library of file-scope
// functions, then the steps before the combiners and after them. Each builder decides which steps appear
// and how a run-time switch is written: the uber pieces wrap a step in an `if` on a GLSL expression, the
// per-draw shader includes or drops it while the text is built. Statements are indented by four spaces;
// the steps declare their variables in place (the uber builder hoists the ones its caller reads). Pure.
#include <optional>
#include <string>
#include <string_view>

namespace Frelk::RendererDuomar::PicaPbrPieces {

// How a step is switched: absent leaves it out, an empty expression writes it unguarded, any other
// expression wraps it in an `if` on that GLSL bool.
using Switch = std::optional<std::string_view>;
inline constexpr std::string_view kAlways{};
std::string Switched(const Switch& condition, std::string_view code);
// The code inside `if (condition) { ... } else { ... }`, each branch indented by four more spaces.
std::string IfElse(std::string_view condition, std::string_view then_code, std::string_view else_code);
std::string Indented(std::string_view code);

// The `PicaPbrMaterial` block (binding 17), the four maps (18 to 21) and the functions `pbr_srgb_to_linear`,
// `pbr_linear_to_srgb`, `pbr_surface_frame`, `pbr_parallax_uv`, `pbr_surface_normal`, `pbr_ggx` and
// `pbr_baked_brdf_reference`. Reads `pica_view` and the surface lighting library of the host.
std::string_view Library();
// `pbr_native_spot`, the native spot table; reads the host's native lookup-table functions.
std::string_view NativeSpot();

// Before the combiners.
std::string_view SurfaceTint();            // the tint of the surface block as the primary colour
std::string_view NeutralNativeLighting();  // native lighting handed to the combiners as white and black
// `pbr_native_coordinate` and `pbr_native_uv` from the two expressions, declared when `declare`.
std::string NativeCoordinate(bool declare, std::string_view coordinate, std::string_view uv);
// The V-flipped UV of a coordinate, and the UV projected through texture coordinate 0.
std::string PlanarUv(std::string_view coordinate);
std::string_view ProjectedUv();
std::string_view Frame();          // normal, view, tangent frame, gradients, relief UV
std::string_view SeamSmoothing();  // the seam blend and the seam-smoothed relief UV
// The relief UV as a coordinate of the combiners, scaled by `pica_texcoord0_w` when projective.
std::string ReliefCoordinate(bool projective);
inline constexpr std::string_view kReliefMoved = "pbr_relief && any(notEqual(pbr_uv, pbr_native_uv))";

// After the combiners.
std::string_view Maps();          // the shading normal and the ORM triple
std::string_view SeamMaps();      // the seam blend of normal and ORM
std::string_view Material();      // roughness, metallic, albedo, F0, emission
std::string_view SeamEmission();  // the seam blend of emission
std::string_view Accumulators();  // the emissive factor and the four sums
// The baked and unlit references; `not_native` is "" or a negated expression followed by " && ".
std::string References(std::string_view not_native);
std::string_view ConstantReferences();  // both false: the draw is natively lit
std::string_view Gains();               // whether native direct and ambient light apply
std::string NativeLights(const Switch& attenuation);
std::string_view SurfaceLights();
std::string_view Indirect();
// Environment and scene directional lights; without `baked` their baked-reference terms are left out.
std::string EnvironmentLights(bool baked);
std::string SceneDirectionalLights(bool baked);
std::string_view BakedCalibration();
std::string_view PointAndPlacedLights();
std::string_view GiAndIndependentRim();
std::string_view Output();

}  // namespace Frelk::RendererDuomar::PicaPbrPieces
