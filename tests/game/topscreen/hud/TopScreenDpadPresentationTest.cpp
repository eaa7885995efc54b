// The D-pad icons: the item each action shows for both ages, the state read from the game's save record,
// the screen codes that hide everything, the icons per direction, the lit arm for the view action with and
// without the icons, and the cycle badges.
#include "game/topscreen/hud/TopScreenDpadPresentation.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using Action = TopScreenDpadAction;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using WexorTestSupport::GuestImageBuilder;

// The two identities differ in their key, so a test can tell from texture.key whether a quad was
// cut from the item sheet or from the interface atlas.
const UiTextureIdentity kItems{0, 0, "wexor/pause/10"};
const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};

// Packs the four worn-equipment numbers into one half-word, four bits per kind with the sword
// lowest. Equipped(0, 0, 0, 2) gives 0x2000 and Equipped(1, 2, 1, 1) gives 0x1121. An argument has
// to stay within 0 to 15, because a larger one would spill into the next kind's bits.
std::uint16_t Equipped(int sword, int shield, int tunic, int boots) {
    return static_cast<std::uint16_t>(sword | shield << 4 | tunic << 8 | boots << 12);
}

// Fields without a parameter keep the struct's defaults, isChild among them, so an adult here is
// the default state plus its two equipment words.
TopScreenDpadPresentationState Adult(std::uint16_t owned = 0, std::uint16_t equipped = 0) {
    TopScreenDpadPresentationState s;
    s.owned = owned;
    s.equipped = equipped;
    return s;
}

// Built on Adult so that the two ages differ in nothing but the flag. A different answer for the
// same words then comes from the age alone.
TopScreenDpadPresentationState Child(std::uint16_t owned = 0, std::uint16_t equipped = 0) {
    TopScreenDpadPresentationState s = Adult(owned, equipped);
    s.isChild = true;
    return s;
}

// Edits its own copy and returns it, so a table row can set a field that Adult and Child take no
// argument for, such as zrItem, inside one expression.
template <typename F>
TopScreenDpadPresentationState With(TopScreenDpadPresentationState s, F edit) {
    edit(s);
    return s;
}

