/*
 * Provides the swapchain interface where no NRI swapchain can be made: Initialize and Create
 * always return false and leave a reason behind. The initialized flag therefore never becomes
 * true, Supported and Active stay false, and the image and semaphore lists stay empty.
 */
#include "frelk/wexor/nri/NriSwapchain.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI swapchain is not initialized";

}  // namespace

struct NriSwapchain::Impl {
    NriInteropContext* context = nullptr;
    std::vector<Image> images;
    std::vector<VkSemaphore> acquireSemaphores;
    std::vector<VkSemaphore> releaseSemaphores;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t acquiredImage = -1;
    bool initialized = false;
    std::string reason = kNotInitialized;
};

NriSwapchain::NriSwapchain() : impl_(std::make_unique<Impl>()) {}

NriSwapchain::~NriSwapchain() {
    Shutdown();
}

bool NriSwapchain::Initialize(NriInteropContext&) {
    Shutdown();
    // The variable changes only the message, as both cases end in failure. The reason is written
    // after Shutdown, which would otherwise reset it.
    const char* value = std::getenv("WEXOR_GRAPHICS_NRI_SWAPCHAIN");
    impl_->reason = value != nullptr && std::strcmp(value, "0") == 0
                        ? "NRI swapchain disabled by environment"
                        : "NRI swapchain ownership is currently supported on Windows";
    return false;
}

void NriSwapchain::Shutdown() {
    Destroy();
    *impl_ = Impl{};
}

// Both need an initialised NRI swapchain, which this platform never makes.
bool NriSwapchain::Supported() const {
    return impl_->initialized && impl_->context != nullptr && impl_->context->Available();
}

bool NriSwapchain::Active() const {
    return Supported() && !impl_->images.empty();
}

const std::string& NriSwapchain::UnavailableReason() const {
    return impl_->reason;
}

// Overwrites the reason that Initialize left, so a caller that wants the earlier text has to read
// it before this call.
bool NriSwapchain::Create(const NriSwapchainDesc&) {
    Destroy();
    impl_->reason = "NRI swapchain description is invalid";
    return false;
}

void NriSwapchain::Destroy() {
    impl_->images.clear();
    impl_->acquireSemaphores.clear();
    impl_->releaseSemaphores.clear();
    impl_->format = VK_FORMAT_UNDEFINED;
    impl_->width = 0;
    impl_->height = 0;
    // Minus one marks that no image is acquired, since 0 would be a valid index.
    impl_->acquiredImage = -1;
}

// Returns the same code for every call and leaves the image index unwritten, so the caller must
// not read it.
std::int32_t NriSwapchain::Acquire(std::uint32_t, std::uint32_t&) {
    return 2;
}

std::int32_t NriSwapchain::Present(std::uint32_t) {
    return 2;
}

VkFormat NriSwapchain::Format() const {
    return impl_->format;
}
std::uint32_t NriSwapchain::Width() const {
    return impl_->width;
}
std::uint32_t NriSwapchain::Height() const {
    return impl_->height;
}
// The span looks into the vector inside impl_ and must not be kept across Destroy or Shutdown.
std::span<const NriSwapchain::Image> NriSwapchain::Images() const {
    return impl_->images;
}

// An index out of range gives a null handle; with empty lists that means every index.
VkSemaphore NriSwapchain::AcquireSemaphore(std::uint32_t slot) const {
    return slot < impl_->acquireSemaphores.size() ? impl_->acquireSemaphores[slot] : VK_NULL_HANDLE;
}

VkSemaphore NriSwapchain::ReleaseSemaphore(std::uint32_t image) const {
    return image < impl_->releaseSemaphores.size() ? impl_->releaseSemaphores[image] : VK_NULL_HANDLE;
}

}  // namespace Frelk::Wexor
