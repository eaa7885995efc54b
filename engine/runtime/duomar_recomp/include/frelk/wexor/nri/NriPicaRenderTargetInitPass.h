#pragma once
// Brings a new PICA render target's image set into its initial states and contents on the frame slot's
// command buffer: one barrier batch (every image from undefined into its attachment or storage-clear
// state), one NRI rendering that clears the single-sampled colour, guides and depth (colour (0, 0, 0, 0);
// guides 1 to 6: (0.5, 0.5, 1, 0), 0, 0, (1, 1, 1, 0), (0, 0, 0, 1), (0, 0, 0, 1) as float bits; depth 1),
// one more for the multisampled twins, and a storage clear of the shadow image to 0xFFFFFFFF, which ends
// in `ShaderStorage`.
// Refuses (false): while unavailable; an invalid description (ValidateNriPicaRenderTargetInitDesc); a slot
// without command buffer; an image that cannot be wrapped or lacks a view it needs; requirements with the
// diffuse albedo bit (0x40), whose eighth attachment the set never has; a device without dynamic
// rendering, whose clears would be dropped. Nothing is recorded before the barrier batch; a refusal after
// it leaves the images in the states that batch set, and the caller falls back to its own initialisation.
// Only the thread that records frames calls it.
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/nri/NriPicaRenderTargetImages.h"

namespace nri {
struct CoreInterface;
}

namespace Frelk::Wexor {

class NriInteropContext;
class NriStorageClearBinding;

class NriPicaRenderTargetInitPass {
public:
    NriPicaRenderTargetInitPass();
    ~NriPicaRenderTargetInitPass();
    NriPicaRenderTargetInitPass(const NriPicaRenderTargetInitPass&) = delete;
    NriPicaRenderTargetInitPass& operator=(const NriPicaRenderTargetInitPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool Execute(const NriPicaRenderTargetInitDesc& desc);
    std::uint32_t LastBarrierCount() const { return lastBarrierCount_; }
    std::uint32_t LastClearedImageCount() const { return lastClearedImageCount_; }

private:
    NriInteropContext* context_ = nullptr;
    std::uint32_t lastBarrierCount_ = 0;
    std::uint32_t lastClearedImageCount_ = 0;
    std::string reason_;
    const nri::CoreInterface* core_ = nullptr;
    std::unique_ptr<NriStorageClearBinding> storageClear_;
};

}  // namespace Frelk::Wexor