// A non-zero answer is 0x100 plus the item id, and 0 means the direction shows nothing: item 12 on
// ZL gives 0x10C. The toggles take the id from the worn field, counted from the first item of the
// kind. Sword 2 gives 59 + 2 - 1 = 60, or 0x13C, and boots 3 give 68 + 3 - 1 = 70, or 0x146.
TEST(TopScreenDpadPresentation, ResolveItemOverActionsAgesAndOwnership) {
    struct Case {
        const char* name;
        Action action;
        TopScreenDpadPresentationState state;
        std::uint16_t item;
    };
    // Owned bits use the same four-bit groups as the worn word, but as one flag per item: 0x0006
    // is two swords, 0x0060 two shields, 0x0300 two tunics, 0x2000 and 0x4000 the second and third
    // boots. The sword, shield and tunic toggles need two flags in their group. For boots, wearing
    // a special pair or having it on a button counts as having it, which is why several rows own
    // nothing and still get an item.
    const Case cases[] = {
        {"velloru shows the instrument", Action::Velloru, With(Adult(), [](auto& s) { s.instrument = 7; }), 0x107},
        {"velloru without one still answers", Action::Velloru, Child(), 0x1FF},
        {"drummet boots owned", Action::DrummetBoots, Adult(0x2000), 0x145},
        {"drummet boots worn", Action::DrummetBoots, Adult(0, Equipped(0, 0, 0, 2)), 0x145},
        {"drummet boots on ZR", Action::DrummetBoots, With(Adult(), [](auto& s) { s.zrItem = 69; }), 0x145},
        {"drummet boots not had", Action::DrummetBoots, Adult(0x4000), 0},
        {"drummet boots for a child", Action::DrummetBoots, Child(0x2000, Equipped(0, 0, 0, 2)), 0},
        {"skiffel boots owned", Action::SkiffelBoots, Adult(0x4000), 0x146},
        {"skiffel boots worn", Action::SkiffelBoots, Adult(0, Equipped(0, 0, 0, 3)), 0x146},
        {"skiffel boots on ZL", Action::SkiffelBoots, With(Adult(), [](auto& s) { s.zlItem = 70; }), 0x146},
        {"skiffel boots for a child", Action::SkiffelBoots, Child(0x4000), 0},
        {"ZR item", Action::ItemZr, With(Child(), [](auto& s) { s.zrItem = 5; }), 0x105},
        {"ZL item", Action::ItemZl, With(Adult(), [](auto& s) { s.zlItem = 12; }), 0x10C},
        {"sword toggle", Action::SwordToggle, Adult(0x0006, Equipped(2, 0, 0, 0)), 0x13C},
        {"sword toggle with one sword", Action::SwordToggle, Adult(0x0002, Equipped(2, 0, 0, 0)), 0},
        {"sword toggle with no sword worn", Action::SwordToggle, Adult(0x0006, Equipped(0, 0, 0, 0)), 0},
        {"sword toggle for a child", Action::SwordToggle, Child(0x0006, Equipped(1, 0, 0, 0)), 0},
        {"all boots owning one pair", Action::AllBootsToggle, Adult(0x2000, Equipped(0, 0, 0, 1)), 0x144},
        {"all boots wearing the second pair", Action::AllBootsToggle, Adult(0, Equipped(0, 0, 0, 2)), 0x145},
        {"all boots with boots on ZL", Action::AllBootsToggle,
         With(Adult(0, Equipped(0, 0, 0, 1)), [](auto& s) { s.zlItem = 70; }), 0x144},
        {"all boots wearing the third pair", Action::AllBootsToggle, Adult(0, Equipped(0, 0, 0, 3)), 0x146},
        {"all boots owning none", Action::AllBootsToggle, Adult(0, Equipped(0, 0, 0, 1)), 0},
        {"all boots with no boots field", Action::AllBootsToggle, Adult(0x6000, Equipped(0, 0, 0, 0)), 0},
        {"all boots for a child", Action::AllBootsToggle, Child(0x6000, Equipped(0, 0, 0, 1)), 0},
        {"boomerang for a child", Action::Boomerang, With(Child(), [](auto& s) { s.hasBoomerang = true; }), 0x10E},
        {"boomerang not had", Action::Boomerang, Child(), 0},
        {"boomerang for an adult", Action::Boomerang, With(Adult(), [](auto& s) { s.hasBoomerang = true; }), 0},
        {"slingshot for a child", Action::Slingshot, With(Child(), [](auto& s) { s.hasSlingshot = true; }), 0x106},
        {"slingshot for an adult", Action::Slingshot, With(Adult(), [](auto& s) { s.hasSlingshot = true; }), 0},
        {"tunic toggle with two tunics", Action::TunicToggle, Adult(0x0300, Equipped(0, 0, 2, 0)), 0x142},
        {"tunic toggle with one", Action::TunicToggle, Adult(0x0100, Equipped(0, 0, 1, 0)), 0},
        {"tunic toggle for a child", Action::TunicToggle, Child(0x0700, Equipped(0, 0, 1, 0)), 0},
        {"shield toggle", Action::ShieldToggle, Adult(0x0060, Equipped(0, 3, 0, 0)), 0x140},
        {"shield toggle with one shield", Action::ShieldToggle, Adult(0x0020, Equipped(0, 3, 0, 0)), 0},
        {"shield toggle for a child", Action::ShieldToggle, Child(0x0060, Equipped(0, 1, 0, 0)), 0},
        {"none", Action::None, Adult(0xFFFF, 0x1111), 0},
        {"view", Action::View, Adult(0xFFFF, 0x1111), 0},
        {"minimap", Action::MinimapToggle, Adult(0xFFFF, 0x1111), 0},
    };
    for (const Case& c : cases) {
        // The row's name goes into the failure text, since the loop would otherwise report the
        // same source position for any failing row.
        EXPECT_EQ(ResolveItem(c.action, c.state), c.item) << c.name;
    }
}

