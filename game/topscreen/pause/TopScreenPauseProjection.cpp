/*
 * Shifts the minimap to the right edge of the wide screen by overwriting position floats in guest
 * memory, and blanks the large quads of the system-menu layer. ApplyTopScreenPauseProjection is
 * the whole path: it treats the layer, reads the root pointers, sets the quest gate, stops if a
 * page owner is nonzero, then moves the map and after it the indicators. That order matters
 * because MoveIndicators adds the offset_x that MoveMap has just computed. Moved floats go through
 * Resolve, whose records in the shared state let a repeated call start from the game's value
 * instead of the shifted one.
 */
#include "game/topscreen/pause/TopScreenPauseProjection.h"

#include <algorithm>
#include <bit>
#include <span>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using TrackedPosition = TopScreenPauseProjectionState::TrackedPosition;

constexpr std::uint32_t kMapRendererRoot = 0x004FDA84;
constexpr std::uint32_t kModeWord = 0x004FDABC;
constexpr std::uint32_t kEdgeByte = 0x00587966;
constexpr std::uint32_t kIndicatorRoots = 0x004FDA8C;
constexpr std::uint32_t kTouchButtonWord = 0x0050AF68;
constexpr std::uint32_t kSceneRecord = 0x005043E0;
constexpr std::uint32_t kQuestModelOwner = 0x004FC688;
// A page counts as open when its word is nonzero. The last entry is the same word as
// kSystemMenuOwner, so while that owner is set the layer is treated but the map and icons stay
// put.
constexpr std::uint32_t kPageOwners[] = {0x00504484, 0x0050672C, 0x00506CE8, 0x0050A530};
constexpr std::uint32_t kSystemMenuOwner = 0x0050A530;
constexpr std::uint32_t kSystemMenuRenderer = 0x0050A510;

constexpr float kHiddenOffset = 3000.0f;
constexpr float kHiddenThreshold = 1500.0f;
constexpr float kParkedX = 400.0f;
// Four vertices of 12 bytes, with x and y as the first two floats; the colours take four vertices
// of 16 bytes, one float per channel.
constexpr std::uint32_t kQuadPositionBytes = 48;
constexpr std::uint32_t kQuadColourBytes = 64;

// The value to start from: the game's own when the word still holds what was written, else the word.
float Resolve(TrackedPosition& position, std::uint32_t address, std::uint32_t word) {
    // Raw bits are compared, since a float comparison would never match a NaN and would take -0
    // for 0. Another address also counts as a fresh value. If the game stored 300 and 371 was
    // written over it, finding 371 again gives 300, while finding 310 gives 310.
    if (position.captured && position.address == address && word == std::bit_cast<std::uint32_t>(position.written)) {
        return position.game_value;
    }
    position.address = address;
    position.game_value = std::bit_cast<float>(word);
    position.captured = true;
    return position.game_value;
}

bool WriteFloat(NativeA32Memory& memory, std::uint32_t address, float value) {
    return memory.Write32(address, std::bit_cast<std::uint32_t>(value));
}

// The special mode of the play scene: a nested owner below the scene's extension. False in `*special`
// outside the play scene's substate 2.
bool ReadSpecialMode(NativeA32Memory& memory, std::uint32_t scene, bool* special, std::string* error) {
    *special = false;
    if (scene == 0) {
        return true;
    }
    std::uint8_t sceneState = 0;
    std::uint8_t substate = 0;
    if (!memory.Read8(scene + 0x100, &sceneState) || !memory.Read8(scene + 0x101, &substate)) {
        return Fail(error, "cannot read pause projection scene mode");
    }
    // The extension is followed in state 3 with substate 2 alone; a zero pointer on the way means
    // no special mode and is not an error.
    if (sceneState != 3 || substate != 2) {
        return true;
    }
    std::uint32_t extension = 0;
    if (!memory.Read32(scene + 0x20AC, &extension)) {
        return Fail(error, "cannot read pause projection extension");
    }
    if (extension == 0) {
        return true;
    }
    std::uint32_t nested = 0;
    if (!memory.Read32(extension + 0x12B8, &nested)) {
        return Fail(error, "cannot read pause projection nested owner");
    }
    *special = nested != 0;
    return true;
}

