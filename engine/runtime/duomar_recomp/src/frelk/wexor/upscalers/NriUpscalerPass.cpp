/*
 * Records an upscale through NRI, by NIS, FSR or DLSS, into one UpscaledColor image that the
 * effect graph supplies. Initialize has to come first, then Configure stores the image with its
 * state tracker, and an execution is refused until both are in place. An execution moves the image
 * to the plan's write access, dispatches, and moves it to the plan's final access, noting both
 * transitions in execution_. When DLSS is given surface coordinates, the orientation pass can turn
 * the inputs beforehand and turn the result back into the graph's image.
 */
#include "frelk/wexor/upscalers/NriUpscalerPass.h"

#include <utility>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI upscaler is not initialized";
constexpr std::uint32_t kSampledAndStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

bool AcceptedEncoding(SceneColorEncoding encoding) {
    return encoding == SceneColorEncoding::HighDynamicRange || encoding == SceneColorEncoding::Srgb;
}

// One mip: the shared tracker and no per-mip trackers; more mips: one tracker per mip and no shared one.
bool ConsistentTracking(const NriEffectGraphTransientImageBinding& binding) {
    if (binding.mipCount == 1) {
        return binding.stateTracker != nullptr && binding.mipStateTrackers == nullptr &&
               binding.mipStateTrackerCount == 0;
    }
    return binding.stateTracker == nullptr && binding.mipStateTrackers != nullptr &&
           binding.mipStateTrackerCount == binding.mipCount;
}

// Accepts only an image that can be both written by a shader and sampled afterwards; storage usage
// alone is refused. The format is fixed because the dispatches name RGBA16F as a constant and
// don't read it from the binding.
bool UsableBinding(const NriEffectGraphTransientImageBinding& binding) {
    return binding.resource == EffectResource::UpscaledColor && binding.texture.image != VK_NULL_HANDLE &&
           binding.texture.shaderResourceView != VK_NULL_HANDLE && binding.texture.storageView != VK_NULL_HANDLE &&
           binding.format == VK_FORMAT_R16G16B16A16_SFLOAT && binding.width != 0 && binding.height != 0 &&
           binding.mipCount != 0 && binding.layerCount != 0 &&
           (binding.usage & kSampledAndStorage) == kSampledAndStorage && binding.slotIndex != kEffectTransientNoSlot &&
           ConsistentTracking(binding);
}

}  // namespace

// Drops the earlier output and orientation state first, so it can be called again with another
// device. The context is kept by pointer and has to stay alive until Shutdown. A false result
// speaks for NIS alone: device_ and context_ stay set, so FsrAvailable and DlssAvailable can still
// say yes.
bool NriUpscalerPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context) {
    ReleaseOutput();
    orientation_.Shutdown();
    device_ = device;
    context_ = &context;
    orientation_.Initialize(physicalDevice, device, context);
    if (context.NisAvailable()) {
        reason_.clear();
        return true;
    }
    reason_ = context.NisUnavailableReason();
    return false;
}

void NriUpscalerPass::Shutdown() {
    ReleaseOutput();
    orientation_.Shutdown();
    device_ = VK_NULL_HANDLE;
    context_ = nullptr;
    reason_ = kNotInitialized;
}

// Forgets the handles and destroys nothing, since the image, its view and the tracker belong to
// whoever bound them. Executions then fail until Configure binds an image again.
void NriUpscalerPass::ReleaseOutput() {
    outputImage_ = VK_NULL_HANDLE;
    outputView_ = VK_NULL_HANDLE;
    outputWidth_ = 0;
    outputHeight_ = 0;
    barriersOwnedByNri_ = false;
    lastDispatchUpright_ = false;
    execution_ = {};
    tracker_ = nullptr;
    outputEncoding_ = {};
}

void NriUpscalerPass::InvalidateScreenResources() {
    ReleaseOutput();
    orientation_.InvalidateScreenResources();
}

