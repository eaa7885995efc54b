/*
 * Moves groups of model quads by rewriting their vertices in guest memory, with one region
 * transform serving both entry points. The submit step parks the main model and sends each child
 * to the B-button slot; the draw step sends the first child's whole renderer there, at a slightly
 * different offset and scale. Both reach the renderers through the same guest owner, and no owner
 * simply means nothing to do. The draw step shares `model_adjusted` with the pause projection
 * state, and that flag keeps its scaling from being applied again.
 */
#include "game/topscreen/hud/TopScreenQuestModelTransforms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"
#include "game/topscreen/hud/TopScreenHudGuestFloat.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kModelOwner = 0x004FC688;
constexpr std::uint32_t kOwnerChildren = 0x0C;
constexpr std::uint32_t kOwnerMainRenderer = 0x10C;
constexpr std::uint32_t kOwnerChildCount = 0x224;
constexpr std::uint32_t kOwnerDrawMode = 0x428;
constexpr std::uint32_t kChildRenderer = 8;
// Upper limit on the child pointers followed, whatever count the guest reports.
constexpr std::uint32_t kMaxChildren = 64;
constexpr std::uint32_t kQuadBytes = 48;

// Vertices and translation are kept apart because only the vertices are written back.
struct RegionQuad {
    std::array<float, 12> v{};
    float tx = 0.0f;
    float ty = 0.0f;
};

struct Slot {
    float x = 0.0f;
    float y = 0.0f;
    float s = 1.0f;
};

// The HUD's B-button slot, where the Quest models go.
Slot BButtonSlot(const TopScreenUiConfig& config) {
    const float s = config.hud_scale;
    const bool restoration = config.hud_layout == TopScreenHudLayout::Restoration;
    return {s * (restoration ? -42.0f : -152.0f) + 400.0f - static_cast<float>(config.hud_margin_x),
            s * (restoration ? 68.0f : 24.0f) + static_cast<float>(config.hud_margin_y), s};
}

}  // namespace

bool TransformTopScreenModelRegion(NativeA32Memory& memory, std::uint32_t renderer,
                                   const TopScreenModelRegionTransform& transform, TopScreenModelRegionStats* stats,
                                   std::string* error) {
    // Results gather here and reach `stats` only on the last step; after an early return or a
    // failure the caller sees zeros and `valid` false.
    TopScreenModelRegionStats result;
    if (stats != nullptr) {
        *stats = {};
    }
    if (renderer == 0) {
        return true;
    }
    std::uint32_t count = 0;
    std::uint32_t positions = 0;
    std::uint32_t translations = 0;
    if (!memory.Read32(renderer, &count) || !memory.Read32(renderer + 0x0C, &positions) ||
        !memory.Read32(renderer + 0x1C, &translations)) {
        return Fail(error, "cannot read TopScreen model-region render-buffer header");
    }
    if (count < 1 || count > 255 || positions == 0 || translations == 0) {
        return true;
    }
    // All quads are read before any is written, since the common centre must come from unmoved
    // positions.
    std::vector<RegionQuad> quads(count);
    std::vector<bool> selected(count, false);
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        RegionQuad& q = quads[i];
        for (std::uint32_t k = 0; k < 12; ++k) {
            if (!ReadTopScreenHudFloat(memory, positions + i * kQuadBytes + k * 4, &q.v[k])) {
                return Fail(error, "cannot read TopScreen model-region streams");
            }
        }
        if (!ReadTopScreenHudFloat(memory, translations + i * 8, &q.tx) ||
            !ReadTopScreenHudFloat(memory, translations + i * 8 + 4, &q.ty)) {
            return Fail(error, "cannot read TopScreen model-region streams");
        }
        const float cx = q.tx + (q.v[0] + q.v[3] + q.v[6] + q.v[9]) * 0.25f;
        const float cy = q.ty + (q.v[1] + q.v[4] + q.v[7] + q.v[10]) * 0.25f;
        // Strict bounds, with no upper limit on y. A NaN centre fails the comparisons and stays
        // unselected.
        if (transform.min_x < cx && cx < transform.max_x && transform.min_y < cy) {
            selected[i] = true;
            ++result.selected;
            sumX += cx;
            sumY += cy;
        }
    }
    result.valid = true;
    result.quads = count;
    // Also guards the division: with no quad selected there is no common centre.
    if (result.selected != 0) {
        const float qx = sumX / static_cast<float>(result.selected);
        const float qy = sumY / static_cast<float>(result.selected);
        // Every selected quad is checked before the first write, so a read-only one fails the call
        // while the group is still whole.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (selected[i] && !memory.IsWritable(positions + i * kQuadBytes, kQuadBytes)) {
                return Fail(error, "cannot write TopScreen model-region positions");
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!selected[i]) {
                continue;
            }
            RegionQuad& q = quads[i];
            for (std::uint32_t v = 0; v < 4; ++v) {
                // Scales the on-screen position about the common centre, then takes the
                // translation off again because the game adds it when drawing. With v = 10, tx =
                // 350, qx = 365, target 500 and scale 1, x = 500 - 5 - 350 = 145, which shows at
                // 495.
                const float x = transform.target_x + (q.v[v * 3] + q.tx - qx) * transform.scale - q.tx;
                const float y = transform.target_y + (q.v[v * 3 + 1] + q.ty - qy) * transform.scale - q.ty;
                if (!memory.Write32(positions + i * kQuadBytes + v * 12, std::bit_cast<std::uint32_t>(x)) ||
                    !memory.Write32(positions + i * kQuadBytes + v * 12 + 4, std::bit_cast<std::uint32_t>(y))) {
                    return Fail(error, "cannot write TopScreen model-region positions");
                }
            }
            result.vertices_moved += 4;
        }
    }
    if (stats != nullptr) {
        *stats = result;
    }
    return true;
}

