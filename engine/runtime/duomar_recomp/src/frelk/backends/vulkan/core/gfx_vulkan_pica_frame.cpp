// The native PICA scene and texture operations the frame cycle calls at a frame's start: the release of
// what the slot's previous frame retired, the reconfigurations that destroy every render target (a new
// sample count, a new render scale, a target reset) and the eviction of unused PBR materials. The
// reconfigurations wait for queued presents and an idle device first, so they destroy at once.
#include <spdlog/spdlog.h>

#include <bit>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"

namespace Frelk {

// No surface carries a keep flag: the retirement rules of the copy surfaces decide when one goes
// (gfx_vulkan_gpu_copy_surfaces.cpp).
void GfxRenderingAPIVulkan::PicaSceneSteps::EraseUnkeptGpuTextureCopySurfaces() {}

void GfxRenderingAPIVulkan::PicaSceneSteps::ResetPicaFrameState() {
    // Shadow maps are rendered once per sequence and target within a frame.
    backend_.drawRecorder_.renderedDirectionalShadowMaps_.clear();
    backend_.drawRecorder_.renderedPointShadowMaps_.clear();
    // Grass surfaces are numbered, and grass drawn, once per target within a frame.
    backend_.drawRecorder_.sourceSurfaceCounts_.clear();
    backend_.sceneState_.grassSourceTargets_.clear();
    backend_.sceneState_.grassAttemptedTargets_.clear();
    backend_.drawRecorder_.grassDrawnTargets_.clear();
    backend_.drawRecorder_.grassDrawnThisFrame_ = false;
    // A display transfer reuses only what the display effect graph computed in this frame.
    backend_.effectPasses_.frameEffectCache_.Clear();
}

void GfxRenderingAPIVulkan::ApplyNativePicaSampleCount(std::uint32_t samples) {
    // A count the device cannot render, or any multisampling without a way to resolve depth, runs with one
    // sample: the settings may ask for what this device lacks.
    if (samples != 1 && (!std::has_single_bit(samples) || (vulkanDevice_.Choice().msaaSampleCounts & samples) == 0 ||
                         !vulkanDevice_.Choice().depthResolveMode.has_value())) {
        samples = 1;
    }
    if (samples == frameSettings_.sampleCount_) {
        return;
    }
    // Everything below destroys what recorded frames and queued presents may still use.
    WaitForAllPresents();
    CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native PICA MSAA transaction)");
    EndNativePicaRenderPass();
    ForgetNativePicaEffectNriTextures();
    picaSceneSteps_->ReleaseEffectGraphScreenImages(true);
    effectPasses_.interactiveGrass_.Shutdown();
    effectPasses_.worldDebugLines_.Shutdown();
    picaSceneSteps_->DestroyAllNativePicaRenderTargets();
    picaPipelines_.DestroyNativePicaPipelines();
    nativePicaTargets_.DestroyNativePicaRenderPasses();
    nativePicaTargets_.activeNativePicaTarget_ = nullptr;
    nativePicaTargets_.nativePicaRenderPassOpen_ = false;
    frameSettings_.sampleCount_ = samples;
    nativePicaTargets_.CreateNativePicaRenderPass(swapchain_.DepthFormat(), frameSettings_.sampleCount_,
                                                  vulkanDevice_.Choice().depthResolveMode);
    // The scene passes draw inside the native render passes, so they follow them to the new count.
    const auto sampleBits = static_cast<VkSampleCountFlagBits>(samples);
    const bool dynamicRendering = effectPasses_.dynamicRendering_.Available();
    const VkRenderPass baseRenderPass = nativePicaTargets_.BaseRenderPass();
    const VkRenderPass guidedRenderPass = nativePicaTargets_.GuidedRenderPass();
    if (!effectPasses_.interactiveGrass_.Initialize(
            vulkanDevice_.PhysicalDevice(), device_, effectPasses_.interop_.passShaderCompiler, baseRenderPass,
            guidedRenderPass, sampleBits, dynamicRendering, swapchain_.DepthFormat(), cacheFiles_.PipelineCache(),
            &releaseQueue_)) {
        spdlog::info("WEXOR Vulkan interactive grass unavailable after MSAA change: {}",
                     effectPasses_.interactiveGrass_.UnavailableReason());
    }
    effectPasses_.worldDebugLines_.Initialize(
        vulkanDevice_.PhysicalDevice(), device_, effectPasses_.interop_.passShaderCompiler, baseRenderPass,
        guidedRenderPass, sampleBits, dynamicRendering, swapchain_.DepthFormat(), cacheFiles_.PipelineCache());
    spdlog::info("WEXOR Vulkan native PICA MSAA changed to {} samples", samples);
}

