// Display images of the native PICA path: the display-sized RGBA8 images display transfers copy into and
// the scene snapshots kept from before the UI was drawn. A frame being recorded may still read an image
// that is replaced, so a replacement goes to the retire list of the recorded frame's slot and is destroyed
// when that slot starts again, after its fence; everything else destroys at once, the caller having made
// sure the GPU no longer uses the image.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

namespace {

constexpr VkFormat kDisplayImageFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr const char* kDisplayImageLabel = "native PICA display transfer";

// Turns the handle into the 64-bit identity under which resourceStates_ tracks the image.
std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace

GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    std::uint64_t key, std::uint32_t key2, std::uint32_t width, std::uint32_t height) {
    return GetOrCreateNativePicaDisplayImage(nativePicaDisplayImages_, key, key2, width, height);
}

// The size is not part of the key: asking for a known key at another size replaces its image. An
// entry of 400x240 asked for at 800x480 is retired or destroyed, and a new one takes its place.
// The returned reference points into the map, so a later call with the same key and another size
// ends its life.
GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    NativePicaDisplayImageMap& images, std::uint64_t key, std::uint32_t key2, std::uint32_t width,
    std::uint32_t height) {
    const NativePicaDisplayImageKey mapKey{key, key2};
    if (const auto found = images.find(mapKey); found != images.end()) {
        if (found->second.extent.width == width && found->second.extent.height == height) {
            return found->second;
        }
        if (frameState_.frameActive) {
            // The record is copied into the list before the erase below, so the handles live on
            // there. Erasing a map entry destroys no Vulkan object by itself.
            retiredDisplayImages_[frameState_.frameSlot & 1u].push_back(found->second);
        } else {
            DestroyNativePicaDisplayImage(found->second);
        }
        images.erase(found);
    }

    NativePicaDisplayImage created;
    created.extent = {width, height};
    Wexor::NriPicaTextureImage owned;
    // displayImages_ gets the first try. If it refuses, the image, memory and view are created
    // directly; nriOwned records which way was taken, since the two are released differently.
    if (displayImages_.Create(width, height, kDisplayImageFormat, 1, owned, true)) {
        created.image.image = owned.image;
        created.image.view = owned.view;
        created.nriOwned = true;
        diagnostics_.RecordNriPicaDisplayImage(true);
    } else {
        const VkImageCreateInfo info = Image2DCreateInfo(
            kDisplayImageFormat, {width, height}, 1,
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
        created.image.image = CreateDeviceImage(info, &created.image.memory, kDisplayImageLabel);
        // The image and its memory are not in the map yet, so nobody else would release them if
        // the view fails. The destroy call skips the null view and gives back the rest.
        try {
            created.image.view = CreateImageView(created.image.image, kDisplayImageFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                                                 kDisplayImageLabel);
        } catch (...) {
            DestroyNativePicaDisplayImage(created);
            throw;
        }
        diagnostics_.RecordNriPicaDisplayImage(false);
    }
    // Inserted only when complete, so a failed creation leaves no half-built entry behind; the
    // next request simply tries again.
    return images.emplace(mapKey, created).first->second;
}

// Takes the image out of the copy and state tracking before the handle is given up, since Vulkan
// may hand out the same handle value for a later image, which would then inherit stale state.
void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImage(NativePicaDisplayImage& image) {
    NativePicaTargetImage& handles = image.image;
    if (handles.image != VK_NULL_HANDLE) {
        displayCopies_.DropTexture(handles.image);
        resourceStates_.Forget(Id(handles.image));
    }
    // The release has to follow the way the image was made: an image from displayImages_ goes back
    // there as a whole, while a directly created one gives its view, image and memory to the
    // release queue one by one, in that order.
    if (image.nriOwned) {
        displayImages_.Destroy(handles.image);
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
    // The reset leaves null handles, so a record destroyed twice does not release its objects
    // again.
    image = NativePicaDisplayImage{};
}

// The lowest bit picks one of two lists, the same way the retiring code does, so slots 0 and 1
// each empty only their own.
void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaDisplayImages(std::uint32_t frame) {
    std::vector<NativePicaDisplayImage>& retired = retiredDisplayImages_[frame & 1u];
    for (NativePicaDisplayImage& image : retired) {
        DestroyNativePicaDisplayImage(image);
    }
    retired.clear();
}

// Covers both the snapshots and the display images made from before the UI. Destroying only resets
// the records, so each map is cleared afterwards.
void GfxRenderingAPIVulkan::DestroyNativePicaSceneBeforeUiImages() {
    for (NativePicaDisplayImageMap* images : {&sceneBeforeUiSnapshots_, &sceneBeforeUiDisplayImages_}) {
        for (auto& [key, image] : *images) {
            DestroyNativePicaDisplayImage(image);
        }
        images->clear();
    }
}

// Full teardown. Both retire lists are emptied too, whatever the current slot, so images replaced
// shortly before do not outlive it.
void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImages() {
    DestroyNativePicaSceneBeforeUiImages();
    for (auto& [key, image] : nativePicaDisplayImages_) {
        DestroyNativePicaDisplayImage(image);
    }
    nativePicaDisplayImages_.clear();
    ReleaseRetiredNativePicaDisplayImages(0);
    ReleaseRetiredNativePicaDisplayImages(1);
}

}  // namespace Frelk
