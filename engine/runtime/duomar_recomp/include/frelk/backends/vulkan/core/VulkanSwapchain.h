#pragma once
// The images frames are drawn into and presented from, and what each of them carries: the Vulkan swapchain
// on the window's surface (with a render-finished semaphore per image), or in no-present benchmark mode two
// off-screen colour images of the same format and extent that are never presented; per image a depth image
// of the device's depth format, a framebuffer of the legacy render pass and the fence of the frame that last
// drew into it. The surface's format, transform and image counts at creation are kept, so a suboptimal
// present can tell whether the surface really changed.
//
// The backend decides when the swapchain is made and destroyed and keeps the render passes the framebuffers
// are made for: it asks for the choice over the surface's offer (Choose), makes the images (CreateImages),
// then the depth images, its render passes over Format() and DepthFormat(), and the framebuffers. The
// teardown goes in two steps around the render passes: DestroyFramebuffers first, Destroy once the passes
// and whatever else wraps the images are gone. Every handle goes at once through the release queue (the
// device is idle when the swapchain is destroyed); the format, extent, depth format and mode stay readable
// until Forget. Render thread only; a failed Vulkan call throws std::runtime_error naming it.
#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk {

class NativePicaDeviceImages;
class VulkanReleaseQueue;

// What the surface offers on a physical device.
struct VulkanSwapchainSupport {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
};

// The surface's offer and what is taken of it for a window of a given size.
struct VulkanSwapchainChoice {
    VulkanSwapchainSupport support;
    VkSurfaceFormatKHR format{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent{};  // zero for a minimised window: nothing can be made until it has a size
};

// The device the swapchain is made on and the queue families that use its images.
struct VulkanSwapchainDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t graphicsQueueFamily = 0;
    std::uint32_t presentQueueFamily = 0;
};

// The capabilities, formats and present modes of the surface on the physical device.
VulkanSwapchainSupport QueryVulkanSwapchainSupport(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);

class VulkanSwapchain {
public:
    // The queue the handles are destroyed through and the maker of images with their own memory; both
    // outlive the part.
    VulkanSwapchain(VulkanReleaseQueue& releaseQueue, NativePicaDeviceImages& deviceImages)
        : releaseQueue_(releaseQueue), deviceImages_(deviceImages) {}
    VulkanSwapchain(const VulkanSwapchain&) = delete;
    VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;

    // Needed before anything is made; Detach once everything made on the device is destroyed.
    void Attach(const VulkanSwapchainDevice& device) { device_ = device; }
    void Detach() { device_ = {}; }

    // The surface's offer now and the format, present mode (FIFO with vsync) and extent for the window.
    VulkanSwapchainChoice Choose(VkSurfaceKHR surface, VkExtent2D window, bool vsync) const;
    // Whether the choice for the window now differs from the images' in extent or format, or the surface's
    // transforms or image counts changed since they were made.
    bool SurfaceChanged(VkSurfaceKHR surface, VkExtent2D window) const;

    // The presentable images and their views: a swapchain on the surface with a render-finished semaphore
    // per image (logging the surface), or two off-screen images in no-present mode, whose semaphores stay
    // null.
    void CreateImages(VkSurfaceKHR surface, const VulkanSwapchainChoice& choice, bool noPresent);
    // The device's depth format (reported on stderr) and a depth image per presentable image.
    void CreateDepthImages();
    // A framebuffer of the render pass per image over its colour and depth views, no image fence yet, and
    // the surface's state of the choice kept for SurfaceChanged.
    void CreateFramebuffers(VkRenderPass renderPass, const VulkanSwapchainChoice& choice);

    // The framebuffers, and the render-finished semaphores unless NRI owns the presentation; before the
    // render pass they were made for goes.
    void DestroyFramebuffers(bool nriOwnsPresentation);
    // The depth images, the views (unless NRI owns them), the no-present images and the swapchain, and the
    // image fences. Again after a destruction does nothing.
    void Destroy(bool nriOwnsPresentation);
    // Forgets the handle, formats, extent and mode of a run whose device is gone.
    void Forget();

    VkSwapchainKHR Handle() const { return swapchain_; }
    VkFormat Format() const { return format_; }
    VkExtent2D Extent() const { return extent_; }
    VkFormat DepthFormat() const { return depthFormat_; }
    bool NoPresent() const { return noPresent_; }
    std::size_t ImageCount() const { return images_.size(); }
    std::span<const VkImage> Images() const { return images_; }
    VkImage Image(std::uint32_t index) const { return images_[index]; }
    VkImageView ImageView(std::uint32_t index) const { return imageViews_[index]; }
    // Whether the image and its view are there (a creation that threw may have left the view out).
    bool HasImageAndView(std::uint32_t index) const { return index < images_.size() && index < imageViews_.size(); }
    std::size_t FramebufferCount() const { return framebuffers_.size(); }
    VkFramebuffer Framebuffer(std::uint32_t index) const { return framebuffers_[index]; }
    // The semaphore the image's present waits for; null out of range and in no-present mode.
    VkSemaphore RenderFinished(std::uint32_t index) const {
        return index < renderFinishedSemaphores_.size() ? renderFinishedSemaphores_[index] : VK_NULL_HANDLE;
    }

    // The fence of the frame that last drew into the image (null for none), and the image's new one.
    VkFence ImageFence(std::uint32_t index) const { return imagesInFlight_[index]; }
    void SetImageFence(std::uint32_t index, VkFence fence) { imagesInFlight_[index] = fence; }
    // The images the fence's frame drew into have no frame in flight any more.
    void ForgetImageFence(VkFence fence);

private:
    friend struct VulkanBackendProbe;  // the tests' view of the images and their counts

    void CreateSwapchain(VkSurfaceKHR surface, const VulkanSwapchainChoice& choice);
    void CreateNoPresentImages(VkFormat format, VkExtent2D extent);

    VulkanReleaseQueue& releaseQueue_;
    NativePicaDeviceImages& deviceImages_;
    VulkanSwapchainDevice device_;

    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{};
    VkSurfaceCapabilitiesKHR surfaceCapabilities_{};
    VkSurfaceFormatKHR surfaceFormat_{};
    bool noPresent_ = false;
    std::vector<VkImage> images_;
    std::vector<VkImageView> imageViews_;
    std::vector<VkDeviceMemory> noPresentMemory_;  // the off-screen images' own memory; empty otherwise
    std::vector<VkSemaphore> renderFinishedSemaphores_;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    std::vector<VkImage> depthImages_;
    std::vector<VkDeviceMemory> depthMemory_;
    std::vector<VkImageView> depthImageViews_;
    std::vector<VkFramebuffer> framebuffers_;
    std::vector<VkFence> imagesInFlight_;
};

}  // namespace Frelk