bool ApplyTopScreenQuestSubmitModelTransforms(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                              TopScreenQuestModelTransformStats* stats, std::string* error) {
    TopScreenQuestModelTransformStats result;
    if (stats != nullptr) {
        *stats = {};
    }
    std::uint32_t owner = 0;
    if (!memory.Read32(kModelOwner, &owner)) {
        return Fail(error, "cannot read TopScreen Quest model owner");
    }
    if (owner == 0) {
        return true;
    }
    std::uint32_t mainRenderer = 0;
    if (!memory.Read32(owner + kOwnerMainRenderer, &mainRenderer)) {
        return Fail(error, "cannot read TopScreen Quest main model renderer");
    }
    TopScreenModelRegionStats region;
    // Scale 1 onto (500, 300) parks the selected quads right of the 400-wide screen without
    // changing their size.
    if (!TransformTopScreenModelRegion(memory, mainRenderer, {300, 430, 140, 500, 300, 1}, &region, error)) {
        return false;
    }
    result.main_moved = region.vertices_moved != 0 ? 1 : 0;
    std::uint32_t childCount = 0;
    if (!memory.Read32(owner + kOwnerChildCount, &childCount)) {
        return Fail(error, "cannot read TopScreen Quest child-model count");
    }
    const Slot slot = BButtonSlot(config);
    // Same source region as the main model, but shrunk to 0.6 of the HUD scale and centred on the
    // slot.
    const TopScreenModelRegionTransform toSlot{300, 430, 140, slot.x, slot.y, 0.6f * slot.s};
    for (std::uint32_t k = 0; k < std::min(childCount, kMaxChildren); ++k) {
        std::uint32_t child = 0;
        if (!memory.Read32(owner + kOwnerChildren + 4 * k, &child)) {
            return Fail(error, "cannot read TopScreen Quest child-model owner");
        }
        // Empty entries are skipped, not taken as the end of the list, so later children are still
        // handled.
        if (child == 0) {
            continue;
        }
        ++result.children_seen;
        std::uint32_t renderer = 0;
        if (!memory.Read32(child + kChildRenderer, &renderer)) {
            return Fail(error, "cannot read TopScreen Quest child-model renderer");
        }
        // `region` can be reused because the call clears it first; a child with a null renderer
        // does not inherit the previous child's count. A failure here leaves earlier models moved.
        if (!TransformTopScreenModelRegion(memory, renderer, toSlot, &region, error)) {
            return false;
        }
        result.children_moved += region.vertices_moved != 0 ? 1 : 0;
    }
    if (stats != nullptr) {
        *stats = result;
    }
    return true;
}