bool NriUpscalerPass::Configure(const NriEffectGraphTransientImageBinding& binding) {
    if (!Available() || !UsableBinding(binding)) {
        return false;
    }
    // With several mips the shared tracker is null, and the array pointer addresses its first
    // element, the tracker of mip 0.
    ResourceStateTracker* tracker = binding.stateTracker != nullptr ? binding.stateTracker : binding.mipStateTrackers;
    // The same image, size and tracker keep the results of the last execution. A change in one of
    // them goes through ReleaseOutput, so no encoding or barrier state of the old image is
    // reported for the new one.
    if (outputImage_ == binding.texture.image && outputWidth_ == binding.width && outputHeight_ == binding.height &&
        tracker_ == tracker) {
        return true;
    }
    ReleaseOutput();
    outputImage_ = binding.texture.image;
    outputView_ = binding.texture.shaderResourceView;
    outputWidth_ = binding.width;
    outputHeight_ = binding.height;
    tracker_ = tracker;
    return true;
}

bool NriUpscalerPass::Available() const {
    // Initialize clears reason_ only when NIS is available, so an empty reason stands for NIS; the
    // two temporal upscalers ask the context directly.
    return device_ != VK_NULL_HANDLE && context_ != nullptr && reason_.empty();
}

bool NriUpscalerPass::FsrAvailable() const {
    return device_ != VK_NULL_HANDLE && context_ != nullptr && context_->FsrAvailable();
}

bool NriUpscalerPass::DlssAvailable() const {
    return device_ != VK_NULL_HANDLE && context_ != nullptr && context_->DlssAvailable();
}

bool NriUpscalerPass::OutputOwnedByNri() const {
    return context_ != nullptr && context_->OwnsTexture(outputImage_);
}

// Null unless the plan is valid and holds a defined write access for UpscaledColor, so callers can
// refuse before anything is recorded.
const EffectPassOutputBarrier* NriUpscalerPass::UsableOutput(const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::UpscaledColor) : nullptr;
    const bool usable =
        entry != nullptr && entry->resource != EffectResource::None && entry->writeAccess != ResourceAccess::Undefined;
    return usable ? entry : nullptr;
}

bool NriUpscalerPass::TransitionOutput(std::uint32_t frameSlot, ResourceAccess after) {
    // The upscalers write mip 0 only, and the bound tracker is mip 0's; the other mips keep their own states
    // and trackers, so the barrier must not reach them.
    const ResourceTransition transition =
        tracker_->PlanTransition(reinterpret_cast<std::uint64_t>(outputImage_), {after, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context_, frameSlot, outputImage_, transition, 0, 1)) {
        return false;
    }
    // Committed only once the barrier is recorded. After a failure the tracker still holds the
    // previous access, which is the state the image is really in.
    tracker_->Commit(transition);
    execution_.RecordGraphTransition(transition);
    return true;
}

bool NriUpscalerPass::Execute(VkCommandBuffer, std::uint32_t frameSlot, VkImage inputImage, VkFormat inputFormat,
                              std::uint32_t inputWidth, std::uint32_t inputHeight, UpscalerQuality quality,
                              float sharpness, const EffectPassBarrierPlan& plan, SceneColorEncoding encoding) {
    const EffectPassOutputBarrier* output = UsableOutput(plan);
    if (!Available() || outputImage_ == VK_NULL_HANDLE || !AcceptedEncoding(encoding) || inputImage == VK_NULL_HANDLE ||
        tracker_ == nullptr || output == nullptr) {
        return false;
    }
    barriersOwnedByNri_ = false;
    execution_ = plan.BeginExecution(1);
    // Writing into an image whose barrier was not recorded would race the work before it.
    if (!TransitionOutput(frameSlot, output->writeAccess)) {
        return false;
    }
    const bool dispatched =
        context_->DispatchNis(frameSlot, inputImage, inputFormat, inputWidth, inputHeight, outputImage_,
                              VK_FORMAT_R16G16B16A16_SFLOAT, outputWidth_, outputHeight_, quality, sharpness, encoding);
    // Runs even if the dispatch failed: the image is already in write access, and the plan's later
    // users count on the final one. So barriersOwnedByNri_ can be true although Execute returns
    // false.
    barriersOwnedByNri_ = TransitionOutput(frameSlot, output->finalAccess);
    if (!barriersOwnedByNri_ || !dispatched) {
        return false;
    }
    outputEncoding_ = encoding;
    return true;
}

bool NriUpscalerPass::ExecuteFsr(VkCommandBuffer, NriTemporalUpscaleDispatchDesc desc,
                                 const EffectPassBarrierPlan& plan) {
    // Without coordinates the orientation step is skipped, so FSR reads the images as they are
    // stored.
    return ExecuteTemporal(Temporal::Fsr, desc, plan, std::nullopt);
}

