// Display images of the native PICA path: the display-sized RGBA8 images display transfers copy into and
// the scene snapshots kept from before the UI was drawn. The display graph part keeps and releases them
// (display/NativePicaDisplayGraph.h); the backend makes them, through the NRI display image owner or with
// its own memory, so the images share the backend's device image path.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

namespace {

constexpr VkFormat kDisplayImageFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr const char* kDisplayImageLabel = "native PICA display transfer";

}  // namespace

GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    std::uint64_t key, std::uint32_t key2, std::uint32_t width, std::uint32_t height) {
    return GetOrCreateNativePicaDisplayImage(displayGraph_.nativePicaDisplayImages_, key, key2, width, height);
}

GfxRenderingAPIVulkan::NativePicaDisplayImage& GfxRenderingAPIVulkan::GetOrCreateNativePicaDisplayImage(
    NativePicaDisplayImageMap& images, std::uint64_t key, std::uint32_t key2, std::uint32_t width,
    std::uint32_t height) {
    const NativePicaDisplayImageKey mapKey{key, key2};
    if (const auto found = images.find(mapKey); found != images.end()) {
        if (found->second.extent.width == width && found->second.extent.height == height) {
            return found->second;
        }
        displayGraph_.ReplaceNativePicaDisplayImage(images, mapKey, frameState_.frameActive, frameState_.frameSlot);
    }

    NativePicaDisplayImage created;
    created.extent = {width, height};
    Wexor::NriPicaTextureImage owned;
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
        try {
            created.image.view = CreateImageView(created.image.image, kDisplayImageFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                                                 kDisplayImageLabel);
        } catch (...) {
            DestroyNativePicaDisplayImage(created);
            throw;
        }
        diagnostics_.RecordNriPicaDisplayImage(false);
    }
    return images.emplace(mapKey, created).first->second;
}

void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImage(NativePicaDisplayImage& image) {
    displayGraph_.DestroyNativePicaDisplayImage(image);
}

void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaDisplayImages(std::uint32_t frame) {
    displayGraph_.ReleaseRetiredNativePicaDisplayImages(frame);
}

void GfxRenderingAPIVulkan::DestroyNativePicaSceneBeforeUiImages() {
    displayGraph_.DestroyNativePicaSceneBeforeUiImages();
}

void GfxRenderingAPIVulkan::DestroyNativePicaDisplayImages() {
    displayGraph_.DestroyNativePicaDisplayImages();
}

}  // namespace Frelk
