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
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"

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

bool GfxRenderingAPIVulkan::PicaSceneSteps::AtIdleFrameBoundary() const {
    return backend_.device_ != VK_NULL_HANDLE && !backend_.frameState_.frameActive &&
           !backend_.frameState_.presentPending;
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
        picaSceneSteps_->ResetNativePicaState();
    } catch (const std::exception& failure) {
        StoreError(error, std::string("native PICA state reset failed: ") + failure.what());
        return false;
    }
    return true;
}

void GfxRenderingAPIVulkan::PicaSceneSteps::ResetNativePicaState() {
    if (backend_.device_ == VK_NULL_HANDLE) {
        throw std::logic_error("the Vulkan device is not initialized");
    }
    backend_.EndNativePicaRenderPass();
    // A queued present may still show a display image; the device wait alone does not cover the worker.
    backend_.WaitForAllPresents();
    CheckNativeVk(vkDeviceWaitIdle(backend_.device_), "vkDeviceWaitIdle(native PICA state reset)");
    backend_.effectPasses_.brixelizerScene_.Reset();
    backend_.DestroyNativePicaGeometryResources();
    backend_.ForgetNativePicaEffectNriTextures();
    ResetEffectPasses passes{backend_.effectPasses_.gtao_,
                             backend_.effectPasses_.cacao_,
                             backend_.effectPasses_.mxao_,
                             backend_.effectPasses_.sssr_,
                             backend_.effectPasses_.brixelizerGi_,
                             backend_.effectPasses_.screenSpaceGi_,
                             backend_.effectPasses_.reflectionMaterialResolve_,
                             backend_.effectPasses_.reflectionIbl_,
                             backend_.effectPasses_.linearSceneColor_,
                             backend_.effectPasses_.hiZDepthPyramid_,
                             backend_.effectPasses_.hiZReflection_,
                             backend_.effectPasses_.motionVectors_,
                             backend_.effectPasses_.upscaler_,
                             backend_.effectPasses_.upscalerGuide_,
                             backend_.effectPasses_.nativeUiOverlay_,
                             backend_.effectPasses_.sceneComposite_,
                             backend_.effectPasses_.smaa_,
                             backend_.effectPasses_.transientArena_,
                             backend_.effectPasses_.taa_};
    InvalidatePicaScreenResources(
        passes, [this](std::size_t index) { backend_.displayGraph_.RetireNativePicaEffectSurface(index); });
    backend_.effectPasses_.effectGraphFrameFlags_ = {};
    backend_.effectPasses_.interactiveGrass_.ResetTemporalState();
    Wexor::GrassSceneBridge::Instance().Clear();
    backend_.sceneState_.temporalHistories_.Reset();
    ClearPicaTemporalHistory();
    backend_.drawRecorder_.compositionSchedule_.Reset();
    // Live views sample the shadow storage of the targets destroyed below; every other entry is keyed by
    // content and found again.
    for (auto it = backend_.picaTextureCache_.textureCache_.begin();
         it != backend_.picaTextureCache_.textureCache_.end();) {
        if (it->second.externalImage) {
            backend_.picaTextureCache_.ForgetReplacementResidency(it->second);
            backend_.DestroyTexture(it->second);
            it = backend_.picaTextureCache_.textureCache_.erase(it);
        } else {
            ++it;
        }
    }
    // Refuses while guest bytes still wait on a copy: what is reset so far stays reset.
    backend_.gpuCopies_.DestroyGpuTextureCopySurfaces(backend_.PicaPhysicalMemory());
    DestroyAllNativePicaRenderTargets();  // also forgets the display depth associations
    for (auto& [key, image] : backend_.displayGraph_.nativePicaDisplayImages_) {
        backend_.displayGraph_.DestroyNativePicaDisplayImage(image);
    }
    backend_.displayGraph_.nativePicaDisplayImages_.clear();
    backend_.displayGraph_.DestroyNativePicaSceneBeforeUiImages();
    backend_.displayGraph_.transfersWithoutTarget_.clear();
    // A restore finds no stale presentation; the persistent scanout stays, so the window keeps its picture.
    backend_.displayGraph_.ForgetNativePicaLastPresentation();
    backend_.nativePicaTargets_.ExpirePendingNativePicaMemoryFills();
    backend_.nativePicaTargets_.memoryFillSmokeQueued_ = false;
    backend_.frameSettings_.readyCompletions_.clear();
    for (FrameResources& resources : backend_.commonResources_.frameResources_) {
        resources.queuedCompletions.clear();
    }
    backend_.nativePicaTargets_.nativePicaRenderPassOpen_ = false;
    backend_.nativePicaTargets_.activeNativePicaTarget_ = nullptr;
    backend_.displayGraph_.scanoutPresented_ = false;
    backend_.displayGraph_.nativeScanoutPresented_ = false;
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
