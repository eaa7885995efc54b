/*
 * Draws what the D-pad directions are assigned to on the top screen, as textured quads appended to
 * the caller's list. ReadTopScreenDpadPresentationState first takes a snapshot of the hero's
 * equipment from guest memory, and the drawing code then works from that snapshot alone.
 * AppendTopScreenDpadPresentation decides whether anything is shown, picks the child or adult
 * assignment, and adds the lit arms of the view action before the item icons and their badges.
 * ResolveItem is the common rule for which item an action stands for, so an icon and its badge
 * agree on whether the action is available.
 */
#include "game/topscreen/hud/TopScreenDpadPresentation.h"

#include <algorithm>
#include <array>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "game/ui_model/resources/WexorItemIconAtlas.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using Action = TopScreenDpadAction;

constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kOwnedHalf = 0x00587A0E;
constexpr std::uint32_t kEquippedHalf = 0x005879E2;
constexpr std::uint32_t kZrItemByte = 0x005879DB;
constexpr std::uint32_t kZlItemByte = 0x005879DC;
constexpr std::uint32_t kItemSlotBytes = 0x0053CC44;
constexpr std::uint32_t kInventoryBytes = 0x005879E4;
// Highest slot number that OwnedInSlot looks up, which makes the inventory 24 bytes long.
constexpr std::uint8_t kLastSlot = 23;

constexpr std::uint16_t kOwnedSword2 = 0x0002;
constexpr std::uint16_t kOwnedSword3 = 0x0004;
constexpr std::uint16_t kOwnedShield2 = 0x0020;
constexpr std::uint16_t kOwnedShield3 = 0x0040;
// Three ownership bits in one mask, counted by the tunic toggle.
constexpr std::uint16_t kOwnedTunics = 0x0700;
constexpr std::uint16_t kOwnedHeavyBoots = 0x2000;
constexpr std::uint16_t kOwnedFloatingBoots = 0x4000;
constexpr std::uint8_t kHeavyBoots = 69;
constexpr std::uint8_t kFloatingBoots = 70;

constexpr std::uint32_t kDpadOwner = 0x005D4A8C;
constexpr wexor::ui::UiPrimitiveRole kDpadRole = 7;
constexpr std::uint32_t kIconLayer = 13;
constexpr std::uint32_t kBadgeLayer = 14;
// Quad numbers keep the parts apart: icons use 0 to 3, badges 4 to 7, and lit arms count up from
// here to 41 at most.
constexpr std::uint32_t kArmFirstQuad = 38;
constexpr float kItemAtlasSize = 512.0f;

// Up, down, left, right.
constexpr std::array<float, 4> kAnchorX{30.0f, 29.0f, 9.0f, 51.0f};
// Indexed by direction like kAnchorX. Icons are centred on these points, and lit arms are placed
// relative to the first one.
constexpr std::array<float, 4> kAnchorY{45.0f, 90.0f, 67.0f, 67.0f};
// The lit arm sits a little right of the anchor on the vertical arms.
constexpr std::array<float, 4> kArmNudgeX{1.0f, 2.0f, 0.0f, 0.0f};

// The equipped half holds four 4-bit fields. A value of 0x2113 means sword 3, shield 1, tunic 1
// and boots 2, read with shifts 0, 4, 8 and 12.
std::uint16_t Field(std::uint16_t equipped, int shift) {
    return static_cast<std::uint16_t>((equipped >> shift) & 0xF);
}

// A 4-bit field can hold 0 to 15. The toggles add it to a base id, so a value outside 1 to 3 would
// name an item of another kind.
bool InRange(std::uint16_t value) {
    return value >= 1 && value <= 3;
}

// Bit 8 marks a valid answer, which keeps item id 0 (0x100) apart from 0, the answer for "no
// item". Users of the result mask it with 0xFF to get the id back.
std::uint16_t Item(std::uint32_t id) {
    return static_cast<std::uint16_t>(0x100 | (id & 0xFF));
}

// Goes through two tables: the item's slot number first, then the item held in that slot, which
// has to be the same one. The return value tells whether guest memory could be read, and `owned`
// is written only when it is true.
bool OwnedInSlot(NativeA32Memory& memory, std::uint8_t item, bool* owned) {
    std::uint8_t slot = 0;
    if (!memory.Read8(kItemSlotBytes + item, &slot)) {
        return false;
    }
    std::uint8_t held = 0;
    // A slot number past the inventory means the item has no place there. That counts as not owned
    // rather than as a failed read.
    if (slot > kLastSlot) {
        *owned = false;
        return true;
    }
    if (!memory.Read8(kInventoryBytes + slot, &held)) {
        return false;
    }
    *owned = held == item;
    return true;
}

