#pragma once
// Creates sampled (optionally also storage) 2D images of the PICA texture path as NRI-owned textures with
// their views, and destroys them again. The renderer keeps one owner for decoded guest textures and one for
// display images, each with its own environment switch and label; the owner keeps no image itself: the
// caller holds it in its texture record and hands it back to Destroy when the frame slot that used it last
// is reused.
// Promises: Create fills the whole image or, on any failure, destroys what it made and leaves the output
// empty. Refuses: every Create while unavailable ("NRI PICA texture image ownership is not initialized",
// "<label> environment policy is invalid" without a switch name, "<label> disabled by environment" for the
// switch set to "0", or the interop context's reason) and a zero size, format or mip count.
// Only the thread that records frames calls it.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

namespace Frelk::Wexor {

class NriInteropContext;

// The native handles of one owned texture: its image and the Vulkan views behind its NRI shader-resource
// and storage views (the storage view is null unless asked for).
struct NriPicaTextureImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkImageView storageView = VK_NULL_HANDLE;
};

class NriPicaTextureImageOwner {
public:
    NriPicaTextureImageOwner();

    // A null label stands for "NRI PICA image ownership".
    bool Initialize(NriInteropContext& context, const char* environmentVariable, const char* label);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool Create(std::uint32_t width, std::uint32_t height, VkFormat format, std::uint32_t mipCount,
                NriPicaTextureImage& image, bool storage);
    // Destroys an owned texture and its views; nothing for a null image or without a context.
    void Destroy(VkImage image);
    bool Owns(VkImage image) const;

private:
    NriInteropContext* context_ = nullptr;
    std::string reason_;
};

}  // namespace Frelk::Wexor
