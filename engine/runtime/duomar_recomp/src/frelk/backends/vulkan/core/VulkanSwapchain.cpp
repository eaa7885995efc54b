// The presentable images and what each carries: the swapchain or the no-present targets, their views and
// render-finished semaphores, the depth images, the framebuffers and the image fences.
#include "frelk/backends/vulkan/core/VulkanSwapchain.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>

#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/device/PicaDepthFormat.h"

namespace Frelk {
namespace {

// The number of images that stand in for the swapchain's when nothing is presented.
constexpr std::size_t kNoPresentTargets = 2;

// Opaque is used when the surface supports it, and also when it reports no mode at all, since the
// bit trick below would then give 0, which is not a valid mode.
VkCompositeAlphaFlagBitsKHR ChooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    if ((supported & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0 || supported == 0) {
        return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    }
    // For 0xA (1010) the negation ends in 0110, so the result is 0x2.
    return static_cast<VkCompositeAlphaFlagBitsKHR>(supported & (~supported + 1));  // the lowest bit
}

VkSemaphore CreateImageSemaphore(VkDevice device, const char* what) {
    VkSemaphoreCreateInfo info = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    CheckVk(vkCreateSemaphore(device, &info, nullptr, &semaphore), what);
    return semaphore;
}

// Destroys every live handle at once and empties the list.
template <class Handle>
void DestroyEach(const VulkanReleaseQueue& releaseQueue, std::vector<Handle>& handles) {
    // Null entries are skipped: lists are filled with null before their objects are made, so some
    // entries may never have received a handle.
    for (const Handle handle : handles) {
        if (handle != VK_NULL_HANDLE) {
            releaseQueue.Destroy(handle);
        }
    }
    handles.clear();
}

}  // namespace

// Reads what the surface supports now. Each list is read with two calls, one for the count and one
// for the entries, and an empty list skips the second call.
VulkanSwapchainSupport QueryVulkanSwapchainSupport(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface) {
    VulkanSwapchainSupport support;
    CheckVk(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &support.capabilities),
            "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    std::uint32_t count = 0;
    CheckVk(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr),
            "vkGetPhysicalDeviceSurfaceFormatsKHR(count)");
    if (count != 0) {
        support.formats.resize(count);
        CheckVk(vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, support.formats.data()),
                "vkGetPhysicalDeviceSurfaceFormatsKHR");
        // The second call writes back how many entries it filled, so the list is cut to that
        // number and has no blank entries at its end.
        support.formats.resize(count);
    }
    count = 0;
    CheckVk(vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, nullptr),
            "vkGetPhysicalDeviceSurfacePresentModesKHR(count)");
    if (count != 0) {
        support.presentModes.resize(count);
        CheckVk(vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, support.presentModes.data()),
                "vkGetPhysicalDeviceSurfacePresentModesKHR");
        support.presentModes.resize(count);
    }
    return support;
}

// Only queries and decides; nothing is created. The capabilities travel with the choice, so
// CreateSwapchain and CreateFramebuffers work from the same answer of the driver.
VulkanSwapchainChoice VulkanSwapchain::Choose(VkSurfaceKHR surface, VkExtent2D window, bool vsync) const {
    VulkanSwapchainChoice choice;
    choice.support = QueryVulkanSwapchainSupport(device_.physicalDevice, surface);
    choice.format = VulkanRules::ChooseSurfaceFormat(choice.support.formats);
    choice.presentMode = VulkanRules::ChoosePresentMode(choice.support.presentModes, vsync);
    choice.extent = VulkanRules::ChooseExtent(choice.support.capabilities, window.width, window.height);
    return choice;
}

// Compares the surface as it is now with what the current images were built for. extent_ is set
// when the images are made, but surfaceFormat_ and surfaceCapabilities_ only in
// CreateFramebuffers, so the comparison holds once that has run. The present mode is not compared,
// so a change of vsync alone does not show here.
bool VulkanSwapchain::SurfaceChanged(VkSurfaceKHR surface, VkExtent2D window) const {
    const VulkanSwapchainSupport support = QueryVulkanSwapchainSupport(device_.physicalDevice, surface);
    // The window size passes through the same rule as in Choose, so the comparison is with the
    // extent a new swapchain would get, not with the raw window size.
    const VkExtent2D extent = VulkanRules::ChooseExtent(support.capabilities, window.width, window.height);
    const VkSurfaceFormatKHR format = VulkanRules::ChooseSurfaceFormat(support.formats);
    const VkSurfaceCapabilitiesKHR& now = support.capabilities;
    return extent.width != extent_.width || extent.height != extent_.height || format.format != surfaceFormat_.format ||
           format.colorSpace != surfaceFormat_.colorSpace ||
           now.currentTransform != surfaceCapabilities_.currentTransform ||
           now.supportedTransforms != surfaceCapabilities_.supportedTransforms ||
           now.minImageCount != surfaceCapabilities_.minImageCount ||
           now.maxImageCount != surfaceCapabilities_.maxImageCount;
}

