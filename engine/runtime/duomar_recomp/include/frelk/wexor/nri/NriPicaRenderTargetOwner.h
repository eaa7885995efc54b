#pragma once
// Creates the image set of a native PICA render target as NRI-owned textures (formats, usages and sample
// counts of NriPicaRenderTargetImages) and destroys it again. The owner keeps no image: the caller holds the
// set in its render-target record and hands it back to Destroy.
// Promises: Create fills the whole set or, on any failure, destroys what it made and leaves every slot
// null. Refuses: every Create while unavailable ("NRI PICA render-target ownership is not initialized",
// "... disabled by environment" for WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS=0, or the context's reason).
// Only the thread that records frames calls it.
#include <string>

#include "frelk/wexor/nri/NriPicaRenderTargetImages.h"

namespace Frelk::Wexor {

class NriInteropContext;

class NriPicaRenderTargetOwner {
public:
    NriPicaRenderTargetOwner();

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool Create(const NriPicaRenderTargetDesc& desc, NriPicaRenderTargetImages& images);
    // Destroys every present slot's owned texture; nothing without a context. The caller's handles stay.
    void Destroy(const NriPicaRenderTargetImages& images);

private:
    NriInteropContext* context_ = nullptr;
    std::string reason_;
};

}  // namespace Frelk::Wexor
