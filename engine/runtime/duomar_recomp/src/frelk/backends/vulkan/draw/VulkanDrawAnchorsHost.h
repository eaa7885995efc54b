#pragma once
// The backend's answers to what the anchors part asks (draw/NativePicaDrawAnchors.h): the frame, the
// snapshot image before the UI and the next content serial; the render passes, the camera and the scene
// composition are the backend's own, which it calls too, and are forwarded here. Only the backend's sources
// include this header.
#include <cstdint>
#include <optional>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawAnchors.h"

namespace Frelk {

class GfxRenderingAPIVulkan::DrawAnchorsHost final : public NativePicaDrawAnchorHost {
public:
    explicit DrawAnchorsHost(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    // The frame and the before-UI snapshot image of a target (draw/gfx_vulkan_pica_draw.cpp).
    NativePicaDrawAnchorFrame DrawAnchorFrame() const override;
    NativePicaDisplayImage& NativePicaSceneBeforeUiSnapshot(const NativePicaRenderTarget& target) override;
    std::uint64_t NextNativePicaContentSerial() override { return ++backend_.nativePicaTargets_.contentSerialCounter_; }

    // The backend's own, which it calls too.
    std::optional<Wexor::PicaPerspectiveCameraState> SamplePerspective(
        const NativePicaRenderTarget* target) const override {
        return backend_.SamplePerspective(target);
    }
    void BeginNativePicaRenderPass(NativePicaRenderTarget& target) override {
        backend_.BeginNativePicaRenderPass(target);
    }
    void EndNativePicaRenderPass() override { backend_.EndNativePicaRenderPass(); }
    void EndLegacyRenderPassForNativePica() override { backend_.picaSceneSteps_->EndLegacyRenderPassForNativePica(); }
    std::uint8_t ActivePicaAttachmentRequirements() const override {
        return backend_.ActivePicaAttachmentRequirements();
    }
    bool ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                       GpuTextureCopySourceImport& source, std::string* error,
                                       const RendererDuomar::PicaCompositionStageAnchor* anchor) override {
        return backend_.ComposeNativePicaSceneForCopy(target, drawId, source, error, anchor);
    }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
