// Filling the backend's flat draw, display-transfer and memory-fill views from plans and records.

#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"

#include <chrono>

#include "runtime/pica/plan/StaticShadowActorCatalog.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaDrawView;
using Clock = std::chrono::steady_clock;

// Adds the seconds since the last lap to a total and starts the next lap; does nothing without a total.
class LapClock {
public:
    explicit LapClock(bool enabled) : enabled_(enabled) {
        if (enabled_) {
            lap_ = Clock::now();
        }
    }

    void Lap(double* total) {
        if (!enabled_) {
            return;
        }
        const auto now = Clock::now();
        *total += std::chrono::duration<double>(now - lap_).count();
        lap_ = now;
    }

private:
    bool enabled_;
    Clock::time_point lap_{};
};

void FillViewport(PicaDrawView& view, const WexorPicaViewportState& viewport) {
    view.viewportCornerX = static_cast<float>(viewport.corner_x);
    view.viewportCornerY = static_cast<float>(viewport.corner_y);
    view.viewportWidth = viewport.half_width * 2.0f;
    view.viewportHeight = viewport.half_height * 2.0f;
    view.depthRange = viewport.depth_scale;
    view.nearPlane = viewport.depth_offset;
    view.wBuffering = !viewport.depth_map_enable;
}

PicaDrawView BuildDrawView(const WexorPicaVulkanDrawPlan& plan, std::uint64_t namespaceId,
                           const WexorPicaVulkanDrawOverrides* overrides) {
    PicaDrawView view;
    view.drawId = plan.submissionId;
    view.namespaceId = namespaceId;
    view.commandListAddress = plan.commandListAddress;
    view.commandListOffsetWords = plan.commandListOffsetWords;
    Frelk::RendererDuomar::CopyPicaCompositionTags(plan, view);
    view.staticShadowActor = IsWexorPicaStaticShadowActor(plan.nativeActorGeometry, plan.nativeActorIdentity);

    const WexorPicaDecodedDrawState& state = plan.drawState;
    const bool viewportReplaced = overrides != nullptr && overrides->viewport != nullptr;
    FillViewport(view, viewportReplaced ? *overrides->viewport : WexorPicaViewportOf(state));
    view.flipped = state.flipped;
    view.framebufferWidth = state.width;
    view.framebufferHeight = state.height;
    view.colorPhysicalAddress = state.color_physical_address;
    view.depthPhysicalAddress = state.depth_physical_address;
    view.colorFormat = static_cast<std::uint8_t>(state.color_format);
    view.depthFormat = static_cast<std::uint8_t>(state.depth_format);
    const bool blendReplaced = overrides != nullptr && overrides->blendColor != nullptr;
    view.blendConstantColor = blendReplaced ? *overrides->blendColor : state.blend_constant;
    return view;
}

PicaDisplayTransferView BuildTransferView(const WexorPicaDisplayTransferSubmission& submission, bool present,
                                          std::uint64_t namespaceId, bool signalInterrupt,
                                          Frelk::RendererDuomar::PicaPresentationMode mode) {
    const WexorPicaDisplayTransfer& transfer = submission.transfer;
    PicaDisplayTransferView view;
    view.completionId = submission.completion_id;
    view.namespaceId = namespaceId;
    view.inputAddress = submission.input_physical_address;
    view.outputAddress = submission.output_physical_address;
    view.inputWidth = static_cast<std::uint16_t>(transfer.input_size);
    view.inputHeight = static_cast<std::uint16_t>(transfer.input_size >> 16);
    view.outputWidth = static_cast<std::uint16_t>(transfer.output_size);
    view.outputHeight = static_cast<std::uint16_t>(transfer.output_size >> 16);
    if (transfer.texture_copy_bytes == 0) {
        const std::uint32_t downscale = (transfer.flags >> 24) & 3u;
        if (downscale != 0) {
            view.outputWidth /= 2;
        }
        if (downscale == 2) {
            view.outputHeight /= 2;
        }
    }
    view.flags = transfer.flags;
    view.present = present;
    view.presentationMode = static_cast<std::uint8_t>(mode);
    view.textureCopyBytes = transfer.texture_copy_bytes;
    view.afterDrawSubmissionId = submission.after_draw_submission_id;
    view.signalInterrupt = signalInterrupt;
    return view;
}

}  // namespace

bool SubmitWexorPicaVulkanDrawPlan(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                   const WexorPicaVulkanDrawPlan& plan, std::string* error, std::uint64_t namespaceId,
                                   const WexorPicaVulkanDrawOverrides* overrides,
                                   WexorPicaVulkanDrawBridgeTiming* timing) {
    LapClock clock(timing != nullptr);
    // Plans carry no uniform blocks yet: nothing is packed, so no packing lap is taken.
    const PicaDrawView view = BuildDrawView(plan, namespaceId, overrides);
    clock.Lap(timing != nullptr ? &timing->viewSeconds : nullptr);
    const bool submitted = backend.SubmitPicaDraw(view, error);
    clock.Lap(timing != nullptr ? &timing->backendSeconds : nullptr);
    return submitted;
}

bool PrepareWexorPicaVulkanSequenceDraw(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                        const WexorPicaVulkanDrawPlan& plan, std::string* error,
                                        std::uint64_t namespaceId, const WexorPicaVulkanDrawOverrides* overrides) {
    return backend.PreparePicaSequenceDraw(BuildDrawView(plan, namespaceId, overrides), error);
}

bool SubmitWexorPicaVulkanDisplayTransfer(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                          const WexorPicaDisplayTransferSubmission& transfer, bool present,
                                          std::string* error, std::uint64_t namespaceId, bool signalInterrupt,
                                          Frelk::RendererDuomar::PicaPresentationMode mode) {
    return backend.SubmitPicaDisplayTransfer(BuildTransferView(transfer, present, namespaceId, signalInterrupt, mode),
                                             error);
}

bool SubmitWexorPicaVulkanMemoryFill(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                     const WexorPicaMemoryFillSubmission& fill, std::string* error,
                                     std::uint64_t namespaceId) {
    Frelk::RendererDuomar::PicaMemoryFillView view;
    view.namespaceId = namespaceId;
    view.startAddress = fill.start_physical_address;
    view.endAddress = fill.end_physical_address;
    view.value = fill.value;
    view.control = fill.control;
    return backend.SubmitPicaMemoryFill(view, error);
}

}  // namespace WexorNativeGame
