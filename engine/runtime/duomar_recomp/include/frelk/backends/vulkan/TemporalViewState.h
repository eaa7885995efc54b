#pragma once
// The temporal state of one view as the effect passes read it: two column-major 4 x 4 matrices whose
// product previousClipFromWorld * worldFromCurrentClip maps the current frame's clip space to the
// previous frame's (the reprojection). The temporal history (TemporalHistoryManager.h) holds the same
// matrices as its previous clip and inverse current clip.
#include <array>

namespace Frelk::Wexor {

struct TemporalViewState {
    std::array<float, 16> previousClipFromWorld{};
    std::array<float, 16> worldFromCurrentClip{};
};

}  // namespace Frelk::Wexor
