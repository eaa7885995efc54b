/*
 * Moves the game's HUD quads to the player's anchors and hands their drawing to an overlay.
 * PlaceItems and PlaceAction read the vertices from guest memory, move them, keep a copy of the
 * placed result and write back a version whose overlaid quads have no area. Overlay later turns
 * the kept copies into UI primitives, so it depends on an earlier successful placement, recorded
 * in itemsValid and actionValid. The anchors are shared under TouchHudMutex; the switches and the
 * aspect are atomics read at each use. InitializeTouch separately loads the touch, menu size and
 * audio options from the engine configuration.
 */
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "vuri/Context.h"
#include "vuri/audio/OutputControls.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace SolvaneFrontend {

TouchHudBridge NativeTouchHud;
// Guarded by TouchHudMutex; the placement code reads it through CopyAnchors.
TouchHudAnchors TouchHudLayout;
std::mutex TouchHudMutex;
std::atomic<bool> TouchHudActive{false};
std::atomic<bool> TouchHudLive{false};
// 5/3 is 400/240, the aspect at which the HUD canvas is exactly the top screen with no margin.
std::atomic<float> TouchHudAspect{5.0f / 3.0f};

namespace {

// The game's HUD vertices: 4 per quad, each (x, y, z); the action quads' UVs (u, v) and colours (RGBA).
constexpr std::size_t kVertexFloats = 3;
constexpr std::size_t kQuadFloats = 4 * kVertexFloats;
constexpr std::size_t kItemQuads = 33;
constexpr std::size_t kItemFloats = kItemQuads * kQuadFloats;  // 396
constexpr std::size_t kActionFloats = 2 * kQuadFloats;         // 24
constexpr std::size_t kQuadBytes = kQuadFloats * sizeof(float);

// The item buttons' quads for anchors 1..7, and the quads drawn by the overlay (hidden in the game's own).
constexpr std::array<std::size_t, 7> kAnchorQuads{5, 6, 7, 9, 11, 10, 8};
// Quads 5 to 11 are moved by an anchor of their own, the last four follow one of them. Overlay
// tells the groups apart by quad <= 11, so a change here must keep that split.
constexpr std::array<std::size_t, 11> kOverlayQuads{5, 6, 7, 8, 9, 10, 11, 12, 23, 28, 29};
// The overlay's corners, as game vertices: the renderer draws (0, 1, 2) and (2, 1, 3).
constexpr std::array<std::size_t, 4> kCornerVertices{2, 3, 0, 1};

constexpr float kTopWidth = 400.0f;
constexpr float kTopHeight = 240.0f;
constexpr float kActionButtonShape = 1.35f;  // a button quad is wider than this many times its height

constexpr wexor::ui::UiPrimitiveRole kItemIconRole = 8;
constexpr wexor::ui::UiPrimitiveRole kItemFollowerRole = 9;
constexpr wexor::ui::UiPrimitiveRole kActionRole = 7;
constexpr std::uint32_t kItemIconLayer = 20;
constexpr std::uint32_t kItemFollowerLayer = 21;
constexpr std::uint32_t kActionLayer = 22;

bool Unit(float value) {
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

// TouchHudCanvas divides by the aspect, so zero must be refused along with negative and non-finite
// values.
bool UsableAspect(float aspect) {
    return std::isfinite(aspect) && aspect > 0.0f;
}

// Maps an anchor fraction to game coordinates, with the canvas centred on the 400x240 screen. On a
// 480x240 canvas, x = 0 gives -40 and x = 1 gives 440, so positions outside 0..400 are normal on
// wide displays.
std::array<float, 2> Target(const TouchHudAnchor& anchor, const std::array<float, 2>& canvas) {
    return {canvas[0] * (anchor.x - 0.5f) + kTopWidth / 2.0f, canvas[1] * (anchor.y - 0.5f) + kTopHeight / 2.0f};
}

// Quad 5, vertex 2 is float 5 * 12 + 2 * 3 = 66, and its y is 67. There is no bounds check:
// callers check the span's size first.
float& X(std::span<float> floats, std::size_t quad, std::size_t vertex) {
    return floats[quad * kQuadFloats + vertex * kVertexFloats];
}

float& Y(std::span<float> floats, std::size_t quad, std::size_t vertex) {
    return floats[quad * kQuadFloats + vertex * kVertexFloats + 1];
}

std::array<float, 2> QuadMean(std::span<float> floats, std::size_t quad) {
    std::array<float, 2> mean{};
    for (std::size_t v = 0; v < 4; ++v) {
        mean[0] += X(floats, quad, v) / 4.0f;
        mean[1] += Y(floats, quad, v) / 4.0f;
    }
    return mean;
}

// Adds the same offset to all four vertices, so size and shape survive; z is left alone.
void MoveQuad(std::span<float> floats, std::size_t quad, const std::array<float, 2>& delta) {
    for (std::size_t v = 0; v < 4; ++v) {
        X(floats, quad, v) += delta[0];
        Y(floats, quad, v) += delta[1];
    }
}

// Puts all four vertices on one point. The quad then has no area and draws nothing, which is how
// quads are hidden without changing the game's quad count.
void SetQuad(std::span<float> floats, std::size_t quad, const std::array<float, 2>& point) {
    for (std::size_t v = 0; v < 4; ++v) {
        X(floats, quad, v) = point[0];
        Y(floats, quad, v) = point[1];
    }
}

// Width and height of a quad's vertices.
std::array<float, 2> QuadExtent(std::span<float> floats, std::size_t quad) {
    float minX = X(floats, quad, 0);
    float maxX = minX;
    float minY = Y(floats, quad, 0);
    float maxY = minY;
    for (std::size_t v = 1; v < 4; ++v) {
        minX = std::min(minX, X(floats, quad, v));
        maxX = std::max(maxX, X(floats, quad, v));
        minY = std::min(minY, Y(floats, quad, v));
        maxY = std::max(maxY, Y(floats, quad, v));
    }
    return {maxX - minX, maxY - minY};
}

// Copying instead of casting the pointer avoids alignment and aliasing trouble. Bytes must be a
// multiple of sizeof(float), since the array length rounds down while the copy takes all of Bytes.
template <std::size_t Bytes>
std::array<float, Bytes / sizeof(float)> AsFloats(const std::array<std::uint8_t, Bytes>& bytes) {
    std::array<float, Bytes / sizeof(float)> floats{};
    std::memcpy(floats.data(), bytes.data(), Bytes);
    return floats;
}

template <std::size_t Count>
std::array<std::uint8_t, Count * sizeof(float)> AsBytes(const std::array<float, Count>& floats) {
    std::array<std::uint8_t, Count * sizeof(float)> bytes{};
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}

// Returns a copy so that one placement works with one consistent layout and the mutex is not held
// during guest memory access.
TouchHudAnchors CopyAnchors() {
    std::lock_guard<std::mutex> lock(TouchHudMutex);
    return TouchHudLayout;
}

// One textured quad of the overlay: the game's corners 2, 3, 0, 1 moved from the HUD canvas onto the
// 400x240 top-screen canvas, each with its UV (the game's v runs upwards).
wexor::ui::UiPrimitive OverlayQuad(std::span<float> positions, std::size_t quad, const float* uvs,
                                   const std::array<float, 2>& canvas) {
    // Undoes the centring done by Target. On a 480 wide canvas the offset is 40, so game x = -40
    // lands at 0 and x = 440 at 480 / 480 * 400 = 400.
    const float offsetX = (canvas[0] - kTopWidth) / 2.0f;
    const float offsetY = (canvas[1] - kTopHeight) / 2.0f;
    wexor::ui::UiPrimitive primitive;
    primitive.subsystem = wexor::ui::UiSubsystem::GameplayHud;
    primitive.source_quad = static_cast<std::uint32_t>(quad);
    primitive.intensity = 1.0f;
    primitive.use_quad = true;
    for (std::size_t corner = 0; corner < 4; ++corner) {
        const std::size_t vertex = kCornerVertices[corner];
        primitive.quad[corner] = {(X(positions, quad, vertex) + offsetX) / canvas[0] * kTopWidth,
                                  (Y(positions, quad, vertex) + offsetY) / canvas[1] * kTopHeight, uvs[vertex * 2],
                                  1.0f - uvs[vertex * 2 + 1]};
    }
    // Bookkeeping only: the renderer draws the quad.
    const auto [minX, maxX] =
        std::minmax({primitive.quad[0].x, primitive.quad[1].x, primitive.quad[2].x, primitive.quad[3].x});
    const auto [minY, maxY] =
        std::minmax({primitive.quad[0].y, primitive.quad[1].y, primitive.quad[2].y, primitive.quad[3].y});
    primitive.destination = {primitive.quad[0].x, primitive.quad[0].y, maxX - minX, maxY - minY};
    return primitive;
}

}  // namespace

// Requires anchors 0 to 7, including the action button's anchor 0, although the item placement
// does not move that one. Anchor 8 is checked separately because only manual-jump mode 2 uses it.
bool ValidTouchHudAnchors(const TouchHudAnchors& anchors) {
    for (std::size_t k = 0; k < 8; ++k) {
        if (!anchors[k].present || !Unit(anchors[k].x) || !Unit(anchors[k].y)) {
            return false;
        }
    }
    return true;
}

// Extends 400x240 along one axis until it has the given aspect, never shrinking the other. Aspect
// 2 gives 480x240; aspect 4/3 gives 400x300. The aspect must have passed UsableAspect.
std::array<float, 2> TouchHudCanvas(float aspect) {
    return {std::max(aspect * kTopHeight, kTopWidth), std::max(kTopWidth / aspect, kTopHeight)};
}

bool PlaceTouchHud(std::span<float> items, const TouchHudAnchors& anchors, std::int32_t manualJumpMode,
                   float hudAspect) {
    // In mode 2 anchor 8 takes the place of anchor 2.
    const bool alternative = manualJumpMode == 2;
    if (alternative && (!anchors[8].present || !Unit(anchors[8].x) || !Unit(anchors[8].y))) {
        return false;
    }
    // All checks come before the first vertex is changed, so a false result leaves the span
    // untouched. The size check also covers the fixed quad indices used below, up to 29.
    if (items.size() < kItemFloats || !ValidTouchHudAnchors(anchors) || !UsableAspect(hudAspect)) {
        return false;
    }
    const std::array<float, 2> canvas = TouchHudCanvas(hudAspect);
    std::array<std::array<float, 2>, 8> delta{};
    for (std::size_t k = 1; k <= 7; ++k) {
        const std::size_t quad = kAnchorQuads[k - 1];
        const TouchHudAnchor& anchor = (k == 2 && alternative) ? anchors[8] : anchors[k];
        const std::array<float, 2> target = Target(anchor, canvas);
        const std::array<float, 2> mean = QuadMean(items, quad);
        // The offset is kept per anchor because the following quads need it again. A mean of (300,
        // 100) and a target of (440, 120) give (140, 20).
        delta[k] = {target[0] - mean[0], target[1] - mean[1]};
        MoveQuad(items, quad, delta[k]);
    }
    // These quads take the offset of the button they belong to instead of being centred on the
    // anchor, which keeps their position relative to it: 12 goes with quad 10, 23 with 11, 28 with
    // 6 and 29 with 7. In mode 2, quad 28 therefore follows anchor 8 too.
    MoveQuad(items, 12, delta[6]);
    MoveQuad(items, 23, delta[5]);
    MoveQuad(items, 28, delta[2]);
    MoveQuad(items, 29, delta[3]);
    // Quads 1 to 4 are not in kOverlayQuads either, so once collapsed they are drawn by neither
    // side.
    for (std::size_t quad = 1; quad <= 4; ++quad) {
        SetQuad(items, quad, {0.0f, 0.0f});
    }
    return true;
}

// Centres the button-shaped quads on the anchor and collapses the others onto it. Unlike the item
// anchors, this one need only be finite, not within 0..1.
bool PlaceTouchAction(std::span<float> action, const TouchHudAnchor& anchor, float hudAspect) {
    // A position that is not a number would be written into the game's vertices.
    if (action.size() != kActionFloats || !anchor.present || !std::isfinite(anchor.x) || !std::isfinite(anchor.y) ||
        !UsableAspect(hudAspect)) {
        return false;
    }
    const std::array<float, 2> target = Target(anchor, TouchHudCanvas(hudAspect));
    for (std::size_t quad = 0; quad < 2; ++quad) {
        const auto [width, height] = QuadExtent(action, quad);
        // A 60x40 quad is moved, as 60 > 54; a 50x40 one is collapsed. The height limit keeps flat
        // quads from passing the ratio test with almost any width.
        if (height >= 1.0f && width > kActionButtonShape * height) {
            const std::array<float, 2> mean = QuadMean(action, quad);
            MoveQuad(action, quad, {target[0] - mean[0], target[1] - mean[1]});
        } else {
            // A collapsed quad has zero extent, which Overlay later uses to skip it.
            SetQuad(action, quad, target);
        }
    }
    return true;
}

// The action model's address is not required here: without it PlaceAction still moves the button
// and leaves its drawing to the game.
bool TouchHudBridge::Bound() const {
    const Configuration& c = configuration;
    return c.itemsHookPc != 0 && c.actionHookPc != 0 && c.itemLayout != 0 && c.flagA != 0 && c.flagB != 0 &&
           c.actionPointer != 0 && c.uvTable != 0;
}

// Replaces the configuration, the kept copies and the valid flags together, so no placement
// outlives the addresses it came from.
void TouchHudBridge::Reset() {
    *this = TouchHudBridge{};
}

// True only while the HUD is active and both flag bytes read as zero. A failed read counts as not
// in gameplay.
bool TouchHudBridge::Gameplay(WexorNativeGame::NativeA32Memory& memory) const {
    if (!Bound() || !TouchHudActive.load()) {
        return false;
    }
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    return memory.Read8(configuration.flagA, &flagA) && memory.Read8(configuration.flagB, &flagB) && flagA == 0 &&
           flagB == 0;
}

// The placed layout is kept only once the game's copy, with the overlay's quads hidden, is written back:
// otherwise the game would still draw the icons the overlay draws.
void TouchHudBridge::PlaceItems(WexorNativeGame::NativeA32Memory& memory) {
    // Cleared first, so every early return below also stops Overlay from drawing an outdated
    // layout.
    itemsValid = false;
    if (!Gameplay(memory)) {
        return;
    }
    std::array<std::uint8_t, kItemLayoutBytes> bytes{};
    if (!memory.ReadBytes(configuration.itemLayout, bytes)) {
        return;
    }
    std::array<float, kItemFloats> items = AsFloats(bytes);
    if (!PlaceTouchHud(items, CopyAnchors(), TouchManualJumpMode.load(), TouchHudAspect.load())) {
        return;
    }
    // Taken before the loop below collapses the overlay's quads, since Overlay needs their real
    // positions.
    const std::array<std::uint8_t, kItemLayoutBytes> placed = AsBytes(items);
    for (const std::size_t quad : kOverlayQuads) {
        SetQuad(items, quad, {0.0f, 0.0f});
    }
    if (!memory.WriteBytes(configuration.itemLayout, AsBytes(items))) {
        return;
    }
    placedItems = placed;
    itemsValid = true;
    // The extra quads follow directly after the 33 item quads, at 33 * 48 = 1584 bytes. Zeroing
    // them hides them; 48 extra quads are 2304 bytes. With any other count that memory is not
    // touched.
    if (quadCount == kItemQuads && (extraQuadCount == 48 || extraQuadCount == 64)) {
        memory.Fill(configuration.itemLayout + static_cast<std::uint32_t>(kItemLayoutBytes),
                    extraQuadCount * kQuadBytes, 0);
    }
}

void TouchHudBridge::PlaceAction(WexorNativeGame::NativeA32Memory& memory) {
    actionValid = false;
    if (!Gameplay(memory)) {
        return;
    }
    std::uint32_t quads = 0;
    std::array<std::uint8_t, kActionQuadBytes> bytes{};
    // The vertex address is read anew on each call, and a null one means there is nothing to
    // place.
    if (!memory.Read32(configuration.actionPointer, &quads) || quads == 0 || !memory.ReadBytes(quads, bytes)) {
        return;
    }
    std::array<float, kActionFloats> action = AsFloats(bytes);
    if (!PlaceTouchAction(action, CopyAnchors()[0], TouchHudAspect.load())) {
        return;
    }
    const std::array<std::uint8_t, kActionQuadBytes> placed = AsBytes(action);
    std::uint32_t model = 0;
    std::uint32_t uvPointer = 0;
    std::uint32_t colourPointer = 0;
    std::array<std::uint8_t, kActionUvBytes> uvs{};
    std::array<std::uint8_t, kActionColourBytes> colours{};
    // The overlay can take over the button only if its UVs and colours are readable too. Any null
    // pointer or failed read in this chain leaves the drawing to the game.
    const bool drawn = configuration.actionModelPointer != 0 &&
                       memory.Read32(configuration.actionModelPointer, &model) && model != 0 &&
                       memory.Read32(model + 20, &uvPointer) && memory.Read32(model + 24, &colourPointer) &&
                       uvPointer != 0 && colourPointer != 0 && memory.ReadBytes(uvPointer, uvs) &&
                       memory.ReadBytes(colourPointer, colours);
    if (drawn) {
        SetQuad(action, 0, {0.0f, 0.0f});
        SetQuad(action, 1, {0.0f, 0.0f});
    }
    // The moved vertices are written back in both cases. When the overlay cannot draw the button
    // they are still visible at the new place, and actionValid stays false so it is not drawn
    // twice.
    if (!memory.WriteBytes(quads, AsBytes(action)) || !drawn) {
        return;
    }
    placedAction = placed;
    actionUvs = uvs;
    actionColours = colours;
    actionValid = true;
}

std::vector<wexor::ui::UiPrimitive> TouchHudBridge::Overlay(WexorNativeGame::NativeA32Memory& memory,
                                                            const wexor::ui::UiTextureIdentity& icons,
                                                            const wexor::ui::UiTextureIdentity* action) const {
    // Gameplay is tested again because the flags may have changed since the quads were placed.
    if (!itemsValid || !TouchHudLive.load() || !Gameplay(memory)) {
        return {};
    }
    std::array<std::uint8_t, kUvTableBytes> uvBytes{};
    if (!memory.ReadBytes(configuration.uvTable, uvBytes)) {
        return {};
    }
    // Loaded once so that all quads share one canvas, and checked again because it may differ from
    // the value the placement accepted.
    const float aspect = TouchHudAspect.load();
    if (!UsableAspect(aspect)) {
        return {};
    }
    const std::array<float, kUvTableBytes / sizeof(float)> uvs = AsFloats(uvBytes);
    const std::array<float, 2> canvas = TouchHudCanvas(aspect);
    const float opacity = TouchIconOpacity.load();
    std::array<float, kItemFloats> items = AsFloats(placedItems);
    std::vector<wexor::ui::UiPrimitive> primitives;
    for (const std::size_t quad : kOverlayQuads) {
        // Each quad has four UV pairs, so quad 5 starts at float 40 of the table.
        wexor::ui::UiPrimitive primitive = OverlayQuad(items, quad, &uvs[quad * 8], canvas);
        const bool icon = quad <= 11;
        primitive.role = icon ? kItemIconRole : kItemFollowerRole;
        primitive.layer = icon ? kItemIconLayer : kItemFollowerLayer;
        primitive.texture = icons;
        primitive.color = {1.0f, 1.0f, 1.0f, opacity};
        primitives.push_back(std::move(primitive));
    }
    // Without an action texture or a valid action placement the item quads are still returned.
    if (action == nullptr || !actionValid) {
        return primitives;
    }
    std::array<float, kActionFloats> quads = AsFloats(placedAction);
    const std::array<float, kActionUvBytes / sizeof(float)> actionUv = AsFloats(actionUvs);
    const std::array<float, kActionColourBytes / sizeof(float)> colour = AsFloats(actionColours);
    for (std::size_t quad = 0; quad < 2; ++quad) {
        const auto [width, height] = QuadExtent(quads, quad);
        // Skips quads that PlaceTouchAction collapsed. Written as a negation so that an extent
        // that is not a number is skipped as well.
        if (!(width >= 1.0f && height >= 1.0f)) {
            continue;
        }
        wexor::ui::UiPrimitive primitive = OverlayQuad(quads, quad, &actionUv[quad * 8], canvas);
        primitive.role = kActionRole;
        primitive.layer = kActionLayer;
        primitive.texture = *action;
        // Each quad has 16 colour floats, RGBA for four vertices; the first vertex's colour is
        // used for the whole quad. Its alpha is scaled by the icon opacity: 0.8 at opacity 0.5
        // becomes 0.4.
        const float* first = &colour[quad * 16];
        primitive.color = {first[0], first[1], first[2], first[3] * opacity};
        primitives.push_back(std::move(primitive));
    }
    return primitives;
}

namespace {

// Null when there is no engine context, so callers must test the result.
std::shared_ptr<Vuri::Config> EngineConfig() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

// A ZL or ZR action: none (-1) below 0.
std::int32_t ShoulderAction(std::int32_t value) {
    // For example -7 becomes -1, 3 stays 3 and 20 becomes 15.
    return value < 0 ? -1 : std::min(value, 15);
}

}  // namespace

// Loads the saved options into the shared variables, limiting numeric ones to their ranges.
// Without a configuration it returns early and they all keep their current values.
void InitializeTouch() {
    const std::shared_ptr<Vuri::Config> config = EngineConfig();
    if (config == nullptr) {
        return;
    }
    TouchIconOpacity.store(std::clamp(config->GetFloat("Touch.IconOpacity", 1.0f), 0.0f, 1.0f));
    TouchHudRequested.store(config->GetBool("Touch.ItemIcons", true));
    TouchVisibility.enabled.store(config->GetBool("Touch.Enabled", false));
    // Not read from the configuration: each initialisation starts with the controls not hidden.
    TouchVisibility.hidden.store(false);
    // A saved 0 becomes 0.1 here, whereas the icon opacity above may go down to 0.
    TouchOpacity.store(std::clamp(config->GetFloat("Touch.Opacity", 0.28f), 0.1f, 0.75f));
    TouchSize.store(std::clamp(config->GetFloat("Touch.Scale", 1.0f), 0.75f, 1.25f));
    TouchFloating.store(config->GetBool("Touch.Floating", true));
    TouchExtraShoulders.store(config->GetBool("Touch.ExtraShoulders", false));
    TouchZLAction.store(ShoulderAction(config->GetInt("Touch.ZLAction", -1)));
    TouchZRAction.store(ShoulderAction(config->GetInt("Touch.ZRAction", -1)));
    TouchFaceLayout.store(std::clamp(config->GetInt("Touch.FaceLayout", 0), 0, 2));
    MenuSize = std::clamp(config->GetFloat("Interface.Scale", 1.0f), 0.8f, 1.25f);
    const float volume = config->GetFloat("Audio.Volume", 1.0f);
    // std::clamp passes NaN through, because its comparisons are all false, so a non-finite volume
    // is replaced by full volume before it reaches the output.
    Solvane::OutputVolume.store(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f);
    Solvane::OutputMuted.store(config->GetBool("Audio.Muted", false));
}

}  // namespace SolvaneFrontend
