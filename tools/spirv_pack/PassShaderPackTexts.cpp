#include "tools/spirv_pack/PassShaderPackTexts.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/backends/vulkan/PicaFramebufferEncodeShader.h"
#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"
#include "frelk/wexor/passes/HiZReductionShader.h"
#include "frelk/wexor/passes/HiZReflectionShader.h"
#include "frelk/wexor/passes/LinearSceneColorPass.h"
#include "frelk/wexor/passes/MotionVectorPass.h"
#include "frelk/wexor/passes/NativeUiOverlayPass.h"
#include "frelk/wexor/passes/NormalSpacePass.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "frelk/wexor/passes/ReflectionMaterialResolvePass.h"
#include "frelk/wexor/passes/SceneCompositePass.h"
#include "frelk/wexor/passes/Smaa1xShader.h"
#include "frelk/wexor/passes/TemporalAaPass.h"
#include "frelk/wexor/passes/WorldDebugLinePass.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"
#include "frelk/wexor/shaders/MultiscaleGtaoShaders.h"
#include "frelk/wexor/shadows/ContactShadows.h"
#include "frelk/wexor/upscalers/UpscalerShaders.h"

namespace Frelk::Tools {
namespace {

// The scanout fragment text of one sampler form, orientation and effect variant, with diagnostic view 0
// given outright: it is the text the renderer requests when the diagnostic switch is unset, and a switch
// set in the build's environment cannot change what ships.
template <bool Separate, Wexor::PicaScanoutOrientation Orientation, std::uint32_t Variant>
std::string ScanoutFragment() {
    return Wexor::BuildPicaScanoutFragmentShader(Separate, 0, Orientation, Wexor::PicaScanoutEffectVariant(Variant));
}

constexpr auto kRotated = Wexor::PicaScanoutOrientation::RotatedSource;
constexpr auto kUpright = Wexor::PicaScanoutOrientation::UprightSource;
static_assert(Wexor::kPicaScanoutEffectVariantCount == 4, "one row per scanout effect variant below");

// A new pass text is one more row: its name, its variant and the function producing it (a captureless
// lambda where the renderer passes arguments, e.g. [] { return BuildX(kMode); }), with its defines last
// when the renderer requests it with any.
const PassShaderPackText kPassShaderPackTexts[] = {
    // {name (extension = stage), variant, function producing the text[, defines in request order]}
    {Wexor::kUpscalerGuideShaderName, 2, &Wexor::BuildUpscalerGuideResampleShader},
    {Wexor::kUpscalerUprightInputShaderName, 2, &Wexor::BuildUpscalerUprightInputShader},
    {Wexor::kUpscalerUprightOutputShaderName, 2, &Wexor::BuildUpscalerUprightOutputShader},
    {"wexor_shadow2d_depth_encode.vert", 1, &Renderer::BuildShadow2dDepthEncodeVertexShader},
    {"wexor_shadow2d_depth_encode.frag", 1, &Renderer::BuildShadow2dDepthEncodeFragmentShader},
    // The scanout: vertex text and the fragment variants (outline in bit 0, FXAA in bit 1) the NRI pass
    // requests for its swapchain (rotated source) and offscreen (upright) targets.
    {Wexor::kPicaScanoutVertexShaderName, 2, &Wexor::BuildPicaScanoutVertexShader},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kRotated, 0>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kRotated, 1>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kRotated, 2>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kRotated, 3>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kUpright, 0>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kUpright, 1>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kUpright, 2>},
    {Wexor::kPicaScanoutFragmentShaderName, 2, &ScanoutFragment<true, kUpright, 3>},
    // The renderer's own scanout pipelines: combined samplers, rotated source.
    {"wexor_native_pica_scanout.vert", 1, &Wexor::BuildPicaScanoutVertexShader},
    {"wexor_native_pica_scanout.frag", 1, &ScanoutFragment<false, kRotated, 0>},
    {"wexor_native_pica_scanout.frag", 1, &ScanoutFragment<false, kRotated, 1>},
    {"wexor_native_pica_scanout.frag", 1, &ScanoutFragment<false, kRotated, 2>},
    {"wexor_native_pica_scanout.frag", 1, &ScanoutFragment<false, kRotated, 3>},
    {"wexor_pica_display_transfer.comp", 2, &Wexor::BuildPicaDisplayTransferComputeShader},
    {"wexor_pica_texture_copy_derive.comp", 2, &Wexor::BuildPicaRawCopyDeriveComputeShader},
    // The surface lighting atlas's fragment forms: {surface uniforms, coefficients}.
    {RendererDuomar::kPicaSurfaceLightingFragmentShaderName, 2,
     [] { return RendererDuomar::BuildPicaSurfaceLightingFragmentShader(false, false); }},
    {RendererDuomar::kPicaSurfaceLightingFragmentShaderName, 2,
     [] { return RendererDuomar::BuildPicaSurfaceLightingFragmentShader(true, false); }},
    {RendererDuomar::kPicaSurfaceLightingFragmentShaderName, 2,
     [] { return RendererDuomar::BuildPicaSurfaceLightingFragmentShader(false, true); }},
    {RendererDuomar::kPicaSurfaceLightingFragmentShaderName, 2,
     [] { return RendererDuomar::BuildPicaSurfaceLightingFragmentShader(true, true); }},
    {"pica_framebuffer_encode.comp", 1,
     [] { return std::string(RendererDuomar::PicaFramebufferEncodeComputeSource()); }},
    {Renderer::kMultiscaleGtaoShaderName, 2, &Renderer::BuildMultiscaleGtaoShader},
    {Renderer::kMultiscaleGtaoResolveShaderName, 2, &Renderer::BuildMultiscaleGtaoResolveShader},
    {Wexor::kHiZReductionShaderName, 2, &Wexor::BuildHiZReductionComputeShader},
    {Wexor::kHiZReflectionShaderName, 2, &Wexor::BuildHiZReflectionComputeShader},
    {Wexor::kHiZReflectionFilterShaderName, 2, &Wexor::BuildHiZReflectionBilateralFilterShader},
    {Wexor::kLinearSceneColorShaderName, 2, &Wexor::BuildLinearSceneColorComputeShader},
    {Wexor::kMotionVectorShaderName, 2, &Wexor::BuildMotionVectorComputeShader},
    {Wexor::kSmaaEdgesShaderName, 2, [] { return Wexor::BuildSmaa1xComputeShader(Wexor::Smaa1xStage::EdgeDetection); }},
    {Wexor::kSmaaBlendWeightsShaderName, 2,
     [] { return Wexor::BuildSmaa1xComputeShader(Wexor::Smaa1xStage::BlendingWeights); }},
    {Wexor::kSmaaNeighborhoodShaderName, 2,
     [] { return Wexor::BuildSmaa1xComputeShader(Wexor::Smaa1xStage::NeighborhoodBlending); }},
    {Wexor::kTemporalAaShaderName, 2, &Wexor::BuildTemporalAaComputeShader},
    {Wexor::kSceneCompositeShaderName, 2, &Wexor::BuildSceneCompositeComputeShader},
    {Wexor::kNativeUiOverlayShaderName, 2, &Wexor::BuildNativeUiOverlayShader},
    {Wexor::kWorldDebugLineVertexShaderName, 2, &Wexor::BuildWorldDebugLineVertexShader},
    {Wexor::kWorldDebugLineFragmentShaderName, 2, &Wexor::BuildWorldDebugLineFragmentShader},
    {Wexor::kReflectionEnvironmentShaderName, 2, &Wexor::BuildReflectionEnvironmentComputeShader},
    {Wexor::kReflectionBrdfShaderName, 2, &Wexor::BuildReflectionBrdfComputeShader},
    {Wexor::kReflectionMaterialResolveShaderName, 2, &Wexor::BuildReflectionMaterialResolveComputeShader},
    {Wexor::kNormalSpaceShaderName, 2, &Wexor::BuildNormalSpaceComputeShader},
    // The directional light's contact shadows, one text per length class.
    {"wexor_contact_shadows_0.comp", 2, [] { return Wexor::ContactShadowComputeShader(0); }},
    {"wexor_contact_shadows_1.comp", 2, [] { return Wexor::ContactShadowComputeShader(1); }},
    {"wexor_contact_shadows_2.comp", 2, [] { return Wexor::ContactShadowComputeShader(2); }},
};

}  // namespace

std::span<const PassShaderPackText> PassShaderPackTexts() {
    return kPassShaderPackTexts;
}

bool PassShaderPackTextStage(const char* name, Renderer::SpirvStage* stage) {
    const std::string_view text = name != nullptr ? name : "";
    const auto endsWith = [&](std::string_view suffix) {
        return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
    };
    if (endsWith(".vert")) {
        *stage = Renderer::SpirvStage::Vertex;
    } else if (endsWith(".frag")) {
        *stage = Renderer::SpirvStage::Fragment;
    } else if (endsWith(".comp")) {
        *stage = Renderer::SpirvStage::Compute;
    } else {
        return false;
    }
    return true;
}

}  // namespace Frelk::Tools
