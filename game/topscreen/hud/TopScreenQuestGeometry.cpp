/*
 * Rearranges HUD quads in guest memory, choosing what to do with each quad from its centre point.
 * A caller first fills the context from guest state, then passes it with a render buffer; the
 * stream is decoded into host floats, transformed in place and written back whole. The transform
 * itself touches no guest memory, so it depends only on its quads and context. The timer counter
 * has a separate path that shares the timer move and the stream helpers. Positions are changed
 * relative to what the stream holds, so running the buffer transform twice on the same positions
 * compounds any HUD scale or margin.
 */
#include "game/topscreen/hud/TopScreenQuestGeometry.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kTouchButton = 0x0050AF68;
constexpr std::uint32_t kPageOwners[] = {0x00504484, 0x0050672C, 0x00506CE8, 0x0050A530};
constexpr std::uint32_t kAlternateHudMode = 0x004FC690;
constexpr std::uint32_t kTimerBinding = 0x004FC674;
// Four vertices of three 4-byte floats.
constexpr std::uint32_t kQuadBytes = 48;
constexpr std::uint32_t kRenderBufferQuads = 8;
constexpr std::size_t kTimerQuad = 5;
constexpr float kParkX = 500.0f;
constexpr float kParkY = 300.0f;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// Mean of the four vertices; x sits at indices 0, 3, 6, 9 and y one further on.
Point Centre(const TopScreenQuestQuad& q) {
    return {(q[0] + q[3] + q[6] + q[9]) * 0.25f, (q[1] + q[4] + q[7] + q[10]) * 0.25f};
}

void Translate(TopScreenQuestQuad& q, float dx, float dy) {
    for (std::size_t v = 0; v < 4; ++v) {
        q[v * 3] += dx;
        q[v * 3 + 1] += dy;
    }
}

// Moves the quad as a whole, so its centre lands on the parking point and its size is kept.
// ApplyHudScale relies on that point lying beyond its 430 and 280 limits.
void Park(TopScreenQuestQuad& q) {
    const Point p = Centre(q);
    Translate(q, kParkX - p.x, kParkY - p.y);
}

// Bounds are exclusive, and there is no lower limit on screen: a y of 150 is outside, while one
// past the bottom edge still counts.
bool InButtonArea(const Point& p) {
    return p.x > 330.0f && p.x < 398.0f && p.y > 150.0f;
}

// Moves a button-area quad into the HUD's button group, or parks it; `parked` says which.
void PlaceInButtonGroup(TopScreenQuestQuad& q, const Point& p, const TopScreenQuestGeometryContext& c,
                        TopScreenQuestGeometryResult& result) {
    // The bounding box is used instead of fixed vertices, so the size does not depend on vertex
    // order.
    float minX = q[0], maxX = q[0], minY = q[1], maxY = q[1];
    for (std::size_t v = 1; v < 4; ++v) {
        minX = std::min(minX, q[v * 3]);
        maxX = std::max(maxX, q[v * 3]);
        minY = std::min(minY, q[v * 3 + 1]);
        maxY = std::max(maxY, q[v * 3 + 1]);
    }
    const float w = maxX - minX;
    const float h = maxY - minY;
    // Near-square means a width between 0.6 and 1.4 times the height. The tests for more than 1
    // unit also keep the division by `w` below away from zero.
    const bool square = w > 1.0f && h > 1.0f && w <= 1.4f * h && w >= 0.6f * h;
    // Two cases have no place in the group: the lower part of the area in special mode, and
    // non-square quads under the alternate HUD.
    if ((c.special_mode && p.y >= 195.0f) || (!square && c.alternate_hud)) {
        Park(q);
        ++result.moved;
        ++result.parked;
        return;
    }
    // Square quads are normalised to 32 units wide times the group size, whatever their size was;
    // others shrink by a fixed 0.68. A square 40 wide at group size 1 gets f = 0.8, ends 32 wide
    // and is centred on (288, 24) before the group offsets.
    const float f = (square ? 32.0f / w : 0.68f) * c.group_size;
    const float ax = c.group_offset_x + 400.0f - 112.0f * c.group_size;
    const float ay = c.group_offset_y + 24.0f * c.group_size;
    for (std::size_t v = 0; v < 4; ++v) {
        q[v * 3] = ax + (q[v * 3] - p.x) * f;
        q[v * 3 + 1] = ay + (q[v * 3 + 1] - p.y) * f;
    }
    ++result.moved;
    ++result.scaled;
}

