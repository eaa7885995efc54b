#pragma once
// What receivers read of one directional shadow target's history: the displayed layout with its page
// table, the older layout of a keyframe blend, where each sits in the composed atlas, and the light and
// filter values the frame was rendered with.
#include <array>
#include <cstdint>
#include <memory>

#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

namespace Frelk::RendererDuomar {

using VirtualShadowPageTable = std::array<std::uint32_t, kVirtualShadowPageTableSize>;
static_assert(sizeof(VirtualShadowPageTable) == 2560);

// The layout being faded out during a keyframe blend. Shared, so that snapshots handed to receivers keep
// it alive while the next execution replaces it.
struct PicaDirectionalShadowOlderLayout {
    VirtualShadowLayout layout;
    VirtualShadowPageTable pageTable{};
    std::uint32_t column = 0;  // in the composed atlas
};

struct PicaDirectionalShadowHistoryState {
    VirtualShadowLayout displayedLayout;  // no levels: nothing rendered
    VirtualShadowPageTable pageTable{};
    std::shared_ptr<const PicaDirectionalShadowOlderLayout> olderLayout;  // null without a blend
    float weight = 1.0f;                                                  // of the displayed layout
    std::uint32_t layoutsAcross = 1;
    std::uint32_t displayedColumn = 0;
    std::array<float, 3> lightDirection{};
    std::uint64_t frameId = 0;  // the frame it was rendered for; 0 = never
    float strength = 0.0f;
    float bias = 0.0f;  // receiver depth bias
    std::uint8_t pcfRadius = 0;
    float normalBias = 0.0f;
    bool contactValid = false;
    std::array<float, 16> contactMatrix{};
    std::int32_t displayedSlot = -1;  // layout slots, -1 = none
    std::int32_t olderSlot = -1;
};

}  // namespace Frelk::RendererDuomar
