// The surface lighting phase of a native PICA draw (NativePicaDrawLighting.h). The block's pure pieces
// (when it is wanted, the rim, the receivers' lights and histories) are the free functions of
// NativePicaDrawSurfaceLighting.h.
#include "frelk/backends/vulkan/draw/NativePicaDrawLighting.h"

#include <algorithm>
#include <cstring>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/passes/shadows/PointShadowHistorySnapshot.h"
#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

namespace Frelk {

namespace {

// Copies through memcpy because the byte span carries no alignment guarantee for a 32-bit read. A
// span shorter than four bytes gives 0 instead of reading past its end, so the caller then sees
// every bool uniform as off.
std::uint32_t FirstWord(std::span<const std::uint8_t> bytes) {
    std::uint32_t word = 0;
    if (bytes.size() >= sizeof(word)) {
        std::memcpy(&word, bytes.data(), sizeof(word));
    }
    return word;
}

// The directional shadow kinds of a fragment variant that sample the receiver binding.
constexpr std::uint8_t kNativePicaDirectionalReceiverKind = 2;
constexpr std::uint8_t kNativePicaDirectionalVsmReceiverKind = 3;

}  // namespace

// Looks up the newest point shadow history for the draw's namespace and colour target, and keeps
// the assignment in the context because the lighting request later points straight at it.
void NativePicaDrawLighting::ResolveNativePicaPointShadowReceiver(NativePicaDrawContext& context,
                                                                  const NativePicaDrawLightingFrame& frame) {
    // Both fields are cleared before the gate, so a context that held an earlier result can't
    // carry it into a draw that returns early.
    context.pointShadowAssignment.reset();
    context.pointShadowReceiver = false;
    if (!context.classification.pointShadowLighting || !frame.ownedDraws) {
        return;
    }
    const RendererDuomar::PicaDrawView& draw = context.draw;
    context.pointShadowAssignment = BuildNativePicaPointShadowReceiver(
        host_->FindLatestPointShadowHistory(draw.namespaceId, draw.colorPhysicalAddress, frame.frameNumber));
    context.pointShadowReceiver = context.pointShadowAssignment.has_value();
    // Only draws that passed the gate are counted, whether they found a usable history or not.
    diagnostics_->RecordNriPointShadowReceiver(context.pointShadowReceiver);
}

// Builds the lighting block for the draw and stores it in the context as raw bytes. Every early
// return leaves surfaceLighting false and the bytes empty, so the flag alone tells later steps
// whether a block exists. The frame's settings, environment and temporalSample pointers are
// dereferenced without a test and must be set.
void NativePicaDrawLighting::BuildNativePicaDrawSurfaceLighting(NativePicaDrawContext& context) {
    const NativePicaDrawLightingFrame frame = host_->DrawLightingFrame();
    // Has to come before the request is filled, which reads the assignment. It also runs for draws
    // that turn out to want no surface lighting.
    ResolveNativePicaPointShadowReceiver(context, frame);
    context.surfaceLighting = false;
    context.surfaceLightingUniforms.clear();
    const RendererDuomar::PicaDrawView& draw = context.draw;
    if (!NativePicaSurfaceLightingWanted(draw, context.classification, frame.settings->Effects.SurfaceLighting)) {
        return;
    }
    const RendererDuomar::PicaSurfaceLightingView* view =
        draw.lightBinding.hasWorldToView ? viewCache_.Resolve(draw.lightBinding.worldToView) : nullptr;
    // A copy, so that switching the environment off for an isolated draw doesn't change the
    // frame's shared environment for other draws.
    RendererDuomar::PicaEnvironmentLighting environment = *frame.environment;
    if (context.classification.isolatedSurfaceLighting) {
        environment.enabled = false;
    }
    // The request mostly holds pointers and spans into the draw, the context and the local
    // environment copy, so these must stay alive and in place until the build call returns.
    RendererDuomar::PicaSurfaceLightingRequest request;
    request.hooks = &draw.temporalVertexProgram.hook_layout;
    // The bool uniforms are the first word of the vertex uniform bytes; the float registers are a
    // view into the same bytes from a fixed offset.
    request.boolUniforms = FirstWord(draw.vertexUniformBytes);
    request.floatUniforms = draw.vertexUniformBytes.subspan(kPicaSurfaceLightingFloatRegisterOffset);
    request.lightBinding = &draw.lightBinding;
    request.environment = &environment;
    request.view = view;
    request.pointShadows = context.pointShadowAssignment ? &*context.pointShadowAssignment : nullptr;
    std::optional<RendererDuomar::PicaSurfaceLightingUniforms> block =
        RendererDuomar::BuildPicaSurfaceLightingUniforms(request);
    if (!block) {
        return;
    }
    // Must precede the byte copy below: a change made to the block after that copy would not reach
    // the context.
    FinishNativePicaSurfaceLightingBlock(context, *block, environment, frame);
    if (context.classification.directionalShadowLighting && draw.lightBinding.hasWorldToView) {
        // The inverse is computed only to see whether it exists and is then dropped; the receiver
        // binding inverts the matrix again for its own use. A draw without a worldToView matrix
        // skips this test and keeps its surface lighting, but gets no directional receiver later.
        Wexor::DirectionalShadowMatrix inverse{};
        if (!Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, inverse)) {
            return;  // the directional receivers could not place the draw: no surface lighting at all
        }
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&*block);
    context.surfaceLightingUniforms.assign(bytes, bytes + sizeof(*block));
    // Set last, so a true flag means the complete block is already in surfaceLightingUniforms.
    context.surfaceLighting = true;
}