void ApplyHudScale(TopScreenQuestQuad& q, const TopScreenQuestGeometryContext& c, TopScreenQuestGeometryResult& r) {
    const Point p = Centre(q);
    // Leaves parked quads alone; scaling them towards a screen corner could bring them back into
    // view.
    if (p.x > 430.0f || p.y > 280.0f) {
        return;
    }
    // The centre picks the nearest corner of the 400 by 240 screen, and all four vertices use that
    // one anchor, so a quad across the middle is not torn. For a right-hand quad at scale 0.5 and
    // margin 10, x = 360 becomes 400 - 20 - 10 = 370.
    const float ax = p.x < 200.0f ? 0.0f : 400.0f;
    const float mx = p.x < 200.0f ? c.hud_margin_x : -c.hud_margin_x;
    const float ay = p.y < 120.0f ? 0.0f : 240.0f;
    const float my = p.y < 120.0f ? c.hud_margin_y : -c.hud_margin_y;
    for (std::size_t v = 0; v < 4; ++v) {
        q[v * 3] = ax + c.hud_scale * (q[v * 3] - ax) + mx;
        q[v * 3 + 1] = ay + c.hud_scale * (q[v * 3 + 1] - ay) + my;
    }
    ++r.scaled;
}

// Fills as many quads as the vector already holds, so the caller must size it first.
bool ReadQuads(NativeA32Memory& memory, std::uint32_t stream, std::vector<TopScreenQuestQuad>& quads) {
    std::vector<std::uint8_t> bytes(quads.size() * kQuadBytes);
    if (!memory.ReadBytes(stream, bytes)) {
        return false;
    }
    for (std::size_t i = 0; i < quads.size(); ++i) {
        for (std::size_t k = 0; k < 12; ++k) {
            std::uint32_t bits = 0;
            for (std::size_t b = 0; b < 4; ++b) {
                // Floats are assembled from little-endian bytes, independent of the host's byte
                // order; WriteQuads mirrors this, and an untouched quad goes back bit for bit.
                bits |= static_cast<std::uint32_t>(bytes[i * kQuadBytes + k * 4 + b]) << (8 * b);
            }
            quads[i][k] = std::bit_cast<float>(bits);
        }
    }
    return true;
}

bool WriteQuads(NativeA32Memory& memory, std::uint32_t stream, const std::vector<TopScreenQuestQuad>& quads) {
    std::vector<std::uint8_t> bytes(quads.size() * kQuadBytes);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        for (std::size_t k = 0; k < 12; ++k) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(quads[i][k]);
            for (std::size_t b = 0; b < 4; ++b) {
                bytes[i * kQuadBytes + k * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
        }
    }
    return memory.WriteBytes(stream, bytes);
}

}  // namespace