// True for 12 to 19 and for 23, while 20 to 22 leave the icons on. AppendTopScreenDpadPresentation
// then draws nothing at all, the lit arms included.
bool HidesIcons(std::uint32_t touchButton) {
    return (touchButton >= 12 && touchButton <= 19) || touchButton == 23;
}

bool FirstPersonView(const TopScreenAuxiliaryTouchInputs& inputs) {
    return inputs.scene_present && inputs.scene_state == 3 && inputs.scene_substate == 2 && inputs.hud_mode != 0;
}

// Three actions fade on their own. The rest, toggles and boots among them, share otherAlpha.
float GroupAlpha(Action action, const TopScreenDpadPresentationState& state) {
    switch (action) {
        case Action::Velloru:
            return state.velloruAlpha;
        case Action::ItemZr:
            return state.zrAlpha;
        case Action::ItemZl:
            return state.zlAlpha;
        default:
            return state.otherAlpha;
    }
}

void Append(std::vector<wexor::ui::UiPrimitive>& primitives, const wexor::ui::UiTextureIdentity& texture,
            std::uint32_t quad, std::uint32_t layer, wexor::ui::UiRect destination, wexor::ui::UiRect uv,
            wexor::ui::UiColor color) {
    TopScreenHudPrimitiveFill fill;
    fill.role = kDpadRole;
    fill.owner_address = kDpadOwner;
    fill.source_quad = quad;
    fill.destination = destination;
    fill.uv = uv;
    fill.color = color;
    fill.layer = layer;
    AppendTopScreenHudPrimitive(primitives, texture, fill);
}

// The D-pad arm lit for the view action: for each view direction while the icons are drawn, else for the
// first view direction (up when none) while the first-person view is up.
std::size_t AppendViewArms(const TopScreenUiConfig& config, const TopScreenDpadAssignment& assignment,
                           const TopScreenAuxiliaryTouchInputs& inputs, float alpha,
                           const wexor::ui::UiTextureIdentity& uiAtlas,
                           std::vector<wexor::ui::UiPrimitive>& primitives) {
    // Element 4 of the auxiliary touch geometry supplies the arm's position, size, atlas cell and
    // colour. When it is not visible, no direction is lit.
    const TopScreenHudGeometryElement arm =
        BuildTopScreenAuxiliaryTouchGeometry(inputs, {0.0f, 0.0f, 0.0f, 0.0f}, alpha, TopScreenHudLayout::Normal)
            .elements[4];
    if (!arm.visible || IsTopScreenHudTextureEmpty(uiAtlas)) {
        return 0;
    }
    std::size_t appended = 0;
    const auto light = [&](std::size_t d, bool nudge) {
        // The arm's geometry fits the up direction, whose anchor is (30, 45), so subtracting that
        // anchor gives the shift for the others. Left moves by -21 and +22, right by +21 and +22.
        // Down moves by -1 and +45, plus 2 to the right when nudged.
        const float x = arm.x + kAnchorX[d] - 30.0f + (nudge ? kArmNudgeX[d] : 0.0f);
        const float y = arm.y + kAnchorY[d] - 45.0f;
        Append(primitives, uiAtlas, kArmFirstQuad + static_cast<std::uint32_t>(appended), kIconLayer,
               {x, y, arm.w, arm.h}, TopScreenHudAtlasUv(arm.atlas_x, arm.atlas_y, arm.atlas_w, arm.atlas_h),
               {arm.r, arm.g, arm.b, arm.a});
        ++appended;
    };
    // An assignment may name the view action for several directions or for none. The first hit
    // decides the branch below and is also the one lit in first-person view.
    const auto first = std::find(assignment.begin(), assignment.end(), Action::View);
    if (config.render_dpad_icons && first != assignment.end()) {
        for (std::size_t d = 0; d < assignment.size(); ++d) {
            if (assignment[d] == Action::View) {
                light(d, true);
            }
        }
    } else if (FirstPersonView(inputs)) {
        // Also reached with the icons switched on when no direction has the view action. In that
        // case index 0, the up arm, is lit.
        light(first == assignment.end() ? 0 : static_cast<std::size_t>(first - assignment.begin()), false);
    }
    return appended;
}

// The icon texels of an action in the item atlas; false for none.
bool IconTexels(Action action, const TopScreenDpadPresentationState& state, wexor::ui::UiRect* texels) {
    // The minimap toggle stands for no item, so its atlas cell is given here and not looked up by
    // item id.
    if (action == Action::MinimapToggle) {
        *texels = {420.0f, 380.0f, 42.0f, 42.0f};
        return true;
    }
    const std::uint16_t item = ResolveItem(action, state);
    if (item == 0) {
        return false;
    }
    // The mask removes the marker bit that Item adds, leaving the plain id the atlas is keyed by.
    const wexor::ui::WexorItemIconAtlasRegionRecord* region =
        wexor::ui::WexorItemIconAtlasRegion(static_cast<wexor::ui::ItemId>(item & 0xFF));
    // A resolved item can still lack a picture, for instance the 0xFF stored when no instrument is
    // held. Such a direction stays without an icon.
    if (region == nullptr || region->availability != wexor::ui::WexorItemIconAvailability::OnAtlas) {
        return false;
    }
    *texels = {static_cast<float>(region->x), static_cast<float>(region->y), static_cast<float>(region->width),
               static_cast<float>(region->height)};
    return true;
}