void NativePicaDrawLighting::FinishNativePicaSurfaceLightingBlock(
    NativePicaDrawContext& context, RendererDuomar::PicaSurfaceLightingUniforms& block,
    const RendererDuomar::PicaEnvironmentLighting& environment, const NativePicaDrawLightingFrame& frame) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const NativePicaDrawClassification& classification = context.classification;
    const bool isolated = classification.isolatedSurfaceLighting;
    // Only per-pixel lighting of a draw without fragment lighting bakes against a reference up.
    if (!(classification.perPixelLighting && !isolated && !draw.fragmentFeatures.lightingEnabled)) {
        // For example, a per-pixel draw that isn't isolated but has fragment lighting enabled
        // fails the condition and gets its reference up cleared here.
        WritePicaSurfaceLightingFloat4(block, kPicaSurfaceBakedReferenceUpOffset, {});
    }
    if (NativePicaSurfaceRimWanted(draw, classification, environment)) {
        RendererDuomar::AssignPicaSurfaceRim(block, environment.rimLight);
    }
    // Isolated draws keep these zeros. The slot is written either way, so it never depends on what
    // the block builder left there.
    std::array<float, 4> giSources{};
    if (!isolated) {
        const Wexor::GlobalIlluminationSourceWeights sources =
            Wexor::ResolveGlobalIlluminationSources(frame.settings->Effects.GlobalIllumination);
        giSources = {sources.weights[0], sources.weights[1], sources.weights[2], 0.0f};
    }
    WritePicaSurfaceLightingFloat4(block, kPicaSurfaceGiSourcesOffset, giSources);
    water_.AssignNativePicaDrawWater(context, block, frame.frameNumber);
    water_.TrackNativePicaDrawWaterFlow(context, block, *frame.temporalSample);
    // The water steps run first, then the slot is read back so that only its fourth component
    // changes. With HiZ reflections, a flow of (0.1, 0.2, 0.3, 0) becomes (0.1, 0.2, 0.3, 1); any
    // other mode stores 0 there.
    std::array<float, 4> flow = ReadPicaSurfaceLightingFloat4(block, kPicaSurfaceWaterFlowOffset);
    flow[3] = frame.settings->Effects.Reflections.Mode == Wexor::ReflectionMode::HiZ ? 1.0f : 0.0f;
    WritePicaSurfaceLightingFloat4(block, kPicaSurfaceWaterFlowOffset, flow);
}

// Needs the shader result and the finished surface lighting block in the context, so it must run
// after BuildNativePicaDrawSurfaceLighting.
void NativePicaDrawLighting::BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context) {
    const Wexor::PicaShaderPipelineResult* result = context.shaderResult;
    const bool wanted = result != nullptr &&
                        (result->directional_shadow_status == kNativePicaDirectionalReceiverKind ||
                         result->directional_shadow_status == kNativePicaDirectionalVsmReceiverKind) &&
                        context.classification.directionalShadowLighting;
    // The wanted test also guards the call, which dereferences shaderResult without checking it.
    const std::optional<RendererDuomar::PicaSurfaceShadowReceiverBinding> binding =
        wanted ? MakeNativePicaDrawShadowReceiverBinding(context) : std::nullopt;
    // Mode 0 stands for no binding, so the diagnostics call is made for every draw. Mode 3, for
    // instance, reports true for "at least 2" and for "equal to 3", and false for 2 and 4.
    const std::uint32_t mode = binding ? binding->mode : 0;
    diagnostics_->RecordNriDirectionalShadowReceiver(wanted, binding.has_value(), mode >= 2, mode == 2, mode == 3,
                                                     mode == 4, binding && (binding->flags & 1u) != 0);
    if (!binding) {
        return;
    }
    context.receiverUniforms = binding->bytes;
    // Pads the bytes with zeros when the upload size is larger than what the binding filled.
    context.receiverUniforms.resize(binding->UploadBytes(), 0);
}