// Ownership is a two-step lookup: the byte at 0x0053CC44 + item names a slot, and the byte at
// 0x005879E4 + slot has to hold that same item. Item 8 leads to slot 3, which holds 8, so it is
// owned. Item 14 leads to slot 24, which is out of range.
TEST(TopScreenDpadPresentation, ReadsTheAgeEquipmentButtonsAndItemsOwnedInTheirSlots) {
    GuestImageBuilder image;
    image.Write32(0x0058795C, 1);
    image.Write16(0x00587A0E, 0x2006);
    image.Write16(0x005879E2, 0x1023);
    image.Write8(0x005879DB, 5);
    image.Write8(0x005879DC, 0xFF);
    // Every item's slot byte is 0, and slot 0 holds item 6: only the slingshot is owned there.
    image.Write8(0x005879E4 + 0, 6);
    image.Write8(0x0053CC44 + 8, 3);  // the second instrument in slot 3
    image.Write8(0x005879E4 + 3, 8);
    image.Write8(0x0053CC44 + 14, 24);  // a slot byte above 23 owns nothing
    // Puts the matching item right where slot 24 would be read, so that the range check alone can
    // make hasBoomerang false. Without this write the comparison would fail anyway and the check
    // would go untested.
    image.Write8(0x005879E4 + 24, 14);
    TopScreenDpadPresentationState state;
    // A value other than 1 beforehand shows that the read sets the alpha itself instead of leaving
    // what the caller had.
    state.zrAlpha = 0.25f;
    ASSERT_TRUE(ReadTopScreenDpadPresentationState(image.Memory(), &state));
    EXPECT_TRUE(state.isChild);
    EXPECT_EQ(state.owned, 0x2006);
    EXPECT_EQ(state.equipped, 0x1023);
    EXPECT_EQ(state.zrItem, 5);
    EXPECT_EQ(state.zlItem, 0xFF);
    EXPECT_EQ(state.instrument, 8);
    EXPECT_TRUE(state.hasSlingshot);
    EXPECT_FALSE(state.hasBoomerang);
    EXPECT_EQ(state.zrAlpha, 1.0f);

    // Item 7 now leads to slot 1, which the next write fills with 7. Item 8 is still in slot 3, so
    // both instruments are owned and the order of the search decides.
    image.Write8(0x0053CC44 + 7, 1);
    image.Write8(0x005879E4 + 1, 7);
    ASSERT_TRUE(ReadTopScreenDpadPresentationState(image.Memory(), &state));
    EXPECT_EQ(state.instrument, 7) << "the first instrument wins";

    EXPECT_FALSE(ReadTopScreenDpadPresentationState(image.Memory(), nullptr));
    // With the second region switched off the image lacks memory the read needs, and the result
    // has to be false instead of a state filled with zeros.
    GuestImageBuilder empty(GuestImageBuilder::Regions{true, false, true, true});
    EXPECT_FALSE(ReadTopScreenDpadPresentationState(empty.Memory(), &state));
}

// Keeps the appended primitives together with the returned count. Tests look quads up by number: 0
// to 3 are the icons for up, down, left and right, 4 to 7 the badges in the same order, and the
// lit view arms start at 38.
struct Drawn {
    std::vector<UiPrimitive> list;
    std::size_t count = 0;

    // Gives the first primitive with that number, or null when none was drawn, which tests use to
    // prove absence. The pointer leads into list, so it goes stale once the Drawn is assigned a
    // new result.
    const UiPrimitive* Quad(std::uint32_t quad) const {
        for (const UiPrimitive& p : list) {
            if (p.source_quad == quad) return &p;
        }
        return nullptr;
    }
};