// Moves the map renderer's position (steps 6 to 11); `*done` is set when there is no map to move.
bool MoveMap(NativeA32Memory& memory, std::uint32_t root, TopScreenPauseProjectionState& state,
             const TopScreenUiConfig* config, bool* done, std::string* error) {
    *done = true;
    if (root == 0) {
        return true;
    }
    std::uint32_t bounds = 0;
    std::uint32_t position = 0;
    if (!memory.Read32(root + 0x0C, &bounds) || !memory.Read32(root + 0x1C, &position)) {
        return Fail(error, "cannot read pause projection owners");
    }
    // A renderer without bounds or position is an ordinary case: the result is success with
    // `*done` still true, so the caller leaves the indicators alone too.
    if (bounds == 0 || position == 0) {
        return true;
    }
    std::uint32_t a = 0, b = 0, xWord = 0, yWord = 0, mode = 0;
    std::uint8_t edge = 0;
    // Everything is read before the first write, so a failed read leaves both guest words and both
    // position records as they were.
    if (!memory.Read32(bounds, &a) || !memory.Read32(bounds + 0x24, &b) || !memory.Read32(position, &xWord) ||
        !memory.Read32(position + 4, &yWord) || !memory.Read32(kModeWord, &mode) || !memory.Read8(kEdgeByte, &edge)) {
        return Fail(error, "cannot read pause projection values");
    }
    float x = Resolve(state.map_x, position, xWord);
    float y = Resolve(state.map_y, position + 4, yWord);
    // Reached when the word carries the hidden offset but its record did not match, as with a
    // fresh record: 3020 becomes 20, which is then kept as the game's value. This relies on real
    // map positions staying below 1500.
    if (y >= kHiddenThreshold) {
        y -= kHiddenOffset;  // a previous frame's hidden offset
        state.map_y.game_value = y;
    }
    // The two bounds may come in either order. If they are equal there is no width to align, so x
    // keeps the game's value and offset_x the zero set by the caller.
    const float low = std::min(std::bit_cast<float>(a), std::bit_cast<float>(b));
    const float high = std::max(std::bit_cast<float>(a), std::bit_cast<float>(b));
    if (high > low) {
        // Mode 1 without the edge byte or a configuration gives 425 - 4 = 421. With high = 50 and
        // x = 300 the map's right side is at 350, so offset_x is 71 and x becomes 371; with the
        // edge byte set the target would be 385.
        float rightEdge = mode == 1 ? 425.0f : 438.0f;
        if (edge != 0) {
            rightEdge -= 36.0f;
        }
        rightEdge -= config != nullptr ? static_cast<float>(config->hud_margin_x) : 4.0f;
        state.offset_x = rightEdge - (high + x);
        x += state.offset_x;
    }
    if (!state.visible) {
        state.offset_y = kHiddenOffset;
        y += kHiddenOffset;
    }
    // These must equal the floats stored below, or the next Resolve would take the shifted
    // position for a new game value and shift it again.
    state.map_x.written = x;
    state.map_y.written = y;
    // The 8 bytes cover x and y together, so x is not moved when y cannot be written.
    if (!memory.IsWritable(position, 8) || !WriteFloat(memory, position, x) || !WriteFloat(memory, position + 4, y)) {
        return Fail(error, "cannot write pause projection values");
    }
    *done = false;
    return true;
}

