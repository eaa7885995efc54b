/*
 * Samples three page owner words and the pad word from guest memory into a small struct, then
 * turns that struct into four HUD primitives. The struct is the sole link between the two steps,
 * so the append touches no guest memory and can run on stored inputs. A successful read has to
 * come first for the hint to show, since default inputs count as no page open.
 */
#include "game/topscreen/hud/TopScreenTabHint.h"

#include <cstdint>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kTabHintOwner = 0x005D4A0C;
constexpr std::uint32_t kPageOwners[] = {0x0050672C, 0x00504484, 0x00506CE8};
constexpr std::uint32_t kPadWord = 0x005655A0;
constexpr std::uint32_t kPadL = 1u << 9;
constexpr std::uint32_t kPadR = 1u << 8;
constexpr float kHeldShade = 0.55f;

}  // namespace

bool ReadTopScreenTabHintInputs(NativeA32Memory& memory, TopScreenTabHintInputs* out) {
    if (out == nullptr) {
        return false;
    }
    TopScreenTabHintInputs inputs;
    // All three owners are read even after one is found set, so an unreadable word fails the call
    // whichever page is open.
    for (const std::uint32_t owner : kPageOwners) {
        std::uint32_t value = 0;
        if (!memory.Read32(owner, &value)) {
            return false;
        }
        inputs.page_open = inputs.page_open || value != 0;
    }
    std::uint32_t pad = 0;
    if (!memory.Read32(kPadWord, &pad)) {
        return false;
    }
    // The pad bits are sampled whether or not a page is open; the append ignores them while
    // page_open is false.
    inputs.left_held = (pad & kPadL) != 0;
    inputs.right_held = (pad & kPadR) != 0;
    *out = inputs;
    return true;
}

std::size_t AppendTopScreenTabHintPresentation(const TopScreenTabHintInputs& inputs,
                                               const wexor::ui::UiTextureIdentity& texture,
                                               std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture) || !inputs.page_open) {
        return 0;
    }
    struct Piece {
        wexor::ui::UiPrimitiveRole role;
        wexor::ui::UiRect destination;
        float atlas_x, atlas_y, atlas_w, atlas_h;
        bool darkened;
    };
    const Piece pieces[] = {
        {13, {65.5f, 206.0f, 41.0f, 42.0f}, 401.0f, 196.0f, 18.0f, 18.0f, false},
        {13, {293.5f, 206.0f, 41.0f, 42.0f}, 401.0f, 196.0f, 18.0f, 18.0f, false},
        {22, {65.575f, 208.3f, 38.85f, 29.4f}, 462.0f, 108.0f, 37.0f, 28.0f, inputs.left_held},
        {22, {295.575f, 208.3f, 38.85f, 29.4f}, 240.0f, 117.0f, 37.0f, 28.0f, inputs.right_held},
    };
    std::uint32_t quad = 0;
    for (const Piece& piece : pieces) {
        TopScreenHudPrimitiveFill fill;
        fill.role = piece.role;
        fill.owner_address = kTabHintOwner;
        // Numbers the pieces 0 to 3 in table order, and the final count of 4 is also the return
        // value.
        fill.source_quad = quad++;
        fill.destination = piece.destination;
        fill.uv = TopScreenHudAtlasUv(piece.atlas_x, piece.atlas_y, piece.atlas_w, piece.atlas_h);
        if (piece.darkened) {
            // Only the colour channels drop to 0.55; alpha stays 1, so a held glyph darkens
            // without turning translucent.
            fill.color = {kHeldShade, kHeldShade, kHeldShade, 1.0f};
        }
        fill.layer = 14;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    return quad;
}

}  // namespace WexorNativeGame
