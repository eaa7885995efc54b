/*
 * Walks a fixed table of quad numbers, reads each quad from the guest's touch renderer and appends
 * it as a HUD primitive at the table's position. The touch-button word, the dungeon-key gate and
 * the renderer's streams are all read before the first append, so a failure there leaves the list
 * as it was. A hidden quad is still appended, with zero alpha or parked off screen, so a full pass
 * adds one primitive per table row.
 */
#include "game/topscreen/hud/TopScreenNativeTouchCopies.h"

#include <array>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/hud/TopScreenDungeonKeyGate.h"
#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/hud/TopScreenHudRendererQuad.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kTouchCopyOwner = 0x005D4A8C;
constexpr std::uint32_t kTouchRenderer = 0x0050AF38;
constexpr std::uint32_t kTouchButton = 0x0050AF68;
constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kKeyQuad = 27;
constexpr std::uint32_t kFirstBottomCentre = 86;
constexpr std::uint32_t kLastBottomCentre = 91;

struct TouchCopyEntry {
    std::uint32_t quad;
    TopScreenHudPoint source;
    TopScreenHudPoint target;
    TopScreenHudPoint restoration_target;
};

// Row order matters: the loop takes the first two rows as the page buttons by index, while the key
// and the bottom-centre pieces are recognised by quad number. Only the page buttons have a
// different place in the restoration layout.
constexpr std::array<TouchCopyEntry, 10> kTouchCopies = {{
    {34, {278, 149}, {229, 11}, {339, 55}},
    {35, {278, 149}, {229, 11}, {339, 55}},
    {26, {2, 111}, {4, 216}, {4, 216}},
    {27, {2, 151}, {4, 196}, {4, 196}},
    {86, {88, 8}, {128, 210}, {128, 210}},
    {87, {88, 8}, {128, 210}, {128, 210}},
    {88, {88, 8}, {128, 210}, {128, 210}},
    {89, {88, 8}, {128, 210}, {128, 210}},
    {90, {88, 8}, {128, 210}, {128, 210}},
    {91, {88, 8}, {128, 210}, {128, 210}},
}};

// The page buttons are not shown while these touch buttons are up.
bool HidesPageButtons(std::uint32_t touchButton) {
    // Values 10 and 11 still show the page buttons, as 0 to 6 do; 7, 8, 9 and everything from 12
    // up hide them.
    return touchButton > 11 || (touchButton >= 7 && touchButton <= 9);
}

}  // namespace

bool AppendTopScreenNativeTouchCopies(NativeA32Memory& memory, const wexor::ui::UiTextureIdentity& texture,
                                      std::vector<wexor::ui::UiPrimitive>& primitives,
                                      TopScreenNativeTouchCopyStats* stats, std::string* error,
                                      const TopScreenUiConfig* config, bool touchCopyLatch) {
    if (IsTopScreenHudTextureEmpty(texture)) {
        return false;
    }
    std::uint32_t touchButton = 0;
    std::uint32_t scene = 0;
    if (!memory.Read32(kTouchButton, &touchButton) || !memory.Read32(kSceneWord, &scene)) {
        return Fail(error, "cannot read native TopScreen touch-copy visibility state");
    }
    TopScreenDungeonKeyGate keys;
    switch (ReadTopScreenDungeonKeyGate(memory, scene, &keys)) {
        case TopScreenDungeonKeyGateRead::SceneUnreadable:
            return Fail(error, "cannot read native TopScreen touch-copy scene");
        case TopScreenDungeonKeyGateRead::KeyUnreadable:
            return Fail(error, "cannot read native TopScreen touch-copy save flag");
        case TopScreenDungeonKeyGateRead::Read:
            break;
    }
    std::uint32_t renderer = 0;
    // A zero renderer is an error here, while ApplyTopScreenNativeTouchQuad28Layout takes the same
    // word at zero as nothing to do.
    if (!memory.Read32(kTouchRenderer, &renderer) || renderer == 0) {
        return Fail(error, "native PauseTouchButton renderer is unavailable");
    }
    TopScreenRendererStreams streams;
    if (!ReadTopScreenRendererStreams(memory, renderer, &streams) || streams.positions == 0 || streams.uvs == 0 ||
        streams.colours == 0 || streams.translations == 0) {
        return Fail(error, "native PauseTouchButton geometry stream is unavailable");
    }
    // Without a config the normal targets apply.
    const bool restoration = config != nullptr && config->hud_layout == TopScreenHudLayout::Restoration;
    TopScreenNativeTouchCopyStats counted;
    counted.entries = static_cast<std::uint32_t>(kTouchCopies.size());
    bool ok = true;
    for (std::size_t e = 0; e < kTouchCopies.size(); ++e) {
        const TouchCopyEntry& entry = kTouchCopies[e];
        TopScreenRendererQuad quad;
        if (!ReadTopScreenRendererQuad(memory, streams, entry.quad, &quad)) {
            ok = Fail(error, "cannot read a native PauseTouchButton source quad");
            break;
        }
        const bool bottomCentre = entry.quad >= kFirstBottomCentre && entry.quad <= kLastBottomCentre;
        const bool pageButton = e < 2;
        // The uvs are (u, v) pairs per vertex, so 5 and 7 are the v of the third and fourth
        // vertices; the other two keep the game's values. The change has to come before
        // TopScreenRendererQuadUv reads the quad below.
        if (bottomCentre) {
            // Their rows sit one texel lower in the texture than the game's uvs say.
            quad.uvs[5] += 1.0f / 256.0f;
            quad.uvs[7] += 1.0f / 256.0f;
        }
        // A count of zero keys still shows the key quad, since 0 passes the test; a negative count
        // or a false dungeon flag hides it.
        const bool hidden = (pageButton && HidesPageButtons(touchButton)) ||
                            (entry.quad == kKeyQuad && !(keys.dungeon && keys.keys >= 0));
        TopScreenHudPrimitiveFill fill;
        fill.role = bottomCentre ? 23 : 22;
        fill.owner_address = kTouchCopyOwner;
        fill.descriptor_address = renderer;
        fill.source_quad = entry.quad;
        fill.destination = TopScreenRendererQuadDestination(
            quad, {entry.source, restoration ? entry.restoration_target : entry.target, 1.0f});
        fill.uv = TopScreenRendererQuadUv(quad);
        fill.color = {quad.color[0], quad.color[1], quad.color[2], hidden ? 0.0f : quad.color[3]};
        fill.layer = 13;
        fill.visible = fill.color.a != 0.0f;
        // This must follow the normal fill, whose destination it replaces. The colour may still
        // have a nonzero alpha, so the visible flag is cleared on its own.
        if (pageButton && touchCopyLatch) {
            fill.destination = {500.0f, 300.0f, 0.0f, 0.0f};
            fill.visible = false;
        }
        AppendTopScreenHudPrimitive(primitives, texture, fill);
        ++counted.copied;
        counted.visible += fill.visible ? 1 : 0;
        counted.bottom_centre_seen += bottomCentre ? 1 : 0;
        counted.bottom_centre_visible += bottomCentre && fill.visible ? 1 : 0;
    }
    // Also written after a failed quad read, when `copied` is below `entries` and tells how many
    // rows were finished. The early returns above leave the caller's stats untouched.
    if (stats != nullptr) {
        *stats = counted;
    }
    return ok;
}

}  // namespace WexorNativeGame