// Step 12: the indicators of the four renderers follow the map, or park off screen while it is hidden.
bool MoveIndicators(NativeA32Memory& memory, TopScreenPauseProjectionState& state, std::string* error) {
    for (std::uint32_t k = 0; k < TopScreenPauseProjectionState::kIndicatorRenderers; ++k) {
        std::uint32_t root = 0;
        if (!memory.Read32(kIndicatorRoots + 4 * k, &root)) {
            return Fail(error, "cannot read minimap indicator renderer root");
        }
        if (root == 0) {
            continue;
        }
        std::uint32_t count = 0;
        std::uint32_t owner = 0;
        if (!memory.Read32(root + 0x0C, &count) || !memory.Read32(root + 8, &owner)) {
            return Fail(error, "cannot read minimap indicator renderer");
        }
        // The upper limit keeps j inside icons[k]. A count outside 1 to 64 skips this renderer
        // only; the remaining ones are still handled.
        if (count < 1 || count > TopScreenPauseProjectionState::kIndicatorPositions || owner == 0) {
            continue;
        }
        std::uint32_t stream = 0;
        if (!memory.Read32(owner + 0x1C, &stream)) {
            return Fail(error, "cannot read minimap indicator position stream");
        }
        if (stream == 0) {
            continue;
        }
        for (std::uint32_t j = 0; j < count; ++j) {
            // Entries are 8 bytes apart and just the first word, x, is changed.
            const std::uint32_t address = stream + 8 * j;
            std::uint32_t word = 0;
            if (!memory.Read32(address, &word)) {
                return Fail(error, "cannot read minimap indicator position");
            }
            TrackedPosition& tracked = state.icons[k][j];
            const float x = Resolve(tracked, address, word);
            // The resolved value is tested, not the raw word. An icon parked at 400 by a hidden
            // frame still resolves to the game's own 120, so it can return when the minimap is
            // shown again.
            if (x >= kParkedX) {
                continue;  // parked off screen by the game
            }
            // With offset_x = 71 an icon at 120 goes to 191; hidden, it goes to 400 whatever the
            // offset.
            const float moved = state.visible ? x + state.offset_x : kParkedX;
            tracked.written = moved;
            if (!memory.IsWritable(address, 4) || !WriteFloat(memory, address, moved)) {
                return Fail(error, "cannot write minimap indicator position");
            }
        }
    }
    return true;
}

// Whether the quad's bounding box over its four (x, y) pairs is wider than 130 and taller than 80.
bool LargeQuad(std::span<const std::uint8_t, kQuadPositionBytes> bytes) {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t vertex = 0; vertex < 4; ++vertex) {
        std::uint32_t xWord = 0;
        std::uint32_t yWord = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            xWord |= std::uint32_t{bytes[vertex * 12 + i]} << (8 * i);
            yWord |= std::uint32_t{bytes[vertex * 12 + 4 + i]} << (8 * i);
        }
        const float x = std::bit_cast<float>(xWord);
        const float y = std::bit_cast<float>(yWord);
        // The first vertex seeds the box. Starting from the zeros would stretch it to the origin,
        // and a quad from x 200 to 260 would measure 260 wide instead of 60.
        minX = vertex == 0 ? x : std::min(minX, x);
        maxX = vertex == 0 ? x : std::max(maxX, x);
        minY = vertex == 0 ? y : std::min(minY, y);
        maxY = vertex == 0 ? y : std::max(maxY, y);
    }
    // Both limits are exclusive: 131 by 81 is large, 130 by 81 is not.
    return maxX - minX > 130.0f && maxY - minY > 80.0f;
}

}  // namespace

