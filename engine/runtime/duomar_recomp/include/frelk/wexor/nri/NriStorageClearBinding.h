#pragma once
// Clears a storage image to a 32-bit unsigned value with NRI's storage clear on the command buffer of a
// frame slot. The image must be registered with the interop context (its storage view comes from there);
// the caller records the image's transitions before and after.
// Promises: one descriptor set per image, written again only when the image's storage view or texture
// generation changed, so a reused VkImage handle never meets a set naming a destroyed view. The pool holds
// 128 sets; when it is full, the set of an image that was forgotten or replaced since is taken over
// before a clear is refused, so only 128 live images at once exhaust it.
// Refuses: every clear before Initialize, for an unregistered image or a slot without command buffer;
// a refused clear records nothing.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Frelk::Wexor {

class NriInteropContext;

class NriStorageClearBinding {
public:
    static constexpr std::uint32_t kMaxBindings = 128;

    NriStorageClearBinding();
    ~NriStorageClearBinding();
    NriStorageClearBinding(const NriStorageClearBinding&) = delete;
    NriStorageClearBinding& operator=(const NriStorageClearBinding&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;

    bool ClearUint32(std::uint32_t frameSlot, VkImage image, std::uint32_t value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
