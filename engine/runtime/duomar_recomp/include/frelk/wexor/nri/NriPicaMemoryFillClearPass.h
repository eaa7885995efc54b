#pragma once
// Turns the console's memory fills that hit a native render target into NRI clears on the frame slot's
// command buffer:
//   - ClearShadow: the target's R32_UINT shadow storage image, a storage clear between two barriers that
//     leave it in `ShaderStorage`;
//   - ClearAttachments: colour, guide and depth attachments inside an NRI-owned dynamic rendering scope
//     (guides take their fixed clear values: (0.5, 0.5, 1, 0), 0, 0, (1, 1, 1, 0), (0, 0, 0, 1),
//     (0, 0, 0, 1) as float bits, 0);
//   - ClearColorRects: up to four rectangles of colour attachment 0 in one colour.
// Refuses (false, nothing recorded) while unavailable, for descriptions outside their bounds, without the
// slot's command buffer, or outside an NRI-owned rendering scope; the renderer then clears through its own
// Vulkan path. A failed barrier or clear inside ClearShadow may leave the image in `StorageClear`.
// Only the thread that records frames calls it.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/interfaces/PicaAttachmentRequirements.h"

namespace nri {
struct CoreInterface;
}

namespace Frelk::Wexor {

class NriInteropContext;
class NriStorageClearBinding;

struct NriPicaShadowClearDesc {
    std::uint32_t frameSlot = 0;
    VkImage image = VK_NULL_HANDLE;  // the target's shadow storage image (R32_UINT)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t value = 0;
};

struct NriPicaAttachmentClearDesc {
    std::uint32_t frameSlot = 0;
    std::uint32_t width = 0;  // the cleared area, from the top-left corner
    std::uint32_t height = 0;
    std::array<float, 4> color{};  // colour attachment 0
    float depth = 1.0f;
    std::uint8_t stencil = 0;
    bool clearColor = false;
    bool clearDepth = false;
    bool hasStencil = false;
    bool renderingOwnedByNri = false;
    RendererDuomar::PicaAttachmentRequirements attachments;  // guides bound in the scope; 0: colour only
};

struct NriPicaClearRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct NriPicaColorRectsClearDesc {
    std::uint32_t frameSlot = 0;
    std::array<float, 4> color{};
    std::array<NriPicaClearRect, 4> rects{};
    std::uint32_t rectCount = 0;  // 1 to 4
    bool renderingOwnedByNri = false;
};

class NriPicaMemoryFillClearPass {
public:
    NriPicaMemoryFillClearPass();
    ~NriPicaMemoryFillClearPass();
    NriPicaMemoryFillClearPass(const NriPicaMemoryFillClearPass&) = delete;
    NriPicaMemoryFillClearPass& operator=(const NriPicaMemoryFillClearPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool ClearShadow(const NriPicaShadowClearDesc& desc);
    bool ClearAttachments(const NriPicaAttachmentClearDesc& desc);
    bool ClearColorRects(const NriPicaColorRectsClearDesc& desc);
    std::uint32_t LastShadowBarrierCount() const { return lastShadowBarrierCount_; }

private:
    NriInteropContext* context_ = nullptr;
    std::uint32_t lastShadowBarrierCount_ = 0;
    std::string reason_;
    const nri::CoreInterface* core_ = nullptr;
    std::unique_ptr<NriStorageClearBinding> storageClear_;
};

}  // namespace Frelk::Wexor
