// The renderer state reset a savestate load runs before it restores anything: everything the native
// renderer holds for the guest's current picture goes (render targets, display images, live views of
// their images, GPU copy surfaces, screen-sized effect resources, temporal histories, pending fills and
// completions), while what is keyed by content survives (decoded and replacement textures, lighting
// tables, materials, pipelines). The title reset clears the game-side scene state the renderer keeps.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaScreenResourceInvalidation.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"

namespace Frelk {

namespace {

// The passes whose screen-sized resources a reset drops, by the names the invalidation order uses.
struct ResetEffectPasses {
    Wexor::AmbientOcclusionPass& ambientOcclusion;
    Wexor::CacaoPass& cacao;
    Wexor::MxaoPass& mxao;
    Wexor::FidelityFxSssrPass& sssr;
    Wexor::BrixelizerGiPass& brixelizerGi;
    Wexor::ScreenSpaceGiProvider& screenSpaceGi;
    Wexor::ReflectionMaterialResolvePass& reflectionMaterialResolve;
    Wexor::ReflectionIblPass& reflectionIbl;
    Wexor::LinearSceneColorPass& linearSceneColor;
    Wexor::HiZDepthPyramidPass& hiZDepthPyramid;
    Wexor::HiZReflectionPass& hiZReflection;
    Wexor::MotionVectorPass& motionVectors;
    Wexor::NriUpscalerPass& upscaler;
    Wexor::UpscalerGuidePass& upscalerGuide;
    Wexor::NativeUiOverlayPass& nativeUiOverlay;
    Wexor::SceneCompositePass& sceneComposite;
    Wexor::Smaa1xPass& smaa;
    Wexor::NriEffectGraphTransientImageArena& transientArena;
    Wexor::TemporalAaPass& taa;
};

void StoreError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

}  // namespace

bool GfxRenderingAPIVulkan::AtIdleFrameBoundary() const {
    return device_ != VK_NULL_HANDLE && !frameState_.frameActive && !frameState_.presentPending;
}

bool GfxRenderingAPIVulkan::QueuePicaCompletion(unsigned long long completion, std::string* error) {
    // An id queued outside a frame would ride on no fence and come out with an unrelated frame's.
    if (!frameState_.frameActive || completion == 0) {
        StoreError(error, "native PICA completion queued outside an active Vulkan frame");
        return false;
    }
    commonResources_.frameResources_[frameState_.frameSlot].queuedCompletions.push_back(completion);
    return true;
}

std::vector<unsigned long long> GfxRenderingAPIVulkan::TakePicaCompletions() {
    return std::exchange(frameSettings_.readyCompletions_, {});
}

bool GfxRenderingAPIVulkan::ResetPicaState(std::string* error) {
    try {
        ResetNativePicaState();
    } catch (const std::exception& failure) {
        StoreError(error, std::string("native PICA state reset failed: ") + failure.what());
        return false;
    }
    return true;
}

void GfxRenderingAPIVulkan::ResetNativePicaState() {
    if (device_ == VK_NULL_HANDLE) {
        throw std::logic_error("the Vulkan device is not initialized");
    }
    EndNativePicaRenderPass();
    // A queued present may still show a display image; the device wait alone does not cover the worker.
    WaitForAllPresents();
    CheckNativeVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native PICA state reset)");
    effectPasses_.brixelizerScene_.Reset();
    DestroyNativePicaGeometryResources();
    ForgetNativePicaEffectNriTextures();
    ResetEffectPasses passes{effectPasses_.gtao_,
                             effectPasses_.cacao_,
                             effectPasses_.mxao_,
                             effectPasses_.sssr_,
                             effectPasses_.brixelizerGi_,
                             effectPasses_.screenSpaceGi_,
                             effectPasses_.reflectionMaterialResolve_,
                             effectPasses_.reflectionIbl_,
                             effectPasses_.linearSceneColor_,
                             effectPasses_.hiZDepthPyramid_,
                             effectPasses_.hiZReflection_,
                             effectPasses_.motionVectors_,
                             effectPasses_.upscaler_,
                             effectPasses_.upscalerGuide_,
                             effectPasses_.nativeUiOverlay_,
                             effectPasses_.sceneComposite_,
                             effectPasses_.smaa_,
                             effectPasses_.transientArena_,
                             effectPasses_.taa_};
    InvalidatePicaScreenResources(passes,
                                  [this](std::size_t index) { displayGraph_.RetireNativePicaEffectSurface(index); });
    effectPasses_.effectGraphFrameFlags_ = {};
    effectPasses_.interactiveGrass_.ResetTemporalState();
    Wexor::GrassSceneBridge::Instance().Clear();
    sceneState_.temporalHistories_.Reset();
    ClearPicaTemporalHistory();
    drawRecorder_.compositionSchedule_.Reset();
    // Live views sample the shadow storage of the targets destroyed below; every other entry is keyed by
    // content and found again.
    for (auto it = picaTextureCache_.textureCache_.begin(); it != picaTextureCache_.textureCache_.end();) {
        if (it->second.externalImage) {
            picaTextureCache_.ForgetReplacementResidency(it->second);
            DestroyTexture(it->second);
            it = picaTextureCache_.textureCache_.erase(it);
        } else {
            ++it;
        }
    }
    // Refuses while guest bytes still wait on a copy: what is reset so far stays reset.
    gpuCopies_.DestroyGpuTextureCopySurfaces(PicaPhysicalMemory());
    DestroyAllNativePicaRenderTargets();  // also forgets the display depth associations
    for (auto& [key, image] : displayGraph_.nativePicaDisplayImages_) {
        displayGraph_.DestroyNativePicaDisplayImage(image);
    }
    displayGraph_.nativePicaDisplayImages_.clear();
    displayGraph_.DestroyNativePicaSceneBeforeUiImages();
    displayGraph_.transfersWithoutTarget_.clear();
    // A restore finds no stale presentation; the persistent scanout stays, so the window keeps its picture.
    displayGraph_.ForgetNativePicaLastPresentation();
    nativePicaTargets_.ExpirePendingNativePicaMemoryFills();
    nativePicaTargets_.memoryFillSmokeQueued_ = false;
    frameSettings_.readyCompletions_.clear();
    for (FrameResources& resources : commonResources_.frameResources_) {
        resources.queuedCompletions.clear();
    }
    nativePicaTargets_.nativePicaRenderPassOpen_ = false;
    nativePicaTargets_.activeNativePicaTarget_ = nullptr;
    displayGraph_.scanoutPresented_ = false;
    displayGraph_.nativeScanoutPresented_ = false;
}

bool GfxRenderingAPIVulkan::ResetTitleState(std::string* error) {
    // A new title run starts without the old run's grass, camera, scene views or visual time.
    try {
        Wexor::GrassSceneBridge::Instance().Clear();
        Wexor::GrassInteractionBridge::Instance().Reset();
        Wexor::VisualClock::Instance().Reset();
        Wexor::SceneViewRuntime::Instance().Reset();
        sceneState_.mainSceneView_.Reset();
        sceneState_.casterSceneView_.Reset();
        sceneState_.scenePublication_.Reset();
    } catch (const std::exception& failure) {
        StoreError(error, failure.what());
        return false;
    }
    return true;
}

}  // namespace Frelk