// Starts from an empty list, so the returned count has to equal the list's size. Every test that
// draws through here checks that agreement as well.
Drawn Draw(const TopScreenUiConfig& config, const TopScreenDpadPresentationState& state,
           const TopScreenAuxiliaryTouchInputs& inputs = {}, float alpha = 1.0f) {
    Drawn d;
    d.count = AppendTopScreenDpadPresentation(config, state, inputs, alpha, kItems, kAtlas, d.list);
    EXPECT_EQ(d.count, d.list.size());
    return d;
}

// Both ages get the same four actions, so switching between Adult and Child changes what an action
// resolves to and not which action is looked up.
TopScreenUiConfig Assign(TopScreenDpadAssignment adult, bool icons = true) {
    TopScreenUiConfig config;
    config.dpad_adult = adult;
    config.dpad_child = adult;
    config.render_dpad_icons = icons;
    return config;
}

TEST(TopScreenDpadPresentation, TheGameScreenCodesHideEverythingWhateverTheConfiguration) {
    // View and the minimap toggle need no item, so the bare Adult state draws something and a
    // count of 0 can be put down to the screen code.
    const TopScreenUiConfig config = Assign({Action::View, Action::MinimapToggle, Action::MinimapToggle, Action::View});
    TopScreenAuxiliaryTouchInputs inputs;
    for (std::uint32_t code = 0; code <= 30; ++code) {
        inputs.touch_button = code;
        // The loop runs past both ends of the hidden range: 11 and 20 still draw, 12 and 19 do
        // not, and 23 is a lone code hidden between visible neighbours.
        const bool hidden = (code >= 12 && code <= 19) || code == 23;
        EXPECT_EQ(Draw(config, Adult(), inputs).count == 0, hidden) << code;
    }
    TopScreenUiConfig off = config;
    off.render_hud = false;
    EXPECT_EQ(Draw(off, Adult()).count, 0u);
    // Every ordered comparison with NaN is false, so a test for alpha <= 0 would let it through.
    // The expected count of 0 asks for a check that NaN fails too.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float alpha : {0.0f, -1.0f, nan}) {
        EXPECT_EQ(Draw(config, Adult(), {}, alpha).count, 0u) << alpha;
    }
}

TEST(TopScreenDpadPresentation, EachDirectionDrawsItsActionsItemAtItsAnchor) {
    TopScreenDpadPresentationState state = Adult();
    state.zrItem = 13;  // row 1, column 1 of the item atlas
    state.zrAlpha = 0.5f;
    // Passes an alpha of 3 on purpose: clamped to 1 and multiplied by zrAlpha 0.5 it gives 0.5,
    // while an unclamped product would be 1.5.
    const Drawn d =
        Draw(Assign({Action::None, Action::ItemZr, Action::ItemZr, Action::MinimapToggle}), state, {}, 3.0f);
    ASSERT_EQ(d.count, 3u);
    EXPECT_EQ(d.Quad(0), nullptr) << "no action, no icon";
    for (const std::uint32_t quad : {1u, 2u}) {
        const UiPrimitive* p = d.Quad(quad);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->texture.key, kItems.key);
        // The item sheet has 12 columns of 42-texel cells. Item 13 is column 13 % 12 = 1 and row
        // 13 / 12 = 1, so both texture coordinates start at 42 / 512.
        EXPECT_FLOAT_EQ(p->uv.x, 42.0f / 512.0f);
        EXPECT_FLOAT_EQ(p->uv.y, 42.0f / 512.0f);
        EXPECT_FLOAT_EQ(p->uv.width, 42.0f / 512.0f);
        EXPECT_EQ(p->color.a, 0.5f) << "the alpha is clamped to 1, then the ZR group's";
        EXPECT_EQ(p->role, 7);
        EXPECT_EQ(p->owner_address, 0x005D4A8Cu);
        EXPECT_EQ(p->layer, 13u);
        EXPECT_EQ(p->subsystem, wexor::ui::UiSubsystem::GameplayHud);
    }
    EXPECT_EQ(d.Quad(1)->destination.x, 22.0f);
    EXPECT_EQ(d.Quad(1)->destination.y, 83.0f);
    EXPECT_EQ(d.Quad(2)->destination.x, 2.0f);
    EXPECT_EQ(d.Quad(2)->destination.y, 60.0f);
    EXPECT_EQ(d.Quad(3)->destination.x, 44.0f);
    EXPECT_EQ(d.Quad(3)->destination.width, 14.0f);
    EXPECT_FLOAT_EQ(d.Quad(3)->uv.x, 420.0f / 512.0f);
    EXPECT_FLOAT_EQ(d.Quad(3)->uv.y, 380.0f / 512.0f);

    // An item without an icon on the atlas draws nothing: no ZL item, an id below the atlas.
    state.zlItem = 0xFF;
    EXPECT_EQ(Draw(Assign({Action::ItemZl, Action::None, Action::None, Action::None}), state).count, 0u);
    // Item 150 falls in row 150 / 12 = 12, whose cell would cover texels 504 to 546 of a 512-texel
    // sheet, so no icon is drawn for it.
    state.zlItem = 150;
    EXPECT_EQ(Draw(Assign({Action::ItemZl, Action::None, Action::None, Action::None}), state).count, 0u);
}

