// Releasing the native PICA display images: the image leaves every tracker that knows it first, so no
// later barrier or binding names a destroyed handle, then its handles go to whoever made them.
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/ResourceState.h"

namespace Frelk {

namespace {

// The state tracker knows images by a 64-bit number, so Forget must be given the same conversion
// of the handle.
std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace

static_assert(sizeof(NativePicaDisplayImage) == 64, "display image records stay 64 bytes");

// Takes the old image out of the map so that a new one can be stored under the key. It makes no
// replacement itself, and an unknown key is no error.
void NativePicaDisplayGraph::ReplaceNativePicaDisplayImage(NativePicaDisplayImageMap& images,
                                                           const NativePicaDisplayImageKey& key, bool frameActive,
                                                           std::uint32_t slot) {
    const auto found = images.find(key);
    if (found == images.end()) {
        return;
    }
    // Commands already recorded in an active frame may still name the image, so it is parked in
    // the slot's list instead of being destroyed. The mask picks one of two lists: slot 2 uses
    // list 0.
    if (frameActive) {
        retiredDisplayImages_[slot & 1u].push_back(found->second);
    } else {
        DestroyNativePicaDisplayImage(found->second);
    }
    images.erase(found);
}

void NativePicaDisplayGraph::DestroyNativePicaDisplayImage(NativePicaDisplayImage& image) {
    NativePicaTargetImage& handles = image.image;
    if (handles.image != VK_NULL_HANDLE) {
        displayCopies_.DropTexture(handles.image);
        resourceStates_.Forget(Id(handles.image));
    }
    // The owner is given the image alone and deals with its other handles. Otherwise the interop's
    // wrapper is dropped first, then the view, the image and its memory are released, each before
    // what it depends on.
    if (image.nriOwned) {
        displayImageOwner_.Destroy(handles.image);
    } else {
        if (handles.image != VK_NULL_HANDLE) {
            interop_.ForgetTexture(handles.image);
        }
        if (handles.view != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(handles.view);
        }
        if (handles.image != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(handles.image);
        }
        if (handles.memory != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(handles.memory);
        }
    }
    // The cleared record has null handles and no owner flag, so destroying it again does nothing.
    image = NativePicaDisplayImage{};
}

// Meant for when the slot comes round again and its earlier commands no longer need these images.
void NativePicaDisplayGraph::ReleaseRetiredNativePicaDisplayImages(std::uint32_t slot) {
    std::vector<NativePicaDisplayImage>& retired = retiredDisplayImages_[slot & 1u];
    for (NativePicaDisplayImage& image : retired) {
        DestroyNativePicaDisplayImage(image);
    }
    retired.clear();
}

void NativePicaDisplayGraph::DestroyNativePicaSceneBeforeUiImages() {
    for (NativePicaDisplayImageMap* images : {&sceneBeforeUiSnapshots_, &sceneBeforeUiDisplayImages_}) {
        for (auto& [key, image] : *images) {
            DestroyNativePicaDisplayImage(image);
        }
        images->clear();
    }
}

void NativePicaDisplayGraph::DestroyNativePicaDisplayImages() {
    DestroyNativePicaSceneBeforeUiImages();
    for (auto& [key, image] : nativePicaDisplayImages_) {
        DestroyNativePicaDisplayImage(image);
    }
    nativePicaDisplayImages_.clear();
    // Both slots are emptied, as images retired in either one are not in the maps any more.
    ReleaseRetiredNativePicaDisplayImages(0);
    ReleaseRetiredNativePicaDisplayImages(1);
}

void NativePicaDisplayGraph::RetireNativePicaEffectSurface(std::size_t index) {
    NativePicaEffectSurfacePublication& surface = effectSurfaces_[index];
    // Clearing the flag afterwards keeps a second call from retiring the same key again.
    if (surface.published && surface.key) {
        sceneSurfaces_.Retire(*surface.key);
    }
    surface.published = false;
}

}  // namespace Frelk
