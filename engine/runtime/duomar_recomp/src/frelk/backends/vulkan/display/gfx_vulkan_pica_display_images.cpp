// Display images of the native PICA path: the display-sized RGBA8 images display transfers copy into and
// the scene snapshots kept from before the UI was drawn. The display graph part keeps, makes and releases
// them (display/NativePicaDisplayGraph.h): through the NRI display image owner, or with their own memory
// through the backend's device image path (the part's host), so the images share it.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

namespace {

constexpr VkFormat kDisplayImageFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr const char* kDisplayImageLabel = "native PICA display transfer";

}  // namespace

NativePicaDisplayImage& NativePicaDisplayGraph::GetOrCreateNativePicaDisplayImage(NativePicaDisplayImageMap& images,
                                                                                  const NativePicaDisplayImageKey& key,
                                                                                  VkExtent2D extent, bool frameActive,
                                                                                  std::uint32_t slot) {
    if (const auto found = images.find(key); found != images.end()) {
        if (found->second.extent.width == extent.width && found->second.extent.height == extent.height) {
            return found->second;
        }
        ReplaceNativePicaDisplayImage(images, key, frameActive, slot);
    }

    NativePicaDisplayImage created;
    created.extent = extent;
    Wexor::NriPicaTextureImage owned;
    if (displayImageOwner_.Create(extent.width, extent.height, kDisplayImageFormat, 1, owned, true)) {
        created.image.image = owned.image;
        created.image.view = owned.view;
        created.nriOwned = true;
        passes_->diagnostics.RecordNriPicaDisplayImage(true);
    } else {
        const VkImageCreateInfo info = Image2DCreateInfo(
            kDisplayImageFormat, extent, 1,
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
        created.image.image = passes_->host.CreateDeviceImage(info, &created.image.memory, kDisplayImageLabel);
        try {
            created.image.view = passes_->host.CreateImageView(created.image.image, kDisplayImageFormat,
                                                               VK_IMAGE_ASPECT_COLOR_BIT, 1, kDisplayImageLabel);
        } catch (...) {
            DestroyNativePicaDisplayImage(created);
            throw;
        }
        passes_->diagnostics.RecordNriPicaDisplayImage(false);
    }
    return images.emplace(key, created).first->second;
}

}  // namespace Frelk