std::size_t AppendIcons(const TopScreenDpadAssignment& assignment, const TopScreenDpadPresentationState& state,
                        float alpha, const wexor::ui::UiTextureIdentity& itemAtlas,
                        const wexor::ui::UiTextureIdentity& uiAtlas, std::vector<wexor::ui::UiPrimitive>& primitives) {
    std::size_t appended = 0;
    for (std::size_t d = 0; d < assignment.size(); ++d) {
        const Action action = assignment[d];
        wexor::ui::UiRect texels;
        // The view action is shown by its lit arm and gets no icon here. `texels` is filled only
        // when IconTexels returns true, so it must be tested last and before the quad is built.
        if (action == Action::View || IsTopScreenHudTextureEmpty(itemAtlas) || !IconTexels(action, state, &texels)) {
            continue;
        }
        // The quad number is the direction itself, so skipped directions leave gaps and the other
        // icons keep their numbers. Subtracting 7 centres the 14 by 14 icon on its anchor.
        Append(primitives, itemAtlas, static_cast<std::uint32_t>(d), kIconLayer,
               {kAnchorX[d] - 7.0f, kAnchorY[d] - 7.0f, 14.0f, 14.0f},
               TopScreenHudAtlasUv(texels.x, texels.y, texels.width, texels.height, kItemAtlasSize, kItemAtlasSize),
               {1.0f, 1.0f, 1.0f, alpha * GroupAlpha(action, state)});
        ++appended;
    }
    // Badges come in a second pass, after the icons, and need only the UI atlas, so an empty item
    // atlas does not suppress them. Quad numbers 4 to 7 match directions 0 to 3.
    for (std::size_t d = 0; d < assignment.size() && !IsTopScreenHudTextureEmpty(uiAtlas); ++d) {
        const Action action = assignment[d];
        // The sword and all-boots toggles carry a badge, provided they resolve to an item. A
        // toggle the hero cannot use gets neither icon nor badge.
        if ((action != Action::SwordToggle && action != Action::AllBootsToggle) || ResolveItem(action, state) == 0) {
            continue;
        }
        // Directions 0 and 1 are up and down. There the sword badge moves 2 units to the right,
        // and every badge sits 1 unit higher than its icon.
        const bool vertical = d <= 1;
        const float x = kAnchorX[d] - 7.0f + (vertical && action == Action::SwordToggle ? 2.0f : 0.0f);
        Append(primitives, uiAtlas, static_cast<std::uint32_t>(d + 4), kBadgeLayer,
               {x, kAnchorY[d] - 8.0f, 14.0f, 14.0f}, TopScreenHudAtlasUv(320.0f, 3.0f, 40.0f, 40.0f),
               {1.0f, 1.0f, 1.0f, alpha * state.otherAlpha});
        ++appended;
    }
    return appended;
}

}  // namespace

bool ReadTopScreenDpadPresentationState(NativeA32Memory& memory, TopScreenDpadPresentationState* out) {
    if (out == nullptr) {
        return false;
    }
    // Filled locally and handed over at the end, so a failed read leaves `*out` as it was instead
    // of half updated.
    TopScreenDpadPresentationState state;
    std::uint32_t child = 0;
    bool instrument7 = false;
    bool instrument8 = false;
    // The chain stops at the first failed read. The two instruments go into local flags because
    // the state keeps a single id for both.
    if (!memory.Read32(kChildWord, &child) || !memory.Read16(kOwnedHalf, &state.owned) ||
        !memory.Read16(kEquippedHalf, &state.equipped) || !memory.Read8(kZrItemByte, &state.zrItem) ||
        !memory.Read8(kZlItemByte, &state.zlItem) || !OwnedInSlot(memory, 7, &instrument7) ||
        !OwnedInSlot(memory, 8, &instrument8) || !OwnedInSlot(memory, 14, &state.hasBoomerang) ||
        !OwnedInSlot(memory, 6, &state.hasSlingshot)) {
        return false;
    }
    state.isChild = child != 0;
    // Item 7 wins when both are held. With neither, 0xFF is stored.
    state.instrument = instrument7 ? 7 : (instrument8 ? 8 : 0xFF);
    *out = state;
    return true;
}