bool NriUpscalerPass::ExecuteDlss(VkCommandBuffer, NriTemporalUpscaleDispatchDesc desc,
                                  const EffectPassBarrierPlan& plan,
                                  std::optional<PicaSurfaceCoordinates> coordinates) {
    return ExecuteTemporal(Temporal::Dlss, desc, plan, coordinates);
}

// Shared path of FSR and DLSS. The descriptor is taken by value, so replacing its images, sizes
// and jitter below leaves the caller's copy unchanged.
bool NriUpscalerPass::ExecuteTemporal(Temporal provider, NriTemporalUpscaleDispatchDesc desc,
                                      const EffectPassBarrierPlan& plan,
                                      std::optional<PicaSurfaceCoordinates> coordinates) {
    const bool available = provider == Temporal::Fsr ? FsrAvailable() : DlssAvailable();
    const EffectPassOutputBarrier* output = UsableOutput(plan);
    if (!available || outputImage_ == VK_NULL_HANDLE || tracker_ == nullptr || desc.inputImage == VK_NULL_HANDLE ||
        !AcceptedEncoding(desc.encoding) || output == nullptr) {
        return false;
    }
    const std::uint32_t slot = desc.frameSlot;
    barriersOwnedByNri_ = false;
    execution_ = plan.BeginExecution(1);
    lastDispatchUpright_ = false;
    bool upright = false;
    // If the orientation pass is unavailable or one of its steps fails, upright stays false and
    // the upscaler runs on the unturned inputs; this is not an error of the execution.
    if (coordinates.has_value() && orientation_.Available() &&
        orientation_.BeginOutput(slot, outputWidth_, outputHeight_, execution_)) {
        const UpscalerOrientationPass::Inputs inputs{
            desc.inputImage,   desc.inputFormat,   desc.depthImage,     desc.depthFormat, desc.motionImage,
            desc.motionFormat, desc.reactiveImage, desc.reactiveFormat, desc.renderWidth, desc.renderHeight};
        upright = orientation_.TurnInputs(slot, inputs, *coordinates, execution_);
    }
    if (!TransitionOutput(slot, output->writeAccess)) {
        return false;
    }
    desc.outputImage = outputImage_;
    desc.outputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.outputWidth = outputWidth_;
    desc.outputHeight = outputHeight_;
    // The turned images lie a quarter turn from the stored ones, so width and height trade places:
    // a 400 × 240 render size becomes 240 × 400, and a 1600 × 960 output becomes 960 × 1600. The
    // upscaler then writes the orientation pass's image, not the graph's.
    if (upright) {
        desc.inputImage = orientation_.ColorImage();
        desc.inputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.depthImage = orientation_.DepthImage();
        desc.depthFormat = VK_FORMAT_R32_SFLOAT;
        desc.motionImage = orientation_.MotionImage();
        desc.motionFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.reactiveImage = orientation_.ReactiveImage();
        desc.reactiveFormat = VK_FORMAT_R16_SFLOAT;
        std::swap(desc.renderWidth, desc.renderHeight);
        // The jitter has to turn with the images. (0.25, -0.5) becomes (-0.5, -0.25), or (0.5,
        // -0.25) on a mirrored surface. The old x is saved because jitterX is overwritten before
        // jitterY needs it.
        const float x = desc.jitterX;
        desc.jitterX = PicaSurfaceMirrored(*coordinates) ? -desc.jitterY : desc.jitterY;
        desc.jitterY = -x;
        desc.outputImage = orientation_.OutputImage();
        std::swap(desc.outputWidth, desc.outputHeight);
    }
    bool dispatched = provider == Temporal::Fsr ? context_->DispatchFsr(desc) : context_->DispatchDlss(desc);
    // Only this step fills the graph's image on the upright path, so its failure counts as a
    // failed dispatch. It relies on the write access set above and must come before the final
    // transition.
    if (upright && dispatched) {
        dispatched = orientation_.TurnOutput(slot, outputImage_, outputWidth_, outputHeight_, *coordinates, execution_);
        lastDispatchUpright_ = dispatched;
    }
    // As in Execute, the final access is restored after a failed dispatch too, while the encoding
    // is updated only on success.
    barriersOwnedByNri_ = TransitionOutput(slot, output->finalAccess);
    if (!barriersOwnedByNri_ || !dispatched) {
        return false;
    }
    outputEncoding_ = desc.encoding;
    return true;
}

}  // namespace Frelk::Wexor