// Both branches set images_, imageViews_, format_ and extent_, so the depth images and
// framebuffers are built the same way afterwards.
void VulkanSwapchain::CreateImages(VkSurfaceKHR surface, const VulkanSwapchainChoice& choice, bool noPresent) {
    noPresent_ = noPresent;
    if (noPresent) {
        CreateNoPresentImages(choice.format.format, choice.extent);
    } else {
        CreateSwapchain(surface, choice);
    }
}

void VulkanSwapchain::CreateSwapchain(VkSurfaceKHR surface, const VulkanSwapchainChoice& choice) {
    const VkSurfaceCapabilitiesKHR& capabilities = choice.support.capabilities;
    const VkExtent2D extent = choice.extent;
    // Identity is preferred, which leaves any rotation to the presentation engine; otherwise the
    // surface's current transform is used, meaning that the images are taken as already rotated.
    const VkSurfaceTransformFlagBitsKHR preTransform =
        (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
            : capabilities.currentTransform;
    // Has to live until vkCreateSwapchainKHR returns, because info keeps a pointer to it.
    const std::array<std::uint32_t, 2> families = {device_.graphicsQueueFamily, device_.presentQueueFamily};
    VkSwapchainCreateInfoKHR info = VkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = surface;
    info.minImageCount = VulkanRules::ChooseImageCount(capabilities);
    info.imageFormat = choice.format.format;
    info.imageColorSpace = choice.format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Concurrent sharing lets both families use the images without ownership transfers. Vulkan
    // wants distinct family indices for it, so equal families take the exclusive mode.
    if (device_.graphicsQueueFamily != device_.presentQueueFamily) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = static_cast<std::uint32_t>(families.size());
        info.pQueueFamilyIndices = families.data();
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = preTransform;
    info.compositeAlpha = ChooseCompositeAlpha(capabilities.supportedCompositeAlpha);
    info.presentMode = choice.presentMode;
    // The driver may discard pixels hidden by other windows, so the contents of a presented image
    // cannot be relied on there.
    info.clipped = VK_TRUE;
    // No earlier swapchain is handed over, so one made for this surface must be gone first;
    // Destroy takes care of that.
    info.oldSwapchain = VK_NULL_HANDLE;
    spdlog::info("Vulkan surface: {}x{}, transform {}, preTransform {}", extent.width, extent.height,
                 static_cast<unsigned>(capabilities.currentTransform), static_cast<unsigned>(preTransform));
    const VkDevice device = device_.device;
    CheckVk(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain_), "vkCreateSwapchainKHR");

    std::uint32_t count = 0;
    CheckVk(vkGetSwapchainImagesKHR(device, swapchain_, &count, nullptr), "vkGetSwapchainImagesKHR(count)");
    // The driver may create more images than minImageCount asked for, so every list is sized by
    // the count it reports.
    images_.resize(count);
    CheckVk(vkGetSwapchainImagesKHR(device, swapchain_, &count, images_.data()), "vkGetSwapchainImagesKHR");
    images_.resize(count);
    // One semaphore belongs to each image and not to each frame slot: a present may still be
    // waiting on it until that image is acquired again, which a slot's fence does not show.
    renderFinishedSemaphores_.assign(count, VK_NULL_HANDLE);
    for (VkSemaphore& semaphore : renderFinishedSemaphores_) {
        semaphore = CreateImageSemaphore(device, "vkCreateSemaphore(render finished image)");
    }
    format_ = choice.format.format;
    extent_ = extent;
    imageViews_.assign(count, VK_NULL_HANDLE);
    for (std::uint32_t image = 0; image < count; ++image) {
        imageViews_[image] =
            deviceImages_.CreateImageView(images_[image], format_, VK_IMAGE_ASPECT_COLOR_BIT, 1, "swapchain");
    }
}

