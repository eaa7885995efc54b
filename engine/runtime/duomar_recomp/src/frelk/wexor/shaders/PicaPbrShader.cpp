// The PBR shading of one draw: the uber pieces' steps with every switch decided here, the texture
// coordinate named directly and the variables declared where they are computed.
#include "frelk/wexor/shaders/PicaPbrSeamShaderLibrary.h"
#include "frelk/wexor/shaders/PicaPbrShaderPieces.h"
#include "frelk/wexor/shaders/PicaPbrUberShader.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

namespace Frelk::RendererDuomar {

namespace Pieces = PicaPbrPieces;

std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout& layout,
                                                const Wexor::PicaPbrShaderOptions& options) {
    // The range check must precede the index into samplers. Any unsupported slot, coordinate set
    // or sampling kind yields nullopt, before any text is built.
    if (options.texture_slot > 2) return std::nullopt;
    const PicaTextureSamplingHook& unit = layout.samplers[options.texture_slot];
    if (unit.coordinate_set > 2) return std::nullopt;
    if (unit.kind != PicaTextureSamplingKind::FlippedPlanar && unit.kind != PicaTextureSamplingKind::Projective)
        return std::nullopt;
    const bool projective = unit.kind == PicaTextureSamplingKind::Projective;
    const bool native = options.native_lighting != 0;
    // Attenuation counts only with native lighting, because NativeLights is the one piece that
    // takes it.
    const bool attenuation = native && options.native_attenuation != 0;
    const bool seams = options.seams != 0;
    const std::string coordinate = "pica_texcoord" + std::to_string(unit.coordinate_set);

    PicaPbrShader shader;
    // The base library goes first: the two optional pieces use the material block it declares.
    shader.declarations = Pieces::Library();
    if (seams) shader.declarations += PicaPbrSeamShaderLibrary();
    if (attenuation) shader.declarations += Pieces::NativeSpot();
    shader.diagnostic = kPbrDiagnostic;

    std::string& prologue = shader.prologue;
    prologue = Pieces::SurfaceTint();
    if (native) prologue += Pieces::NeutralNativeLighting();
    prologue += Pieces::NativeCoordinate(
        true, coordinate, projective ? std::string(Pieces::ProjectedUv()) : Pieces::PlanarUv(coordinate));
    prologue += Pieces::Frame();
    // From here on the name means the coordinate the combiners sample: shifted by relief, while nested
    // blocks that need the original declare it again (`coordinate_rebind`).
    prologue += "    vec2 " + coordinate + " = pbr_native_coordinate;\n";
    prologue += "    if (" + std::string(Pieces::kReliefMoved) + ") " + coordinate + " = " +
                Pieces::ReliefCoordinate(projective) + ";\n";
    // Smoothing reads the relief flag, gradients and tangent frame that Frame declares, so it
    // cannot move ahead of it.
    if (seams) prologue += Pieces::SeamSmoothing();
    shader.coordinate_rebind = "        vec2 " + coordinate + " = pbr_native_coordinate;\n";

    std::string& epilogue = shader.epilogue;
    // Seam maps must be mixed in before Material derives roughness and metallic from them, while
    // seam emission has to wait until Material has declared pbr_emission and must precede its
    // scaling in Accumulators.
    epilogue = Pieces::Maps();
    if (seams) epilogue += Pieces::SeamMaps();
    epilogue += Pieces::Material();
    if (seams) epilogue += Pieces::SeamEmission();
    epilogue += Pieces::Accumulators();
    epilogue += native ? std::string(Pieces::ConstantReferences()) : Pieces::References("");
    epilogue += Pieces::Gains();
    epilogue += native ? Pieces::NativeLights(attenuation ? Pieces::Switch(Pieces::kAlways) : std::nullopt)
                       : std::string(Pieces::SurfaceLights());
    // Indirect declares pbr_reference, to which the baked forms of the next two pieces add.
    epilogue += Pieces::Indirect();
    epilogue += Pieces::EnvironmentLights(!native);
    epilogue += Pieces::SceneDirectionalLights(!native);
    // Calibration rescales the sums gathered so far, so the point and placed lights are added
    // after it and keep their own strength. Native shaders have no baked reference and leave it
    // out.
    if (!native) epilogue += Pieces::BakedCalibration();
    epilogue += Pieces::PointAndPlacedLights();
    epilogue += Pieces::GiAndIndependentRim();
    epilogue += Pieces::Output();
    return shader;
}

}  // namespace Frelk::RendererDuomar