void GfxRenderingAPIVulkan::ApplyInternalResolutionScale(float scale) {
    ResetNativePicaRenderTargets(true);
    frameSettings_.appliedResolutionScale_ = scale;
}

// Every caller keeps the display images: the frames they hold stay presentable while targets are rebuilt.
void GfxRenderingAPIVulkan::ResetNativePicaRenderTargets(bool) {
    nativePicaTargets_.ExpirePendingNativePicaMemoryFills();
    EndNativePicaRenderPass();
    WaitForAllPresents();
    CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(PICA render target reconfiguration)");
    ForgetNativePicaEffectNriTextures();
    picaSceneSteps_->ReleaseEffectGraphScreenImages(true);
    // Live views sample a target's image; they go before the targets do.
    for (auto it = picaTextureCache_.textureCache_.begin(); it != picaTextureCache_.textureCache_.end();) {
        if (it->second.liveView) {
            picaTextureCache_.ForgetReplacementResidency(it->second);
            DestroyTexture(it->second);
            it = picaTextureCache_.textureCache_.erase(it);
        } else {
            ++it;
        }
    }
    gpuCopies_.RetireGpuTextureCopySurfacesForTargetReset();
    picaSceneSteps_->DestroyAllNativePicaRenderTargets();
    displayGraph_.DestroyNativePicaSceneBeforeUiImages();
    for (auto& [key, image] : displayGraph_.nativePicaDisplayImages_) {
        image.compositionSceneResolved = false;
        image.sceneFullyResolved = false;
    }
    displayGraph_.transfersWithoutTarget_.clear();
    nativePicaTargets_.activeNativePicaTarget_ = nullptr;
    nativePicaTargets_.nativePicaRenderPassOpen_ = false;
    displayGraph_.scanoutPresented_ = false;
    displayGraph_.nativeScanoutPresented_ = false;
}

void GfxRenderingAPIVulkan::PicaSceneSteps::DestroyAllNativePicaRenderTargets() {
    backend_.nativePicaTargets_.DestroyNativePicaRenderTargets();
    backend_.displayGraph_.displayImageSources_.clear();
}

// A resized window (or screen probe) changes the extent every target derives from its guest size; targets
// made for the old extent are all rebuilt, as a scale change rebuilds them, rather than drawn stretched.
void GfxRenderingAPIVulkan::PicaSceneSteps::ResizeNativePicaRenderTargets() {
    const VkExtent2D screen = NativePicaScreenExtent();
    for (const auto& [key, target] : backend_.nativePicaTargets_.nativePicaRenderTargets_) {
        const VkExtent2D wanted = DeriveNativePicaTargetExtent(key.width, key.height, screen,
                                                               backend_.frameSettings_.appliedResolutionScale_);
        if (wanted.width != target.width || wanted.height != target.height) {
            backend_.ResetNativePicaRenderTargets(true);
            return;
        }
    }
}

void GfxRenderingAPIVulkan::PicaSceneSteps::MarkNativePicaRenderTargetsForReallocation() {}

// An empty history has no previous frame: the next tracked frame reports every identified draw as new.
void GfxRenderingAPIVulkan::PicaSceneSteps::ClearPicaTemporalHistory() {
    backend_.sceneState_.picaTemporalHistory_ = {};
}

}  // namespace Frelk
