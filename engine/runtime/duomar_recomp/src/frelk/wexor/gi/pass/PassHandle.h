#pragma once
// The diffuse GI pass's owners of its GPU objects. A handle let go of goes to the pass's release queue when
// one is set for the same device (frames in flight may still use it), else it is destroyed at once.
#include <vulkan/vulkan.h>

#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassRetire {
    VkDevice device = VK_NULL_HANDLE;
    VulkanReleaseQueue* queue = nullptr;

    template <class Handle>
    void operator()(Handle handle) const {
        if (handle == VK_NULL_HANDLE || device == VK_NULL_HANDLE) {
            return;
        }
        if (queue != nullptr && queue->Device() == device) {
            queue->Release(handle);
        } else {
            VulkanReleaseQueue::DestroyNow(device, handle);
        }
    }
};

template <class Handle>
class PassHandle {
public:
    PassHandle() = default;
    PassHandle(Handle handle, const PassRetire& retire) : handle_(handle), retire_(&retire) {}
    ~PassHandle() { Reset(); }
    PassHandle(PassHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, VK_NULL_HANDLE)), retire_(other.retire_) {}
    PassHandle& operator=(PassHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
            retire_ = other.retire_;
        }
        return *this;
    }
    PassHandle(const PassHandle&) = delete;
    PassHandle& operator=(const PassHandle&) = delete;

    Handle Get() const { return handle_; }
    void Reset() {
        if (handle_ != VK_NULL_HANDLE && retire_ != nullptr) {
            (*retire_)(handle_);
        }
        handle_ = VK_NULL_HANDLE;
    }

private:
    Handle handle_ = VK_NULL_HANDLE;
    const PassRetire* retire_ = nullptr;
};

}  // namespace Frelk::Renderer::DiffuseGi