bool ReadTopScreenQuestGeometryContext(NativeA32Memory& memory, TopScreenQuestGeometryContext* out,
                                       const TopScreenPauseProjectionState* projection, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "missing Quest geometry context output");
    }
    // Work happens on a copy that keeps the caller's configuration fields. It is stored only at
    // the end, so a failed read leaves `out` unchanged.
    TopScreenQuestGeometryContext context = *out;
    std::uint32_t scene = 0;
    if (!memory.Read32(kTouchButton, &context.touch_button) || !memory.Read32(kSceneWord, &scene)) {
        return Fail(error, "cannot read Quest geometry state roots");
    }
    context.any_page_open = false;
    for (const std::uint32_t address : kPageOwners) {
        std::uint32_t owner = 0;
        if (!memory.Read32(address, &owner)) {
            return Fail(error, "cannot read Quest native-page gate");
        }
        // One non-zero owner is enough to mark a page as open, and that makes the transform leave
        // every quad alone.
        context.any_page_open = context.any_page_open || owner != 0;
    }
    context.special_mode = false;
    if (scene != 0) {
        std::uint8_t state = 0;
        std::uint8_t substate = 0;
        if (!memory.Read8(scene + 0x100, &state) || !memory.Read8(scene + 0x101, &substate)) {
            return Fail(error, "cannot read Quest scene mode");
        }
        // The nested pointer is followed only in state 3, substate 2. Any other state, a null
        // scene or a null extension leaves special mode off.
        if (state == 3 && substate == 2) {
            std::uint32_t extension = 0;
            std::uint32_t nested = 0;
            if (!memory.Read32(scene + 0x20AC, &extension) ||
                (extension != 0 && !memory.Read32(extension + 0x12B8, &nested))) {
                return Fail(error, "cannot read Quest special-mode owner");
            }
            context.special_mode = nested != 0;
        }
    }
    // Without a projection the offset is zero, which the transform takes as the signal to park the
    // lower-left quads.
    context.projection_offset = projection != nullptr ? std::array<float, 2>{projection->offset_x, projection->offset_y}
                                                      : std::array<float, 2>{};
    std::uint32_t alternate = 0;
    if (!memory.Read32(kAlternateHudMode, &alternate)) {
        return Fail(error, "cannot read Quest alternate HUD mode");
    }
    context.alternate_hud = alternate == 1 || alternate == 4;
    *out = context;
    return true;
}

TopScreenQuestGeometryResult TransformTopScreenQuestGeometry(std::span<TopScreenQuestQuad> quads,
                                                             const TopScreenQuestGeometryContext& c) {
    TopScreenQuestGeometryResult result;
    // Here `quads` stays 0 in the result, which tells a skipped pass from one that ran and moved
    // nothing.
    if (c.any_page_open || quads.empty()) {
        return result;
    }
    result.quads = static_cast<std::uint32_t>(quads.size());
    const bool hudScaleNeutral = c.hud_scale == 1.0f && c.hud_margin_x == 0.0f && c.hud_margin_y == 0.0f;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        TopScreenQuestQuad& q = quads[i];
        // The timer is known by its index, so the rule applies only when the list is long enough
        // to hold it. It skips the HUD scale below, because its move already takes the scale into
        // account.
        if (quads.size() >= 6 && i == kTimerQuad) {
            result.moved += RelocateTopScreenTimerQuad(q, c.hud_scale) ? 1 : 0;
            continue;
        }
        const Point p = Centre(q);
        // Taken from the original centre, before any move, so the check after the branches still
        // refers to where the quad started.
        const bool lowerLeft = p.y > 130.0f && p.x < 110.0f;
        // From 12 up, button-area quads are parked and lower-left quads stay exactly where they
        // are, as the final check excludes them from scaling.
        if (c.touch_button >= 12) {
            if (InButtonArea(p)) {
                Park(q);
                ++result.moved;
                ++result.parked;
            }
        } else if (p.x <= 330.0f && lowerLeft) {
            // The minimap corner follows the pause projection's offset, or leaves the screen without one.
            if (c.projection_offset[0] != 0.0f || c.projection_offset[1] != 0.0f) {
                Translate(q, c.projection_offset[0], c.projection_offset[1]);
            } else {
                Park(q);
                ++result.parked;
            }
            ++result.moved;
            continue;
        } else if (InButtonArea(p)) {
            // No `continue` here: a quad placed in the group also goes through the HUD scale below
            // when that is not neutral, and is then counted twice in `scaled`. A parked one is
            // stopped by the limits in ApplyHudScale.
            PlaceInButtonGroup(q, p, c, result);
        }
        if (!lowerLeft && !hudScaleNeutral) {
            ApplyHudScale(q, c, result);
        }
    }
    return result;
}