TEST(TopScreenDpadPresentation, AChildsBootsDirectionDrawsNothingEvenWhenOwned) {
    const TopScreenUiConfig config =
        Assign({Action::DrummetBoots, Action::SkiffelBoots, Action::AllBootsToggle, Action::None});
    // The child owns both special pairs and wears one, which leaves the age as the sole reason for
    // the empty result. The adult drawn next has identical equipment and gets all three icons.
    EXPECT_EQ(Draw(config, Child(0x6000, Equipped(0, 0, 0, 2))).count, 0u);
    const Drawn adult = Draw(config, Adult(0x6000, Equipped(0, 0, 0, 2)));
    EXPECT_NE(adult.Quad(0), nullptr);
    EXPECT_NE(adult.Quad(1), nullptr);
    EXPECT_NE(adult.Quad(2), nullptr);
}

TEST(TopScreenDpadPresentation, TheViewActionLightsTheArmWithAndWithoutIcons) {
    TopScreenAuxiliaryTouchInputs firstPerson;
    firstPerson.scene_present = true;
    firstPerson.scene_state = 3;
    firstPerson.scene_substate = 2;
    firstPerson.hud_mode = 1;

    // With the icons every view direction gets the arm, moved from the up arm to its anchor: the view
    // indicator of these inputs is 16 × 10 at (22, 40) over atlas texels (451, 73).
    const TopScreenDpadAssignment downAndLeft{Action::None, Action::View, Action::View, Action::None};
    Drawn d = Draw(Assign(downAndLeft), Adult(), {}, 0.5f);
    ASSERT_EQ(d.count, 2u);
    // Moving the arm adds the distance between the up anchor (23, 38) and the direction's own
    // anchor. For down that is 22 + (22 - 23) + 2 = 23 and 40 + (83 - 38) = 85, where the 2 is the
    // nudge for vertical arms. Left takes no nudge: 22 + (2 - 23) = 1 and 40 + (60 - 38) = 62.
    EXPECT_EQ(d.Quad(38)->destination.x, 23.0f);
    EXPECT_EQ(d.Quad(38)->destination.y, 85.0f);
    EXPECT_EQ(d.Quad(39)->destination.x, 1.0f);
    EXPECT_EQ(d.Quad(39)->destination.y, 62.0f);
    EXPECT_EQ(d.Quad(38)->destination.width, 16.0f);
    EXPECT_FLOAT_EQ(d.Quad(38)->uv.x, 451.0f / 512.0f);
    EXPECT_EQ(d.Quad(38)->texture.key, kAtlas.key);
    EXPECT_EQ(d.Quad(38)->color.a, 0.5f);
    EXPECT_EQ(d.Quad(38)->layer, 13u);

    // Without them only the first-person view lights it, once, for the first view direction and without
    // the nudge of the vertical arms; the first-person indicator is 14 × 14 at (23, 38).
    EXPECT_EQ(Draw(Assign(downAndLeft, false), Adult()).count, 0u);
    d = Draw(Assign(downAndLeft, false), Adult(), firstPerson);
    ASSERT_EQ(d.count, 1u);
    // The same move without the nudge: 23 + (22 - 23) = 22 and 38 + (83 - 38) = 83, which is
    // exactly the down anchor.
    EXPECT_EQ(d.Quad(38)->destination.x, 22.0f);
    EXPECT_EQ(d.Quad(38)->destination.y, 83.0f);
    EXPECT_EQ(d.Quad(38)->destination.width, 14.0f);
    // With no view direction the up arm lights, icons or not.
    for (const bool icons : {false, true}) {
        d = Draw(Assign({Action::None, Action::None, Action::None, Action::None}, icons), Adult(), firstPerson);
        ASSERT_EQ(d.count, 1u) << icons;
        EXPECT_EQ(d.Quad(38)->destination.x, 23.0f);
        EXPECT_EQ(d.Quad(38)->destination.y, 38.0f);
    }
}