std::optional<RendererDuomar::PicaSurfaceShadowReceiverBinding>
NativePicaDrawLighting::MakeNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const std::optional<Wexor::NriDirectionalShadowHistorySnapshot> history = host_->FindLatestDirectionalShadowHistory(
        draw.namespaceId, draw.colorPhysicalAddress, host_->DrawLightingFrame().frameNumber);
    if (!history || !NativePicaDirectionalHistoryUsable(*history)) {
        return std::nullopt;
    }
    const Wexor::PicaNativeDrawEnvironment native = Wexor::DecodePicaNativeDrawEnvironment(
        draw.vertexUniformBytes, draw.fragmentUniformBytes, draw.fragmentFeatures);
    Wexor::DirectionalShadowMatrix viewToWorld{};
    // Tests the instrumentation that was really applied to the program, not just the shadow kind
    // that was asked for.
    const bool receiverProgram =
        (context.shaderResult->applied_instrumentation_features &
         static_cast<std::uint32_t>(Wexor::PicaShaderInstrumentationFeature::DirectionalShadowReceiver)) != 0;
    // The order matters: the inversion is tried only when a matrix exists, and viewToWorld is used
    // below only if it succeeded.
    if (!draw.lightBinding.hasWorldToView ||
        !Wexor::InvertDirectionalShadowMatrix(draw.lightBinding.worldToView, viewToWorld) || !context.surfaceLighting ||
        !receiverProgram) {
        return std::nullopt;
    }
    if (context.surfaceLightingUniforms.size() < sizeof(RendererDuomar::PicaSurfaceLightingUniforms)) {
        return std::nullopt;
    }
    // Reads the stored bytes back into a typed local block, so the receiver's lights come from the
    // same values the draw's surface lighting holds.
    RendererDuomar::PicaSurfaceLightingUniforms block;
    std::memcpy(&block, context.surfaceLightingUniforms.data(), sizeof(block));
    const bool nativeLights = context.material != nullptr && draw.fragmentFeatures.lightingEnabled;
    const auto lights = GatherNativePicaShadowReceiverLights(native, nativeLights, block);
    // An empty light list also counts as none lit, so no binding is built for a draw that has
    // nothing to shadow.
    if (std::none_of(lights.begin(), lights.end(), [](const auto& light) { return light.lit != 0; })) {
        return std::nullopt;
    }
    // The request keeps a pointer to this local, which therefore has to outlive the build call.
    const RendererDuomar::PicaDirectionalShadowHistoryState state = NativePicaDirectionalHistoryState(*history);
    RendererDuomar::PicaSurfaceShadowReceiverRequest request;
    request.viewToWorld = viewToWorld;
    request.lights = lights;
    request.history = &state;
    std::optional<RendererDuomar::PicaSurfaceShadowReceiverBinding> binding =
        RendererDuomar::BuildPicaSurfaceShadowReceiverBinding(request);
    if (binding) {
        // The block describes this history's pages: the atlas slot samples the same history.
        context.directionalShadowAtlas = history->atlas;
        context.directionalShadowAtlasView = history->atlasView;
        context.directionalShadowSampler = history->receiverSampler;
        // The layouts sit side by side in one row: 4 layouts at a resolution of 1024 give an atlas
        // 4096 wide and 1024 high.
        context.directionalShadowAtlasWidth = history->layoutsAcross * history->layout.resolution;
        context.directionalShadowAtlasHeight = history->layout.resolution;
        // The block's contact projection is set only with a contact shadow of this frame; then its image
        // replaces the fallback at the contact slot.
        if (history->contactValid && history->contactImage != VK_NULL_HANDLE) {
            context.contactShadow = history->contactImage;
            context.contactShadowWidth = history->contactWidth;
            context.contactShadowHeight = history->contactHeight;
        }
    }
    return binding;
}

}  // namespace Frelk
