#pragma once
// A vertex layout a scene frame resolved, as the frame gives it out to the caller that described the draw.
// A later description whose packed lists still hold what the lists it was given for held carries it back,
// and the frame takes the layout instead of comparing the lists again, while its catalog is the one that
// resolved it (a catalog destroyed by `Reset`, or another frame's, never matches).
#include <cstdint>

namespace Frelk::RendererDuomar {
struct PicaResolvedVertexLayout;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

struct PicaSceneVertexLayoutToken {
    const RendererDuomar::PicaResolvedVertexLayout* layout = nullptr;
    std::uint64_t catalog = 0;  // the resolving catalog's number; 0: no token
};

}  // namespace Frelk::Wexor