// Creates images with memory of their own in place of a swapchain. A filled noPresentMemory_ is
// how Destroy later knows that images_ must be destroyed one by one.
void VulkanSwapchain::CreateNoPresentImages(VkFormat format, VkExtent2D extent) {
    images_.assign(kNoPresentTargets, VK_NULL_HANDLE);
    imageViews_.assign(kNoPresentTargets, VK_NULL_HANDLE);
    noPresentMemory_.assign(kNoPresentTargets, VK_NULL_HANDLE);
    // These stay null, as no present waits on them; DestroyEach passes over them.
    renderFinishedSemaphores_.assign(kNoPresentTargets, VK_NULL_HANDLE);
    for (std::size_t target = 0; target < kNoPresentTargets; ++target) {
        const VkImageCreateInfo info =
            Image2DCreateInfo(format, extent, 1,
                              VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        images_[target] = deviceImages_.CreateDeviceImage(info, &noPresentMemory_[target], "no-present target");
        imageViews_[target] =
            deviceImages_.CreateImageView(images_[target], format, VK_IMAGE_ASPECT_COLOR_BIT, 1, "no-present target");
    }
    format_ = format;
    extent_ = extent;
}

// Needs images_ and extent_, so CreateImages has to run first. Each presentable image gets a depth
// image of its own.
void VulkanSwapchain::CreateDepthImages() {
    depthFormat_ = Wexor::FindPicaDepthFormat(device_.physicalDevice);
    std::fprintf(stderr, "KESTROWE_VULKAN_DEPTH_FORMAT format=%u\n", static_cast<unsigned>(depthFormat_));
    const std::size_t count = images_.size();
    depthImages_.assign(count, VK_NULL_HANDLE);
    depthMemory_.assign(count, VK_NULL_HANDLE);
    depthImageViews_.assign(count, VK_NULL_HANDLE);
    // The view must name just the aspects its format has: VK_FORMAT_D24_UNORM_S8_UINT gets depth
    // and stencil, while VK_FORMAT_D32_SFLOAT gets depth alone.
    const bool stencil = depthFormat_ == VK_FORMAT_D24_UNORM_S8_UINT || depthFormat_ == VK_FORMAT_D32_SFLOAT_S8_UINT;
    const VkImageAspectFlags aspect =
        stencil ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
    for (std::size_t image = 0; image < count; ++image) {
        const VkImageCreateInfo info =
            Image2DCreateInfo(depthFormat_, extent_, 1, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        depthImages_[image] = deviceImages_.CreateDeviceImage(info, &depthMemory_[image], "depth");
        depthImageViews_[image] = deviceImages_.CreateImageView(depthImages_[image], depthFormat_, aspect, 1, "depth");
    }
}

// Runs after CreateDepthImages, because it reads one depth view for each color view.
void VulkanSwapchain::CreateFramebuffers(VkRenderPass renderPass, const VulkanSwapchainChoice& choice) {
    framebuffers_.assign(imageViews_.size(), VK_NULL_HANDLE);
    for (std::size_t image = 0; image < imageViews_.size(); ++image) {
        // The order is fixed by the render pass: attachment 0 is the color view and attachment 1
        // the depth view.
        const std::array<VkImageView, 2> views = {imageViews_[image], depthImageViews_[image]};
        VkFramebufferCreateInfo info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        info.renderPass = renderPass;
        info.attachmentCount = static_cast<std::uint32_t>(views.size());
        info.pAttachments = views.data();
        info.width = extent_.width;
        info.height = extent_.height;
        info.layers = 1;
        CheckVk(vkCreateFramebuffer(device_.device, &info, nullptr, &framebuffers_[image]), "vkCreateFramebuffer");
    }
    // No image has been used by a frame yet, so none has a fence to wait for.
    imagesInFlight_.assign(images_.size(), VK_NULL_HANDLE);
    // Kept as the state that SurfaceChanged compares with.
    surfaceCapabilities_ = choice.support.capabilities;
    surfaceFormat_ = choice.format;
}

// Comes before Destroy, because the framebuffers refer to the image views destroyed there. When
// nriOwnsPresentation is set, the semaphores are left alone and only the list is emptied.
void VulkanSwapchain::DestroyFramebuffers(bool nriOwnsPresentation) {
    DestroyEach(releaseQueue_, framebuffers_);
    if (!nriOwnsPresentation) {
        DestroyEach(releaseQueue_, renderFinishedSemaphores_);
    }
    renderFinishedSemaphores_.clear();
}

// Views go before their images and images before their memory, so nothing is destroyed while
// another object still refers to it.
void VulkanSwapchain::Destroy(bool nriOwnsPresentation) {
    DestroyEach(releaseQueue_, depthImageViews_);
    DestroyEach(releaseQueue_, depthImages_);
    DestroyEach(releaseQueue_, depthMemory_);
    if (!nriOwnsPresentation) {
        DestroyEach(releaseQueue_, imageViews_);
    }
    imageViews_.clear();
    // Only the no-present path fills this list. Clearing it here also keeps the images of a
    // swapchain created later from being destroyed one by one.
    if (!noPresentMemory_.empty()) {
        DestroyEach(releaseQueue_, images_);
        DestroyEach(releaseQueue_, noPresentMemory_);
    }
    images_.clear();  // a swapchain's own images go with it
    if (swapchain_ != VK_NULL_HANDLE) {
        releaseQueue_.Destroy(swapchain_);
        swapchain_ = VK_NULL_HANDLE;
    }
    imagesInFlight_.clear();
}

// Resets plain values and destroys nothing, so Destroy has to come first: once swapchain_ is null,
// the handle can no longer be released.
void VulkanSwapchain::Forget() {
    swapchain_ = VK_NULL_HANDLE;
    noPresent_ = false;
    extent_ = {};
    format_ = VK_FORMAT_UNDEFINED;
    depthFormat_ = VK_FORMAT_UNDEFINED;
}

// Clears every entry that holds the fence, since more than one image can refer to the same one.
// Other entries keep theirs.
void VulkanSwapchain::ForgetImageFence(VkFence fence) {
    for (VkFence& inFlight : imagesInFlight_) {
        if (inFlight == fence) {
            inFlight = VK_NULL_HANDLE;
        }
    }
}

}  // namespace Frelk