bool ApplyTopScreenQuestDrawModelTransform(NativeA32Memory& memory, std::uint32_t scene,
                                           const TopScreenUiConfig& config, TopScreenPauseProjectionState& projection,
                                           TopScreenQuestModelTransformStats* stats, std::string* error) {
    if (stats != nullptr) {
        *stats = {};
    }
    // The region below takes in practically every quad wherever it is, so a second pass would
    // shrink the model again: 0.7 twice leaves 0.49 of its size.
    if (scene == 0 || projection.model_adjusted) {
        return true;
    }
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    std::uint32_t extension = 0;
    if (!memory.Read8(scene + 0x100, &state) || !memory.Read8(scene + 0x101, &substate) ||
        !memory.Read32(scene + 0x20AC, &extension)) {
        return Fail(error, "cannot read TopScreen Quest draw scene context");
    }
    // Every early success from here to the renderer check leaves `model_adjusted` clear, so a
    // later call can still move the model once the conditions hold.
    if (state != 3 || substate != 2 || extension == 0) {
        return true;
    }
    // Order matters, as the test below goes by index: entries 0, 2 and 3 must be non-zero, and 1,
    // 4 and 5 zero. Entry 3 doubles as the model owner.
    constexpr std::array<std::uint32_t, 6> kGateWords = {0x005043F0,  0x0050A530, 0x0050AF68,
                                                         kModelOwner, 0x00588E3C, 0x004FC6A0};
    std::array<std::uint32_t, 6> gates{};
    for (std::size_t i = 0; i < gates.size(); ++i) {
        if (!memory.Read32(kGateWords[i], &gates[i])) {
            return Fail(error, "cannot read TopScreen Quest draw gates");
        }
    }
    const std::uint32_t owner = gates[3];
    if (gates[0] == 0 || gates[1] != 0 || gates[2] == 0 || owner == 0 || gates[4] != 0 || gates[5] != 0) {
        return true;
    }
    std::uint32_t mode = 0;
    std::uint32_t child = 0;
    if (!memory.Read32(owner + kOwnerDrawMode, &mode) || !memory.Read32(owner + kOwnerChildren, &child)) {
        return Fail(error, "cannot read TopScreen Quest draw-model owner");
    }
    // Only draw modes 5 and 6 are handled, and only the first child is used.
    if ((mode != 5 && mode != 6) || child == 0) {
        return true;
    }
    std::uint32_t renderer = 0;
    if (!memory.Read32(child + kChildRenderer, &renderer)) {
        return Fail(error, "cannot read TopScreen Quest draw-model renderer");
    }
    if (renderer == 0) {
        return true;
    }
    const Slot slot = BButtonSlot(config);
    // The wide bounds select the whole model instead of a screen region. At scale 1 in the
    // non-Restoration layout without margins, its centre lands on (256, 34) at 0.7 size.
    const TopScreenModelRegionTransform transform{-9999,        9999, -9999, slot.x + 8 * slot.s, slot.y + 10 * slot.s,
                                                  0.7f * slot.s};
    TopScreenModelRegionStats region;
    if (!TransformTopScreenModelRegion(memory, renderer, transform, &region, error)) {
        return false;
    }
    // Set after any successful transform, even one that moved no vertices, so such a model is not
    // tried again until the flag is cleared. A failure returns above and leaves it clear.
    projection.model_adjusted = true;
    if (stats != nullptr) {
        stats->draw_moved = region.vertices_moved != 0 ? 1 : 0;
    }
    return true;
}

}  // namespace WexorNativeGame
