/*
 * Assembles the GLSL text of a PBR shader as separate declarations, hoisted variables, a prologue
 * and an epilogue. The two include flags decide in C++ which text is generated, while the strings
 * in the controls are pasted in as GLSL expressions. Values computed in the prologue and needed in
 * the epilogue travel through the hoisted variables, so all the parts belong together.
 */
#include "frelk/wexor/shaders/PicaPbrUberShader.h"

#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"
#include "frelk/wexor/shaders/PicaPbrSeamShaderLibrary.h"
#include "frelk/wexor/shaders/PicaPbrShaderPieces.h"

namespace Frelk::RendererDuomar {

namespace Pieces = PicaPbrPieces;

PicaPbrUberShader BuildPicaPbrUberShader(const PicaPbrUberControls& controls, bool include_native_lighting,
                                         bool include_seams) {
    PicaPbrUberShader shader;
    shader.declarations = Pieces::Library();
    // GLSL needs a function declared before its use, so the base library goes in ahead of the
    // optional additions.
    if (include_seams) shader.declarations += PicaPbrSeamShaderLibrary();
    if (include_native_lighting) shader.declarations += Pieces::NativeSpot();
    shader.diagnostic = kPbrDiagnostic;

    const std::string& coordinate = controls.coordinate;
    const std::string& projective = controls.projective;
    // This is a reference into the result, so whatever the hoisting calls put here is returned
    // with the shader.
    std::string& hoisted = shader.hoisted_declarations;
    // Plain assignment replaces the whole string, so it has to run before the hoisting calls
    // below.
    hoisted = "    vec2 pbr_native_coordinate = vec2(0.0);\n    vec2 pbr_native_uv = vec2(0.0);\n";

    std::string prologue(Pieces::SurfaceTint());
    if (include_native_lighting)
        prologue += Pieces::Switched(controls.native_lighting, Pieces::NeutralNativeLighting());
    // Selector 0 picks pica_texcoord0, 1 picks pica_texcoord1 and any other value, such as 3,
    // picks pica_texcoord2. The parentheses keep a compound control expression grouped when it is
    // pasted in.
    prologue += Pieces::NativeCoordinate(
        false,
        "(" + coordinate + ") == 0u ? pica_texcoord0 : ((" + coordinate + ") == 1u ? pica_texcoord1 : pica_texcoord2)",
        "(" + projective + ") ? " + std::string(Pieces::ProjectedUv()) + " : " +
            Pieces::PlanarUv("pbr_native_coordinate"));
    // A GLSL name declared inside braces ends with them, so the names listed here are handed over
    // for hoisting.
    prologue +=
        HoistPicaGlslDeclarations(Pieces::Frame(),
                                  {"pbr_geometric_normal", "pbr_view", "pbr_tangent", "pbr_bitangent",
                                   "pbr_valid_frame", "pbr_gradient_x", "pbr_gradient_y", "pbr_uv", "pbr_relief"},
                                  hoisted);
    prologue += "    if (" + std::string(Pieces::kReliefMoved) + ") {\n";
    prologue += "        vec2 pbr_relief_coordinate = (" + projective + ") ? " + Pieces::ReliefCoordinate(true) +
                " : " + Pieces::ReliefCoordinate(false) + ";\n";
    // The write-back must use the same selection as the read above, or the shifted coordinate
    // would land in a different set from the one it came from.
    prologue += "        if ((" + coordinate + ") == 0u) pica_texcoord0 = pbr_relief_coordinate;\n";
    prologue += "        else if ((" + coordinate + ") == 1u) pica_texcoord1 = pbr_relief_coordinate;\n";
    prologue += "        else pica_texcoord2 = pbr_relief_coordinate;\n    }\n";
    if (include_seams)
        prologue += Pieces::Switched(
            controls.seams,
            HoistPicaGlslDeclarations(Pieces::SeamSmoothing(), {"pbr_seam", "pbr_seam_channels"}, hoisted));
    shader.prologue = Pieces::Switched(controls.enabled, prologue);

    std::string epilogue = HoistPicaGlslDeclarations(Pieces::Maps(), {"pbr_normal"}, hoisted);
    if (include_seams) epilogue += Pieces::Switched(controls.seams, Pieces::SeamMaps());
    epilogue += HoistPicaGlslDeclarations(Pieces::Material(), {"pbr_roughness", "pbr_albedo"}, hoisted);
    if (include_seams) epilogue += Pieces::Switched(controls.seams, Pieces::SeamEmission());
    epilogue += Pieces::Accumulators();
    // With native lighting included, the condition prefix is the negated native control, so it
    // holds when that control is false.
    epilogue += Pieces::References(include_native_lighting ? "!(" + controls.native_lighting + ") && " : std::string());
    epilogue += Pieces::Gains();
    if (include_native_lighting)
        epilogue += Pieces::IfElse(controls.native_lighting, Pieces::NativeLights(controls.native_attenuation),
                                   Pieces::SurfaceLights());
    else
        epilogue += Pieces::SurfaceLights();
    // The lighting pieces are joined into one string first, so a single hoisting call covers them
    // all.
    std::string light = std::string(Pieces::Indirect()) + Pieces::EnvironmentLights(true) +
                        Pieces::SceneDirectionalLights(true) + std::string(Pieces::BakedCalibration()) +
                        std::string(Pieces::PointAndPlacedLights()) + std::string(Pieces::GiAndIndependentRim()) +
                        std::string(Pieces::Output());
    epilogue += HoistPicaGlslDeclarations(light, {"pbr_gi_radiance", "pbr_ao_response", "pbr_reflectivity"}, hoisted);
    shader.epilogue = Pieces::Switched(controls.enabled, epilogue);
    return shader;
}

}  // namespace Frelk::RendererDuomar