bool TransformTopScreenQuestRenderBuffer(NativeA32Memory& memory, std::uint32_t buffer,
                                         const TopScreenQuestGeometryContext& context,
                                         TopScreenQuestRenderBufferStats* stats, std::string* error) {
    std::uint32_t entries = 0;
    std::uint32_t stream = 0;
    if (!memory.Read32(buffer, &entries) || !memory.Read32(buffer + 0x10, &stream)) {
        return Fail(error, "cannot read native Quest render-buffer header");
    }
    // A different quad count would make the index-based timer rule and the 48-byte layout
    // unreliable, so it is an error instead of a partial transform.
    if (entries != kRenderBufferQuads || stream == 0) {
        return Fail(error, "native Quest render-buffer contract mismatch");
    }
    std::vector<TopScreenQuestQuad> quads(kRenderBufferQuads);
    if (!memory.IsMapped(stream, kRenderBufferQuads * kQuadBytes) ||
        !memory.IsWritable(stream, kRenderBufferQuads * kQuadBytes) || !ReadQuads(memory, stream, quads)) {
        return Fail(error, "native Quest materialized position stream is unavailable");
    }
    const TopScreenQuestGeometryResult result = TransformTopScreenQuestGeometry(quads, context);
    // Written back even when an open page made the transform a no-op; the bytes are then the same
    // as those read.
    if (!WriteQuads(memory, stream, quads)) {
        return Fail(error, "cannot write native Quest materialized positions");
    }
    if (stats != nullptr) {
        *stats = {entries, result.quads, result.moved, result.scaled, result.parked};
    }
    return true;
}

bool RelocateTopScreenTimerQuad(TopScreenQuestQuad& quad, float hudScale) {
    if (Centre(quad).y <= 205.0f) {
        return false;
    }
    // The lift is 18 at HUD scale 0.6 and 30 at scale 1. At scale 1 a centre at y = 220 goes to
    // 190, under the threshold, so a second call would leave it there.
    Translate(quad, -9.0f, -((hudScale - 0.6f) * 30.0f + 18.0f));
    return true;
}

bool ApplyTopScreenTimerCounterLayout(NativeA32Memory& memory, float hudScale, std::string* error) {
    std::uint32_t binding = 0;
    if (!memory.Read32(kTimerBinding, &binding)) {
        return Fail(error, "cannot read TopScreen timer counter binding");
    }
    // A missing binding, missing geometry, zero limit or zero count means no counter to lay out,
    // and each returns success.
    if (binding == 0) {
        return true;
    }
    std::uint32_t geometry = 0;
    std::uint32_t limit = 0;
    if (!memory.Read32(binding + 8, &geometry) || !memory.Read32(binding + 4, &limit)) {
        return Fail(error, "cannot read TopScreen timer counter");
    }
    if (geometry == 0 || limit == 0) {
        return true;
    }
    std::uint32_t count = 0;
    std::uint32_t stream = 0;
    // The count sizes the buffers below, so 256 or more is rejected as invalid before anything is
    // allocated.
    if (!memory.Read32(geometry, &count) || !memory.Read32(geometry + 0x0C, &stream) || count >= 256) {
        return Fail(error, "invalid TopScreen timer geometry");
    }
    if (count == 0) {
        return true;
    }
    // Only quads within both the count and the limit are touched; a count of 10 with a limit of 4
    // handles the first 4.
    std::vector<TopScreenQuestQuad> quads(std::min(count, limit));
    if (stream == 0 || !memory.IsWritable(stream, static_cast<std::uint32_t>(quads.size()) * kQuadBytes) ||
        !ReadQuads(memory, stream, quads)) {
        return Fail(error, "cannot read TopScreen timer positions");
    }
    bool moved = false;
    for (TopScreenQuestQuad& quad : quads) {
        // The call comes first in the `||`; the other way round, the first moved quad would stop
        // the rest from being relocated.
        moved = RelocateTopScreenTimerQuad(quad, hudScale) || moved;
    }
    if (moved && !WriteQuads(memory, stream, quads)) {
        return Fail(error, "cannot write TopScreen timer positions");
    }
    return true;
}

}  // namespace WexorNativeGame
