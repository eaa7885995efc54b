#pragma once
// The backend's own steps of the native PICA scene operations, kept out of the backend's public header;
// it holds no state. Only the backend's sources and the tests' probe include this header.
#include <span>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

class GfxRenderingAPIVulkan::PicaSceneSteps {
public:
    explicit PicaSceneSteps(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    // The native PICA scene and texture operations the frame cycle calls.
    void EraseUnkeptGpuTextureCopySurfaces();
    void ResetPicaFrameState();
    // Destroys every render target at once and forgets which output showed which target.
    void DestroyAllNativePicaRenderTargets();
    // The steps of ResetPicaState; standard exceptions end it where they are thrown.
    void ResetNativePicaState();
    // The device exists, no frame is recorded and no submitted frame waits for its finish step.
    bool AtIdleFrameBoundary() const;
    void RestorePicaTextureCacheEntries(std::span<const RendererDuomar::PicaTextureCacheEntrySnapshot> entries);
    void RestoreNativePicaColorTarget(const RendererDuomar::PicaRenderTargetColorSnapshot& snapshot, bool guestSized);
    // The effect graph's screen-sized images (gfx_vulkan_effect_graph_images.cpp): every pass's screen
    // resources, the published effect surfaces and the temporal histories, with the transient image arena
    // when `withArena` (the reconfigurations) and without it for the graph's own release of its image clients.
    void ReleaseEffectGraphScreenImages(bool withArena);
    // The frame the texture cache's steps run in: the current serial and slot's retire list.
    NativePicaTextureFrame PicaTextureFrame();
    void ResizeNativePicaRenderTargets();
    void MarkNativePicaRenderTargetsForReallocation();
    void ClearPicaTemporalHistory();

    // Native PICA render targets (targets/gfx_vulkan_pica_targets.cpp): the extent every target derives
    // from, and the end of an open legacy pass before a native one.
    VkExtent2D NativePicaScreenExtent() const;
    void EndLegacyRenderPassForNativePica();
    // The frame the targets' calls record in, the one the pipelines part looks pipelines up for, and the
    // settings and frame it resolves draws' shaders for.
    NativePicaTargetFrame PicaTargetFrame() const;
    NativePicaPipelineFrame PicaPipelineFrame() const;
    NativePicaDrawShaderFrame NativePicaShaderFrame() const;
    // The pass, every target, the scanout objects, the layouts and the render passes, at shutdown.
    void DestroyNativePicaScanoutObjects();

    // The frame the display graph part records into now, from the frame state, the frame start's effects,
    // the swapchain, the water path and the pipelines (display/NativePicaDisplayGraph.h names its values).
    NativePicaDisplayFrame CurrentNativePicaDisplayFrame();
    PicaSequenceDrawPreparationState SequenceDrawPreparationState() const;

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
