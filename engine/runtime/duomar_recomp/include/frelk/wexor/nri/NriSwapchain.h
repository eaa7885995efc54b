#pragma once
// Presentation through an NRI-owned swapchain. On this platform it never becomes active: Initialize always
// fails with a reason and the backend presents through its own Vulkan swapchain; the rest of the interface
// lets the swapchain and frame code ask Supported() or Active() and take the Vulkan path.
// Promises: Supported() and Active() stay false; Create fails with "NRI swapchain description is invalid";
// Acquire and Present answer 2 (failure) without touching the reason; the getters answer zero, empty or null.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace Frelk::Wexor {

class NriInteropContext;

struct NriSwapchainDesc {
    void* window = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t imageCount = 0;
    std::uint32_t framesInFlight = 0;
    bool vsync = false;
    bool allowTearing = false;
};

class NriSwapchain {
public:
    using Image = std::pair<VkImage, VkImageView>;

    NriSwapchain();
    ~NriSwapchain();
    NriSwapchain(const NriSwapchain&) = delete;
    NriSwapchain& operator=(const NriSwapchain&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Supported() const;
    bool Active() const;
    const std::string& UnavailableReason() const;

    bool Create(const NriSwapchainDesc& desc);
    void Destroy();
    // 0 success, 1 out of date, 2 failure.
    std::int32_t Acquire(std::uint32_t frameSlot, std::uint32_t& imageIndex);
    std::int32_t Present(std::uint32_t imageIndex);

    VkFormat Format() const;
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    std::span<const Image> Images() const;
    VkSemaphore AcquireSemaphore(std::uint32_t slot) const;
    VkSemaphore ReleaseSemaphore(std::uint32_t image) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