TEST(TopScreenDpadPresentation, CycleBadgesOnlyForSwordAndAllBootsTogglesWithAnItem) {
    // 0x2066 owns two swords, two shields and the second boots, enough for all the toggles
    // assigned below to resolve to an item.
    TopScreenDpadPresentationState state = Adult(0x2066, Equipped(1, 2, 1, 1));
    state.otherAlpha = 0.75f;
    const TopScreenUiConfig config =
        Assign({Action::SwordToggle, Action::AllBootsToggle, Action::SwordToggle, Action::ShieldToggle});
    Drawn d = Draw(config, state);
    ASSERT_EQ(d.count, 7u) << "four icons and three badges";
    ASSERT_NE(d.Quad(4), nullptr);
    EXPECT_EQ(d.Quad(4)->destination.x, 25.0f) << "a sword on a vertical arm sits 2 right";
    EXPECT_EQ(d.Quad(4)->destination.y, 37.0f);
    EXPECT_EQ(d.Quad(4)->layer, 14u);
    EXPECT_FLOAT_EQ(d.Quad(4)->uv.x, 320.0f / 512.0f);
    EXPECT_FLOAT_EQ(d.Quad(4)->uv.height, 40.0f / 256.0f);
    EXPECT_EQ(d.Quad(4)->color.a, 0.75f);
    // The boots badge is on a vertical arm too, yet stays at the anchor's x of 22. The shift of 2
    // belongs to swords, and the sword on the left arm at x 2 does not get it either.
    EXPECT_EQ(d.Quad(5)->destination.x, 22.0f);
    EXPECT_EQ(d.Quad(6)->destination.x, 2.0f);
    EXPECT_EQ(d.Quad(7), nullptr) << "the shield toggle has no badge";
    EXPECT_FLOAT_EQ(d.Quad(0)->uv.x, (59 % 12) * 42.0f / 512.0f) << "the first sword is item 59";

    // Without a second sword the sword toggles show nothing, badges included.
    state.owned = 0x2060;
    d = Draw(config, state);
    EXPECT_EQ(d.count, 3u);
    EXPECT_EQ(d.Quad(4), nullptr);
    EXPECT_NE(d.Quad(5), nullptr);
    // No badge and no icon when the icons are off.
    EXPECT_EQ(Draw(Assign(config.dpad_adult, false), state).count, 0u);
}

}  // namespace
