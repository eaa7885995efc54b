// The backend's forwarders to its parts that do not fit on one line of the backend's header; kept here so
// that the header stays a list of operations.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

// Passes calls and reads from the backend on to the part that owns the state: swapchain, draw
// recorder, target store, startup preparation or device. Nothing is cached or copied into a second
// place here, so a result reflects the part's state at the time of the call.
std::pair<std::uint32_t, std::uint32_t> GfxRenderingAPIVulkan::OverlayOutputSize() const {
    return {swapchain_.Extent().width, swapchain_.Extent().height};
}

bool GfxRenderingAPIVulkan::PicaSequenceDrawPreparationNeedsFragmentState() const {
    return effectPasses_.geometryProviderPlan_.Valid();
}

bool GfxRenderingAPIVulkan::PreparePicaSequenceDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) {
    return drawRecorder_.sequencePreparation_.PreparePicaSequenceDraw(draw, error);
}

const RendererDuomar::PicaCompositionSchedule& GfxRenderingAPIVulkan::CompositionSchedule() const {
    return drawRecorder_.compositionSchedule_;
}

const NativePicaSurfaceLightingViewCache& GfxRenderingAPIVulkan::SurfaceLightingViewCache() const {
    return drawRecorder_.surfaceLightingViewCache_;
}

std::span<const RendererDuomar::PicaMemoryFillView> GfxRenderingAPIVulkan::PendingPicaMemoryFills() const {
    // The span borrows the pending list's storage; a change to that list can leave it dangling, so
    // use it before more fills are queued or expired.
    return nativePicaTargets_.pendingMemoryFills_;
}

const RendererDuomar::PicaSurfaceCalibrationTrace& GfxRenderingAPIVulkan::SurfaceCalibrationTrace() const {
    return surfaceCalibrationTrace_;
}

const RendererDuomar::PicaPreparationQueue* GfxRenderingAPIVulkan::PreparationQueue() const {
    // The backend keeps ownership, and the pointer is null while no queue exists.
    return startupPreparation_.preparationQueue_.get();
}

std::uint32_t GfxRenderingAPIVulkan::FindMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) const {
    return vulkanDevice_.FindMemoryType(typeBits, required);
}

std::uint32_t GfxRenderingAPIVulkan::FindReadbackMemoryType(std::uint32_t typeBits) const {
    return vulkanDevice_.FindReadbackMemoryType(typeBits);
}

}  // namespace Frelk