bool ApplyTopScreenSystemMenuLayerSuppression(NativeA32Memory& memory, TopScreenSystemMenuLayerStats* stats,
                                              std::string* error) {
    TopScreenSystemMenuLayerStats result;
    // Shared by the early exits and the full pass, so an absent menu still reports its stats; the
    // failure paths bypass it and leave `*stats` untouched.
    const auto finish = [&] {
        if (stats != nullptr) {
            *stats = result;
        }
        return true;
    };
    std::uint32_t owner = 0;
    if (!memory.Read32(kSystemMenuOwner, &owner)) {
        return Fail(error, "cannot read TopScreen system-menu owner");
    }
    if (owner == 0) {
        return finish();
    }
    result.owner_present = true;
    std::uint32_t renderer = 0;
    if (!memory.Read32(kSystemMenuRenderer, &renderer)) {
        return Fail(error, "cannot read TopScreen system-menu layer renderer");
    }
    if (renderer == 0) {
        return finish();
    }
    std::uint32_t count = 0, positions = 0, colours = 0;
    if (!memory.Read32(renderer, &count) || !memory.Read32(renderer + 0x0C, &positions) ||
        !memory.Read32(renderer + 0x18, &colours)) {
        return Fail(error, "cannot read TopScreen system-menu layer streams");
    }
    result.renderer = renderer;
    // An empty, oversized or incomplete layer is skipped as a success, with the renderer reported
    // and no quads counted.
    if (count == 0 || count > 255 || positions == 0 || colours == 0) {
        return finish();
    }
    // Opaque-white vertices made fully transparent: (1, 1, 1, 0), four times.
    std::array<std::uint8_t, 16> transparent{};
    // Writes 1.0f in little-endian order, bytes 00 00 80 3F, into the first three channels; the
    // fourth keeps its zero bytes and is the alpha.
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        for (std::size_t i = 0; i < 4; ++i) {
            transparent[channel * 4 + i] = static_cast<std::uint8_t>(one >> (8 * i));
        }
    }
    for (std::uint32_t quad = 0; quad < count; ++quad) {
        std::array<std::uint8_t, kQuadPositionBytes> bytes{};
        if (!memory.ReadBytes(positions + quad * kQuadPositionBytes, bytes)) {
            return Fail(error, "cannot read TopScreen system-menu layer quad");
        }
        ++result.quads;
        if (!LargeQuad(bytes)) {
            continue;
        }
        const std::uint32_t colour = colours + quad * kQuadColourBytes;
        // All 64 colour bytes are checked before the first vertex is written, so a quad that is
        // not fully writable is not left half transparent.
        if (!memory.IsWritable(colour, kQuadColourBytes)) {
            return Fail(error, "cannot write TopScreen system-menu layer color");
        }
        for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
            if (!memory.WriteBytes(colour + 16 * vertex, transparent)) {
                return Fail(error, "cannot write TopScreen system-menu layer color");
            }
        }
        ++result.suppressed;
    }
    return finish();
}

bool ApplyTopScreenPauseProjection(NativeA32Memory& memory, TopScreenPauseProjectionState& state, std::string* error,
                                   const TopScreenUiConfig* config) {
    // Cleared first, so a call that fails early or moves nothing does not leave the previous
    // call's offsets or gate behind.
    state.offset_x = 0.0f;
    state.offset_y = 0.0f;
    state.quest_gate = false;
    if (!ApplyTopScreenSystemMenuLayerSuppression(memory, nullptr, error)) {
        return false;
    }
    std::uint32_t root = 0, touch = 0, scene = 0, questOwner = 0;
    if (!memory.Read32(kMapRendererRoot, &root) || !memory.Read32(kTouchButtonWord, &touch) ||
        !memory.Read32(kSceneRecord, &scene) || !memory.Read32(kQuestModelOwner, &questOwner)) {
        return Fail(error, "cannot read pause projection roots");
    }
    bool special = false;
    if (!ReadSpecialMode(memory, scene, &special, error)) {
        return false;
    }
    // Set before the page check below, so the gate is current even when an open page ends the
    // call.
    state.quest_gate = (special || touch == 11) && questOwner != 0;
    std::array<std::uint32_t, 4> owners{};
    for (std::size_t i = 0; i < owners.size(); ++i) {
        if (!memory.Read32(kPageOwners[i], &owners[i])) {
            return Fail(error, "cannot read pause page states");
        }
    }
    if (std::any_of(owners.begin(), owners.end(), [](std::uint32_t owner) { return owner != 0; })) {
        return true;  // an open pause page is not moved here
    }
    bool done = false;
    if (!MoveMap(memory, root, state, config, &done, error)) {
        return false;
    }
    // Without a map there is no offset for the icons to follow, so that case ends here as a
    // success.
    return done || MoveIndicators(memory, state, error);
}

}  // namespace WexorNativeGame