// Returns 0 when the action has nothing to show, otherwise 0x100 plus the item id. The toggles
// turn an equipped value of 1 to 3 into neighbouring ids: swords 59 to 61, shields 62 to 64,
// tunics 65 to 67 and boots 68 to 70.
std::uint16_t ResolveItem(TopScreenDpadAction action, const TopScreenDpadPresentationState& state) {
    const std::uint16_t owned = state.owned;
    const std::uint16_t sword = Field(state.equipped, 0);
    const std::uint16_t shield = Field(state.equipped, 4);
    const std::uint16_t tunic = Field(state.equipped, 8);
    const std::uint16_t boots = Field(state.equipped, 12);
    switch (action) {
        case Action::Velloru:
            return Item(state.instrument);
        case Action::DrummetBoots:
            if (state.isChild) return 0;
            // Any one sign is enough: the ownership bit, the boots being worn, or the boots lying
            // on the ZR item. The conditional operator binds more loosely than ||, so it applies
            // to the whole chain.
            return (owned & kOwnedHeavyBoots) != 0 || boots == 2 || state.zrItem == kHeavyBoots ? Item(kHeavyBoots) : 0;
        case Action::SkiffelBoots:
            if (state.isChild) return 0;
            return (owned & kOwnedFloatingBoots) != 0 || boots == 3 || state.zlItem == kFloatingBoots
                       ? Item(kFloatingBoots)
                       : 0;
        case Action::ItemZr:
            return Item(state.zrItem);
        case Action::ItemZl:
            return Item(state.zlItem);
        case Action::SwordToggle: {
            // Needs both swords 2 and 3, while the icon shows the one in hand: sword 2 gives id
            // 60, returned as 0x13C.
            const bool both = (owned & kOwnedSword2) != 0 && (owned & kOwnedSword3) != 0;
            return !state.isChild && both && InRange(sword) ? Item(58u + sword) : 0;
        }
        case Action::AllBootsToggle: {
            // The icon follows the boots being worn, so boots 2 give id 69, the same as
            // kHeavyBoots. With value 0 there is no id to show, even if other boots are owned.
            if (state.isChild || !InRange(boots)) return 0;
            const bool owns = (owned & (kOwnedHeavyBoots | kOwnedFloatingBoots)) != 0 || boots == 2;
            const bool carried = state.zlItem == kFloatingBoots || state.zrItem == kHeavyBoots || boots == 3;
            return owns || carried ? Item(67u + boots) : 0;
        }
        case Action::Boomerang:
            return state.isChild && state.hasBoomerang ? Item(14) : 0;
        case Action::Slingshot:
            return state.isChild && state.hasSlingshot ? Item(6) : 0;
        case Action::TunicToggle: {
            // At least two tunics are needed for a toggle. Owned bits 0x0300 count as 2 and pass,
            // 0x0100 alone does not.
            const int tunics = __builtin_popcount(owned & kOwnedTunics);
            return !state.isChild && InRange(tunic) && tunics >= 2 ? Item(64u + tunic) : 0;
        }
        case Action::ShieldToggle: {
            const bool both = (owned & kOwnedShield2) != 0 && (owned & kOwnedShield3) != 0;
            return !state.isChild && both && InRange(shield) ? Item(61u + shield) : 0;
        }
        // Listed by name without a default, so a compiler that checks switches over enums can
        // point out a newly added action. The value 0 below is what they resolve to.
        case Action::None:
        case Action::View:
        case Action::MinimapToggle:
            break;
    }
    return 0;
}

std::size_t AppendTopScreenDpadPresentation(const TopScreenUiConfig& config,
                                            const TopScreenDpadPresentationState& state,
                                            const TopScreenAuxiliaryTouchInputs& touchInputs, float alpha,
                                            const wexor::ui::UiTextureIdentity& itemAtlas,
                                            const wexor::ui::UiTextureIdentity& uiAtlas,
                                            std::vector<wexor::ui::UiPrimitive>& primitives) {
    // Written as a negated comparison so that a NaN alpha is refused together with zero and
    // negative values.
    if (!(alpha > 0.0f) || !config.render_hud || HidesIcons(touchInputs.touch_button)) {
        return 0;
    }
    const TopScreenDpadAssignment& assignment = state.isChild ? config.dpad_child : config.dpad_adult;
    // The arms receive alpha as passed in, while the icons below get it limited to 1.0 before it
    // is multiplied with their group alpha.
    std::size_t appended = AppendViewArms(config, assignment, touchInputs, alpha, uiAtlas, primitives);
    if (config.render_dpad_icons) {
        appended += AppendIcons(assignment, state, std::min(alpha, 1.0f), itemAtlas, uiAtlas, primitives);
    }
    return appended;
}

}  // namespace WexorNativeGame
