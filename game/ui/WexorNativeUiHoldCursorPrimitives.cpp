/*
 * Converts a hold cursor's ring segments into UI primitives appended to the caller's list. Each
 * usable segment becomes one primitive that carries its four exact corners and the rectangle
 * enclosing them, in both screen and texture coordinates.
 */
#include "game/ui/WexorNativeUiHoldCursorPrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace WexorNativeGame {
namespace {

// The hold rings' owner in the game and the role and layer of the hold presentation; the segments lie
// just under its A glyph (layer 38).
constexpr std::uint32_t kHoldOwner = 0x005E34A4;
constexpr wexor::ui::UiPrimitiveRole kHoldRole = 14;
constexpr std::uint32_t kSegmentLayer = 37;

// One NaN or infinite coordinate disqualifies the whole segment, because it would spoil the
// minimum and maximum taken over the corners.
bool Finite(const TopScreenDpadPickerHoldCorner& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.u) && std::isfinite(c.v);
}

}  // namespace

std::size_t AppendTopScreenHoldCursorSegments(const TopScreenDpadPickerHoldCursor& cursor,
                                              const wexor::ui::UiTextureIdentity& texture,
                                              std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (texture.key.empty()) return 0;
    // The stored count is capped at the array's size, so a larger count cannot index past the end.
    const std::size_t count = std::min<std::size_t>(cursor.segment_count, cursor.segments.size());
    std::size_t appended = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TopScreenDpadPickerHoldSegment& s = cursor.segments[i];
        // Triangles (0, 1, 2) and (2, 1, 3) cover the segment.
        const std::array<TopScreenDpadPickerHoldCorner, 4> corners{s.outer_start, s.outer_end, s.inner_start,
                                                                   s.inner_end};
        if (!std::all_of(corners.begin(), corners.end(), Finite)) continue;
        wexor::ui::UiPrimitive p;
        p.subsystem = wexor::ui::UiSubsystem::GameplayHud;
        p.role = kHoldRole;
        p.owner_address = kHoldOwner;
        // Numbered by position in the cursor, not by primitives appended: if segment 1 of three is
        // skipped, the list gets quads 0 and 2 and the function answers 2.
        p.source_quad = static_cast<std::uint32_t>(i);
        p.texture = texture;
        // Both ranges start from corner 0 instead of zero; otherwise a segment away from the
        // origin would get a rectangle stretched to it.
        float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        float minU = corners[0].u, maxU = corners[0].u, minV = corners[0].v, maxV = corners[0].v;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            p.quad[k] = {corners[k].x, corners[k].y, corners[k].u, corners[k].v};
            minX = std::min(minX, corners[k].x);
            maxX = std::max(maxX, corners[k].x);
            minY = std::min(minY, corners[k].y);
            maxY = std::max(maxY, corners[k].y);
            minU = std::min(minU, corners[k].u);
            maxU = std::max(maxU, corners[k].u);
            minV = std::min(minV, corners[k].v);
            maxV = std::max(maxV, corners[k].v);
        }
        p.use_quad = true;
        // Origin and size, not two corners: x from 10 to 30 and y from 5 to 9 give {10, 5, 20, 4}.
        // The uv rectangle is formed the same way.
        p.destination = {minX, minY, maxX - minX, maxY - minY};
        p.uv = {minU, minV, maxU - minU, maxV - minV};
        p.color = s.color;
        p.layer = kSegmentLayer;
        primitives.push_back(p);
        ++appended;
    }
    return appended;
}

}  // namespace WexorNativeGame
