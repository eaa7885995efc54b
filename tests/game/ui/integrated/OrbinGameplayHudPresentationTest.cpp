// The integrated gameplay HUD from hand-made HUD content. Most cases draw through a tagged catalog, whose
// every binding names its own key in its texture ("wexor/test/<kind>/<index>"), so each primitive shows
// which asset it drew; the verified catalog shows what the real atlases leave missing.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/integrated/OrbinGameplayHudLayout.h"
#include "game/ui/integrated/OrbinGameplayHudPresentation.h"
#include "game/ui/integrated/WexorHudAssetCatalog.h"
#include "game/ui_model/content/UiHudContent.h"

namespace {

using wexor::ui::AppendOrbinGameplayHudPresentation;
using wexor::ui::BuildCanonicalOrbinGameplayHudLayout;
using wexor::ui::ItemId;
using wexor::ui::OrbinGameplayHudBuildStats;
using wexor::ui::OrbinGameplayHudLayout;
using wexor::ui::UiContentStatus;
using wexor::ui::UiContentValue;
using wexor::ui::UiHudContentSnapshot;
using wexor::ui::UiPrimitive;
using wexor::ui::UiRect;
using wexor::ui::UiSubsystem;
using wexor::ui::ValidContent;
using wexor::ui::WexorHudAssetCatalog;
using wexor::ui::WexorHudAssetKind;

// Builds the key from the kind's number and the index, so a texture key alone tells which binding
// was drawn. The meter test spells out such a key by hand and depends on this format and on the
// kind's number.
std::string Tag(WexorHudAssetKind kind, unsigned index) {
    return "wexor/test/" + std::to_string(static_cast<unsigned>(kind)) + "/" + std::to_string(index);
}

// Every key the HUD can ask for, except item icons 150 and up (so an icon can be missing), each on a
// region (4, 8, 16, 32) of a 64 × 64 atlas.
WexorHudAssetCatalog TaggedCatalog() {
    WexorHudAssetCatalog catalog;
    const auto add = [&](WexorHudAssetKind kind, unsigned index) {
        // A binding that is refused fails here, and not later as a puzzling missing asset in some
        // test.
        EXPECT_TRUE(
            catalog.Add({{kind, static_cast<std::uint16_t>(index)}, {0, 0, Tag(kind, index)}, {4, 8, 16, 32}, 64, 64}));
    };
    // A heart index is its fill in sixteenths, 0 to 16. The alternate set repeats them from 256,
    // so its full heart is 272.
    for (unsigned fill = 0; fill <= 16; ++fill) {
        add(WexorHudAssetKind::Heart, fill);
        add(WexorHudAssetKind::Heart, 256 + fill);
    }
    add(WexorHudAssetKind::MagicFrame, 0);
    add(WexorHudAssetKind::MagicFrame, 1);
    add(WexorHudAssetKind::MagicFill, 0);
    add(WexorHudAssetKind::CurrencyIcon, 0);
    add(WexorHudAssetKind::SmallKeyIcon, 0);
    for (unsigned button = 0; button < 5; ++button)
        add(WexorHudAssetKind::ButtonFrame, button);
    // Stops at 149 so that item 150 is an icon the HUD asks for and doesn't find.
    for (unsigned item = 0; item < 150; ++item)
        add(WexorHudAssetKind::ItemIcon, item);
    // The counters read different runs of these indexes: small keys and ammunition 0 to 9,
    // currency 80 to 89.
    for (unsigned digit = 0; digit < 200; ++digit)
        add(WexorHudAssetKind::Digit, digit);
    return catalog;
}

const WexorHudAssetCatalog& Tagged() {
    // Built once and shared by the tests. Draw uses it as its default catalog.
    static const WexorHudAssetCatalog catalog = TaggedCatalog();
    return catalog;
}

// The roles in these tests are 1 heart, 2 meter frame, 3 meter fill, 4 currency icon, 5 key icon,
// 6 digits of both counters, 7 button frame, 8 item icon and 9 ammunition digit. The pointers
// refer to the given vector, so the Drawn it belongs to must outlive them.
std::vector<const UiPrimitive*> WithRole(const std::vector<UiPrimitive>& primitives, unsigned role) {
    std::vector<const UiPrimitive*> found;
    for (const UiPrimitive& primitive : primitives)
        if (primitive.role == role) found.push_back(&primitive);
    return found;
}

// The text names the part being compared, since one test calls this for many primitives.
void ExpectRect(const UiRect& rect, float x, float y, float width, float height, const std::string& what) {
    EXPECT_FLOAT_EQ(rect.x, x) << what;
    EXPECT_FLOAT_EQ(rect.y, y) << what;
    EXPECT_FLOAT_EQ(rect.width, width) << what;
    EXPECT_FLOAT_EQ(rect.height, height) << what;
}

// Owns the primitives that WithRole points into, so the tests keep it in a named variable.
struct Drawn {
    std::vector<UiPrimitive> primitives;
    OrbinGameplayHudBuildStats stats;
};

// Starts from an empty list, so what it returns was drawn by this one call. A layout made by the
// default argument lives until the call has ended, long enough for the reference.
Drawn Draw(const UiHudContentSnapshot& content, const WexorHudAssetCatalog& catalog = Tagged(),
           const OrbinGameplayHudLayout& layout = BuildCanonicalOrbinGameplayHudLayout()) {
    Drawn drawn;
    drawn.stats = AppendOrbinGameplayHudPresentation(content, catalog, layout, drawn.primitives);
    return drawn;
}

// Health is counted in sixteenths of a heart and handed out from the left: 45 fills two hearts
// with 16 each, leaves 13 for the third and 0 for the fourth.
TEST(OrbinGameplayHudPresentationTest, HeartsFillFromSignedHealthRowByRow) {
    struct Case {
        const char* name;
        std::uint16_t health;
        std::uint16_t hearts;
        bool alternate;
        std::vector<unsigned> indexes;
    };
    // 0xFFF0 is −16 when signed and must give empty hearts; as unsigned it would fill them. Health
    // beyond the capacity adds no hearts.
    const Case cases[] = {
        {"45 of four hearts", 45, 4, false, {16, 16, 13, 0}},
        {"alternate set", 45, 4, true, {272, 272, 269, 256}},
        {"negative health shows empty hearts", 0xFFF0, 3, false, {0, 0, 0}},
        {"more health than hearts", 100, 2, false, {16, 16}},
        {"no hearts", 45, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHudContentSnapshot content;
        content.health = ValidContent(c.health);
        content.heart_capacity = ValidContent(c.hearts);
        content.hearts_alternate = ValidContent<std::uint8_t>(c.alternate ? 1 : 0);
        const Drawn drawn = Draw(content);
        const auto hearts = WithRole(drawn.primitives, 1);
        ASSERT_EQ(hearts.size(), c.indexes.size());
        for (std::size_t i = 0; i < hearts.size(); ++i) {
            EXPECT_EQ(hearts[i]->texture.key, Tag(WexorHudAssetKind::Heart, c.indexes[i])) << "heart " << i;
            EXPECT_EQ(hearts[i]->source_quad, i);
            EXPECT_EQ(hearts[i]->layer, 10u);
            EXPECT_EQ(hearts[i]->subsystem, UiSubsystem::GameplayHud);
            // Hearts are 11 wide but 10 apart, so neighbours overlap by one.
            ExpectRect(hearts[i]->destination, 10.0f * static_cast<float>(i), 0, 11, 11, "heart");
        }
    }
}

TEST(OrbinGameplayHudPresentationTest, HeartsWrapAfterTheRowCountOrStayInOneRowWithoutOne) {
    UiHudContentSnapshot content;
    // 0x100 is sixteen full hearts, more than the twelve shown, so the fill plays no part in this
    // test.
    content.health = ValidContent<std::uint16_t>(0x100);
    content.heart_capacity = ValidContent<std::uint16_t>(12);
    const auto hearts = Draw(content).primitives;
    // The list also holds the button frames, which are drawn even when nothing is known about the
    // buttons, so the size is a lower bound. The hearts come first, which lets the test index them
    // directly.
    ASSERT_EQ(hearts.size() >= 12, true);
    ExpectRect(hearts[9].destination, 90, 0, 11, 11, "heart 9");
    // The canonical layout puts ten hearts in a row, so the eleventh starts the second row, 10
    // lower.
    ExpectRect(hearts[10].destination, 0, 10, 11, 11, "heart 10");
    ExpectRect(hearts[11].destination, 10, 10, 11, 11, "heart 11");

    OrbinGameplayHudLayout layout = BuildCanonicalOrbinGameplayHudLayout();
    // Zero means no wrapping and must not be used as a divisor. With the origin at 5, heart 11
    // lands at 5 + 11 × 10 = 115.
    layout.hearts_per_row = 0;
    layout.heart_origin = {5, 7};
    const auto one_row = Draw(content, Tagged(), layout).primitives;
    ExpectRect(one_row[11].destination, 115, 7, 11, 11, "heart 11 in one row");
}

// The fill is the signed amount divided by the capacity, kept to 0 to 1: 24 of 48 is a half.
TEST(OrbinGameplayHudPresentationTest, TheBoundPrimitiveTakesUvFromItsRegionAndTheFillCutsBothWidths) {
    struct Case {
        const char* name;
        std::uint8_t amount;
        std::uint16_t capacity;
        float fill;
    };
    // The amount is a signed byte, so 128 is −128 and 255 is −1, and both leave the meter empty
    // instead of overfull.
    const Case cases[] = {
        {"half", 24, 48, 0.5f},
        {"full", 48, 48, 1.0f},
        {"above the capacity", 60, 48, 1.0f},
        {"128 reads as negative: empty", 128, 48, 0.0f},
        {"255 reads as -1: empty", 255, 48, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHudContentSnapshot content;
        content.magic.acquired = ValidContent<std::uint8_t>(1);
        content.magic.amount = ValidContent(c.amount);
        content.magic.capacity = ValidContent(c.capacity);
        const Drawn drawn = Draw(content);
        const auto frame = WithRole(drawn.primitives, 2);
        const auto fill = WithRole(drawn.primitives, 3);
        ASSERT_EQ(frame.size(), 1u);
        // An empty meter still appends its fill, with a width of zero, so the count is one in each
        // case.
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(frame[0]->texture.key, Tag(WexorHudAssetKind::MagicFrame, 0));
        ExpectRect(frame[0]->destination, 18, 34, 64, 16, "frame");
        // The uv is the region divided by the atlas size: (4, 8, 16, 32) over 64 × 64.
        ExpectRect(frame[0]->uv, 4.0f / 64, 8.0f / 64, 16.0f / 64, 32.0f / 64, "frame uv");
        EXPECT_EQ(frame[0]->layer, 10u);
        EXPECT_EQ(fill[0]->texture.key, Tag(WexorHudAssetKind::MagicFill, 0));
        // One layer above the frame, so the fill lies on top of it.
        EXPECT_EQ(fill[0]->layer, 11u);
        // The width on screen and the uv width shrink by the same factor. If just one did, the art
        // would be squeezed or stretched instead of cut off.
        ExpectRect(fill[0]->destination, 26, 37, 48 * c.fill, 7, "fill");
        ExpectRect(fill[0]->uv, 4.0f / 64, 8.0f / 64, 16.0f / 64 * c.fill, 32.0f / 64, "fill uv");
    }
}

// The meter appears when it is known to be acquired and its signed capacity is known and at least
// 1. An unknown variant doesn't hide it but falls back to frame 0.
TEST(OrbinGameplayHudPresentationTest, TheMagicMeterNeedsItAcquiredAndACapacityOfAtLeastOne) {
    struct Case {
        const char* name;
        UiContentValue<std::uint8_t> acquired;
        UiContentValue<std::uint16_t> capacity;
        UiContentValue<std::uint8_t> extended;
        const char* frame;  // null: no meter
    };
    // 0x8000 is −32768 when signed, so it is turned away like a capacity of 0, which could not be
    // divided by.
    const Case cases[] = {
        {"extended frame", ValidContent<std::uint8_t>(1), ValidContent<std::uint16_t>(96),
         ValidContent<std::uint8_t>(1), "1"},
        {"unknown frame variant", ValidContent<std::uint8_t>(1), ValidContent<std::uint16_t>(48), {}, "0"},
        {"not acquired", ValidContent<std::uint8_t>(0), ValidContent<std::uint16_t>(48), {}, nullptr},
        {"acquired unknown", {}, ValidContent<std::uint16_t>(48), {}, nullptr},
        {"capacity 0", ValidContent<std::uint8_t>(1), ValidContent<std::uint16_t>(0), {}, nullptr},
        {"negative capacity", ValidContent<std::uint8_t>(1), ValidContent<std::uint16_t>(0x8000), {}, nullptr},
        {"capacity unknown", ValidContent<std::uint8_t>(1), {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHudContentSnapshot content;
        content.magic.acquired = c.acquired;
        content.magic.amount = ValidContent<std::uint8_t>(10);
        content.magic.capacity = c.capacity;
        content.magic.extended = c.extended;
        const Drawn drawn = Draw(content);
        const auto frame = WithRole(drawn.primitives, 2);
        ASSERT_EQ(frame.size(), c.frame == nullptr ? 0u : 1u);
        // The 1 before the last slash is the number of the MagicFrame kind, so renumbering the
        // kinds breaks this line.
        if (c.frame != nullptr) EXPECT_EQ(frame[0]->texture.key, std::string("wexor/test/1/") + c.frame);
    }
}

// Copies the keys in drawing order, so a whole run of digits can be compared at once and a swapped
// pair shows.
std::vector<std::string> Keys(const std::vector<const UiPrimitive*>& primitives) {
    std::vector<std::string> keys;
    for (const UiPrimitive* primitive : primitives)
        keys.push_back(primitive->texture.key);
    return keys;
}

TEST(OrbinGameplayHudPresentationTest, CurrencyShowsThreeDigitsOfTheSignedValueKeptTo0To999) {
    struct Case {
        std::uint16_t currency;
        unsigned hundreds, tens, ones;
    };
    // 0xFFFB is −5 when signed and shows 000, while 1234 is cut to 999. Small values keep their
    // leading zeros: 57 shows 057.
    const Case cases[] = {{0xFFFB, 0, 0, 0}, {1234, 9, 9, 9}, {57, 0, 5, 7}, {999, 9, 9, 9}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "currency " << c.currency);
        UiHudContentSnapshot content;
        content.currency = ValidContent(c.currency);
        const Drawn drawn = Draw(content);
        const auto icon = WithRole(drawn.primitives, 4);
        ASSERT_EQ(icon.size(), 1u);
        ExpectRect(icon[0]->destination, 26, 206, 16, 16, "icon");
        EXPECT_EQ(icon[0]->layer, 20u);
        // The small-key count is unknown here, so the digits with this role all belong to the
        // currency.
        const auto digits = WithRole(drawn.primitives, 6);
        ASSERT_EQ(digits.size(), 3u);
        // Profile 4, style 0.
        EXPECT_EQ(Keys(digits), (std::vector<std::string>{Tag(WexorHudAssetKind::Digit, 80 + c.hundreds),
                                                          Tag(WexorHudAssetKind::Digit, 80 + c.tens),
                                                          Tag(WexorHudAssetKind::Digit, 80 + c.ones)}));
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(digits[k]->source_quad, k);
            EXPECT_EQ(digits[k]->layer, 30u);
            // The digits start where the icon ends, 26 + 16 = 42, and are 8 apart.
            ExpectRect(digits[k]->destination, 42.0f + 8.0f * static_cast<float>(k), 206, 8, 16, "digit");
        }
    }
}

// Unlike the currency, the key count drops its leading zero. The single digit stays at the right,
// so the ones don't move when the count passes 9.
TEST(OrbinGameplayHudPresentationTest, SmallKeysShowOneDigitInTheRightHalfOrTwoUpTo99) {
    struct Case {
        std::uint8_t keys;
        std::vector<std::string> digits;  // profile 0, in drawing order
        std::vector<std::uint32_t> quads;
        std::vector<float> x;
    };
    // Quad 10 is the tens place and quad 11 the ones place, even when the ones stand alone. A
    // count of 120 is cut to 99.
    const Case cases[] = {
        {7, {Tag(WexorHudAssetKind::Digit, 7)}, {11}, {50}},
        {0, {Tag(WexorHudAssetKind::Digit, 0)}, {11}, {50}},
        {12, {Tag(WexorHudAssetKind::Digit, 1), Tag(WexorHudAssetKind::Digit, 2)}, {10, 11}, {42, 50}},
        {120, {Tag(WexorHudAssetKind::Digit, 9), Tag(WexorHudAssetKind::Digit, 9)}, {10, 11}, {42, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys " << unsigned{c.keys});
        UiHudContentSnapshot content;
        content.small_keys = ValidContent(c.keys);
        const Drawn drawn = Draw(content);
        ASSERT_EQ(WithRole(drawn.primitives, 5).size(), 1u);
        const auto digits = WithRole(drawn.primitives, 6);
        EXPECT_EQ(Keys(digits), c.digits);
        for (std::size_t k = 0; k < digits.size(); ++k) {
            EXPECT_EQ(digits[k]->source_quad, c.quads[k]);
            ExpectRect(digits[k]->destination, c.x[k], 190, 8, 16, "digit");
        }
    }
    // Neither icon nor digits for a count of 128 or more, or one past the last dungeon with keys.
    for (const UiContentValue<std::uint8_t> keys :
         {ValidContent<std::uint8_t>(128), UiContentValue<std::uint8_t>{0, UiContentStatus::Invalid}}) {
        // As a signed byte 128 is −128, which hides the counter just as an invalid value does. It
        // is not shown as 0.
        UiHudContentSnapshot content;
        content.small_keys = keys;
        const Drawn drawn = Draw(content);
        EXPECT_TRUE(WithRole(drawn.primitives, 5).empty());
        EXPECT_TRUE(WithRole(drawn.primitives, 6).empty());
    }
}

// Prepares five buttons whose inputs are known but which show no icon, then sets the one under
// test. An icon or ammunition digit that gets drawn must therefore belong to button i.
UiHudContentSnapshot OneButton(std::size_t i, UiContentValue<ItemId> item, UiContentValue<std::uint8_t> extra,
                               UiContentValue<std::uint8_t> ammo) {
    UiHudContentSnapshot content;
    for (std::size_t b = 0; b < content.buttons.size(); ++b) {
        content.buttons[b].extra = ValidContent<std::uint8_t>(0);
        content.buttons[b].item = ValidContent(ItemId{255});  // no icon
    }
    // Comes after the loop, which would otherwise overwrite the button under test.
    content.buttons[i].item = item;
    content.buttons[i].extra = extra;
    content.buttons[i].ammo = ammo;
    return content;
}

TEST(OrbinGameplayHudPresentationTest, ButtonsFadeOnExtra255AndDrawAmmoOnlyUnderAnIcon) {
    // The alpha expected on the frame, icon and ammunition of a faded button.
    const float faded = 70.0f / 255.0f;
    // Button 2's ammunition box is (356.66666, 51, 16, 8): a single digit takes its right half.
    {
        SCOPED_TRACE("ammo 7 on button 2");
        const Drawn drawn =
            Draw(OneButton(2, ValidContent(ItemId{3}), ValidContent<std::uint8_t>(255), ValidContent<std::uint8_t>(7)));
        const auto frames = WithRole(drawn.primitives, 7);
        ASSERT_EQ(frames.size(), 5u);
        EXPECT_FLOAT_EQ(frames[2]->color.a, faded);
        // A neighbour whose extra is 0 keeps full alpha, so the fade is taken button by button.
        EXPECT_FLOAT_EQ(frames[1]->color.a, 1.0f);
        EXPECT_EQ(frames[2]->source_quad, 2u);
        EXPECT_EQ(frames[2]->texture.key, Tag(WexorHudAssetKind::ButtonFrame, 2));
        ExpectRect(frames[2]->destination, 355.66666f, 34, 27, 27, "frame 2");
        const auto icons = WithRole(drawn.primitives, 8);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0]->texture.key, Tag(WexorHudAssetKind::ItemIcon, 3));
        EXPECT_EQ(icons[0]->layer, 21u);
        EXPECT_FLOAT_EQ(icons[0]->color.a, faded);
        // The icon is centred in its 27 × 27 frame: (27 − 24) / 2 = 1.5 on each side.
        ExpectRect(icons[0]->destination, 357.16666f, 35.5f, 24, 24, "icon 2");
        const auto ammo = WithRole(drawn.primitives, 9);
        ASSERT_EQ(ammo.size(), 1u);
        EXPECT_EQ(ammo[0]->texture.key, Tag(WexorHudAssetKind::Digit, 7));
        // The ammunition quads are 100 + 10 × button + place, so the ones of button 2 are 100 + 20
        // + 1 = 121.
        EXPECT_EQ(ammo[0]->source_quad, 121u);
        EXPECT_FLOAT_EQ(ammo[0]->color.a, faded);
        // The box is 16 wide and a digit 8, so the right half starts at 356.66666 + 8.
        ExpectRect(ammo[0]->destination, 364.66666f, 51, 8, 8, "ammo digit");
        // The other buttons' unknown ammunition, the unknown meter and the unknown counters are
        // not counted as missing.
        EXPECT_EQ(drawn.stats.missing_inputs, 1u) << "the hearts' only";
    }
    {
        SCOPED_TRACE("ammo 23 on button 4");
        const Drawn drawn =
            Draw(OneButton(4, ValidContent(ItemId{1}), ValidContent<std::uint8_t>(0), ValidContent<std::uint8_t>(23)));
        const auto ammo = WithRole(drawn.primitives, 9);
        ASSERT_EQ(ammo.size(), 2u);
        EXPECT_EQ(Keys(ammo),
                  (std::vector<std::string>{Tag(WexorHudAssetKind::Digit, 2), Tag(WexorHudAssetKind::Digit, 3)}));
        // The same numbering for button 4: 140 is its tens place and 141 its ones place.
        EXPECT_EQ(ammo[0]->source_quad, 140u);
        EXPECT_EQ(ammo[1]->source_quad, 141u);
        ExpectRect(ammo[0]->destination, 361.66666f, 33, 8, 8, "tens");
        ExpectRect(ammo[1]->destination, 369.66666f, 33, 8, 8, "ones");
    }
    struct NoAmmo {
        const char* name;
        UiContentValue<ItemId> item;
        UiContentValue<std::uint8_t> ammo;
        std::size_t icons;
        std::uint32_t missing_assets;
    };
    // Item 254 stands for no icon, so nothing is looked up and nothing counts as missing. Item 150
    // is looked up without success and counts once. Either way the ammunition goes with the icon,
    // although its count is known.
    const NoAmmo no_ammo[] = {
        {"ammo of 128", ValidContent(ItemId{3}), ValidContent<std::uint8_t>(128), 1, 0},
        {"ammo invalid", ValidContent(ItemId{3}), {0, UiContentStatus::Invalid}, 1, 0},
        {"item 254 has no icon", ValidContent(ItemId{254}), ValidContent<std::uint8_t>(7), 0, 0},
        {"icon not bound", ValidContent(ItemId{150}), ValidContent<std::uint8_t>(7), 0, 1},
    };
    for (const NoAmmo& c : no_ammo) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = Draw(OneButton(0, c.item, ValidContent<std::uint8_t>(0), c.ammo));
        EXPECT_EQ(WithRole(drawn.primitives, 8).size(), c.icons);
        EXPECT_TRUE(WithRole(drawn.primitives, 9).empty());
        EXPECT_EQ(drawn.stats.missing_assets, c.missing_assets);
    }
}

TEST(OrbinGameplayHudPresentationTest, MissingInputsAreCountedForHeartsAndEachButtonsExtraAndItem) {
    UiHudContentSnapshot content;  // nothing known
    const Drawn drawn = Draw(content);
    // Hearts once; every button's extra and item.
    EXPECT_EQ(drawn.stats.missing_inputs, 1u + 5u + 5u);
    // An unknown input is counted as an input and never becomes a lookup that fails.
    EXPECT_EQ(drawn.stats.missing_assets, 0u);
    // Only the five frames, at full alpha.
    ASSERT_EQ(drawn.primitives.size(), 5u);
    EXPECT_EQ(drawn.stats.appended, 5u);
    for (const UiPrimitive& frame : drawn.primitives)
        EXPECT_FLOAT_EQ(frame.color.a, 1.0f);

    // Health and capacity are needed together and count as one input. Knowing the health alone
    // leaves the total at 11, whether the capacity is unknown or invalid.
    content.health = ValidContent<std::uint16_t>(16);
    EXPECT_EQ(Draw(content).stats.missing_inputs, 11u) << "capacity still unknown";
    content.heart_capacity = {0, UiContentStatus::Invalid};
    EXPECT_EQ(Draw(content).stats.missing_inputs, 11u) << "capacity invalid";
}

TEST(OrbinGameplayHudPresentationTest, TheVerifiedCatalogLeavesTheMeterAndTheButtonFramesMissing) {
    wexor::ui::WexorHudTextureSources sources;
    sources.hud_atlas.key = "wexor/native/pause_shared/pause_top_page";
    sources.item_icons.key = "wexor/native/pause_shared/item_icons";
    sources.number_glyphs.key = "wexor/native/pause_shared/number_glyphs";
    // Builds the real catalog with keys of its own, so the test can tell which of the three
    // textures a primitive came from.
    const WexorHudAssetCatalog catalog = wexor::ui::BuildVerifiedWexorHudAssetCatalog(sources);
    UiHudContentSnapshot content;
    // 48 is exactly three hearts of 16, so the first primitive is a full heart, whose uv is
    // checked at the end.
    content.health = ValidContent<std::uint16_t>(48);
    content.heart_capacity = ValidContent<std::uint16_t>(3);
    content.magic.acquired = ValidContent<std::uint8_t>(1);
    content.magic.amount = ValidContent<std::uint8_t>(10);
    content.magic.capacity = ValidContent<std::uint16_t>(48);
    content.currency = ValidContent<std::uint16_t>(5);
    content.small_keys = ValidContent<std::uint8_t>(2);
    for (auto& button : content.buttons) {
        button.extra = ValidContent<std::uint8_t>(0);
        button.item = ValidContent(ItemId{3});
        // Two digits per button, so the five icons bring ten digits with them.
        button.ammo = ValidContent<std::uint8_t>(30);
    }
    const Drawn drawn = Draw(content, catalog);
    // The two are the meter's frame and its fill, and the five are the button frames. A missing
    // frame doesn't hold back the button's icon or ammunition, as the count of drawn parts below
    // shows.
    EXPECT_EQ(drawn.stats.missing_assets, 2u + 5u);
    EXPECT_EQ(drawn.stats.missing_inputs, 0u);
    // 3 hearts, currency icon and 3 digits, key icon and 1 digit, 5 icons with 2 digits each.
    EXPECT_EQ(drawn.stats.appended, 3u + 4u + 2u + 15u);
    // The list was empty before the call, so the two numbers must agree. A part reported as
    // missing must not have left a primitive behind.
    EXPECT_EQ(drawn.primitives.size(), drawn.stats.appended);
    // A heart's uv is its region on the 512 × 256 pause top page.
    ExpectRect(drawn.primitives[0].uv, 240.0f / 512, 144.0f / 256, 12.0f / 512, 12.0f / 256, "full heart uv");
    // Hearts are drawn first and come from the HUD atlas, not from the item icons or the number
    // glyphs.
    EXPECT_EQ(drawn.primitives[0].texture.key, sources.hud_atlas.key);
}

// Modes 1, 2 and 52 hide the HUD here, while 0 and 3 do not. A mode that is unknown or invalid
// does not hide it either.
TEST(OrbinGameplayHudPresentationTest, TheGameHidingItsHudHidesOursOnlyWhenTheModeIsValid) {
    struct Case {
        UiContentValue<std::uint16_t> mode;
        bool drawn;
    };
    const Case cases[] = {
        {ValidContent<std::uint16_t>(52), false}, {ValidContent<std::uint16_t>(1), false},
        {ValidContent<std::uint16_t>(2), false},  {ValidContent<std::uint16_t>(3), true},
        {ValidContent<std::uint16_t>(0), true},   {{}, true},
        {{52, UiContentStatus::Invalid}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode.value << " status " << int(c.mode.status));
        UiHudContentSnapshot content;
        content.hud_visibility_mode = c.mode;
        content.currency = ValidContent<std::uint16_t>(5);
        std::vector<UiPrimitive> primitives(1);  // what was there stays
        const OrbinGameplayHudBuildStats stats =
            AppendOrbinGameplayHudPresentation(content, Tagged(), BuildCanonicalOrbinGameplayHudLayout(), primitives);
        EXPECT_EQ(primitives.size() > 1, c.drawn);
        // The count covers what this call added and leaves out the primitive that was there
        // before.
        EXPECT_EQ(stats.appended + 1, primitives.size());
        // A hidden HUD does not report its unknown hearts and buttons, so the counters stay at
        // zero although most inputs are missing.
        if (!c.drawn) EXPECT_EQ(stats.missing_inputs + stats.missing_assets, 0u);
    }
}

// Goes one step further back than the other tests and lets the content be built from a captured
// state. The capacity there is in health units: 64 / 16 gives the four hearts.
TEST(OrbinGameplayHudPresentationTest, HealthAndCapacityOfTheCapturedStateGiveHeartFills) {
    wexor::ui::WexorUiSemanticState state;
    state.hud.health = {45, wexor::ui::SemanticStatus::Read};
    state.hud.health_capacity = {64, wexor::ui::SemanticStatus::Read};
    const Drawn drawn = Draw(wexor::ui::BuildWexorUiHudContent(state));
    const auto hearts = WithRole(drawn.primitives, 1);
    // The same fills as the first case of the heart test, 16, 16, 13 and 0, now reached through
    // the conversion.
    EXPECT_EQ(Keys(hearts),
              (std::vector<std::string>{Tag(WexorHudAssetKind::Heart, 16), Tag(WexorHudAssetKind::Heart, 16),
                                        Tag(WexorHudAssetKind::Heart, 13), Tag(WexorHudAssetKind::Heart, 0)}));
}

}  // namespace
