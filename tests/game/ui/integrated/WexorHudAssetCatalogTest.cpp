// The HUD asset catalog: the refusals of Add in their order, and the verified catalog cut from the three
// pause-shared textures, checked against the atlas tables it is built from.

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/ui/integrated/WexorHudAssetCatalog.h"
#include "game/ui_model/resources/WexorItemIconAtlas.h"
#include "game/ui_model/resources/WexorNumberGlyphAtlas.h"

namespace {

using wexor::ui::BuildVerifiedWexorHudAssetCatalog;
using wexor::ui::ItemId;
using wexor::ui::UiRect;
using wexor::ui::UiTextureIdentity;
using wexor::ui::WexorHudAssetBinding;
using wexor::ui::WexorHudAssetCatalog;
using wexor::ui::WexorHudAssetKey;
using wexor::ui::WexorHudAssetKind;
using wexor::ui::WexorHudTextureSources;

// Drives the catalog at two levels: single bindings go through Add, and whole catalogs come out of
// BuildVerifiedWexorHudAssetCatalog for chosen texture keys. The Add tests fix which refusal wins
// when several apply: namespace, then region, then repeated key. The built catalogs are compared
// with fixed coordinates for icons and hearts and with the atlas tables for item icons and digits.
// Each test makes its own catalogs, so they share no state, and the messages are compared word for
// word.
constexpr const char* kNotOwned = "HUD asset is not owned by the wexor namespace";
constexpr const char* kOutside = "HUD asset region is outside its WexOR atlas";
constexpr const char* kDuplicate = "duplicate WexOR HUD asset key";

// All three keys start with wexor/, so the builder accepts every source. A test that needs other
// fields sets them on the returned copy.
WexorHudTextureSources DefaultSources() {
    WexorHudTextureSources sources;
    sources.hud_atlas.key = "wexor/native/pause_shared/pause_top_page";
    sources.item_icons.key = "wexor/native/pause_shared/item_icons";
    sources.number_glyphs.key = "wexor/native/pause_shared/number_glyphs";
    return sources;
}

// Uses exact equality rather than a tolerance, because the catalog must carry the coordinates over
// unchanged. The text names the record, which the loops need to tell their failures apart.
void ExpectRegion(const UiRect& region, float x, float y, float width, float height, const std::string& what) {
    EXPECT_EQ(region.x, x) << what;
    EXPECT_EQ(region.y, y) << what;
    EXPECT_EQ(region.width, width) << what;
    EXPECT_EQ(region.height, height) << what;
}

// A region may end on the atlas edge but not beyond it: 494 + 18 = 512 and 238 + 18 = 256 are
// accepted, while 500 + 18 = 518 and 240 + 18 = 258 are refused.
TEST(WexorHudAssetCatalogTest, AddRefusesInOrderTheForeignTextureTheRegionOutsideItsAtlasAndARepeatedKey) {
    // Comparisons such as x < 0 or x + width > 512 are false for NaN, so a range check built only
    // from those would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string key;
        UiRect region;
        std::uint16_t atlas_width;
        std::uint16_t atlas_height;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {"inside", "wexor/a", {128, 96, 18, 18}, 512, 256, nullptr},
        {"touching the far edges", "wexor/a", {494, 238, 18, 18}, 512, 256, nullptr},
        {"native replacement art", "orbin/file_select/title", {0, 0, 1, 1}, 512, 256, kNotOwned},
        {"no texture", "", {0, 0, 1, 1}, 512, 256, kNotOwned},
        {"foreign and outside: the namespace first", "hd/a", {500, 0, 18, 18}, 512, 256, kNotOwned},
        {"past the right edge", "wexor/a", {500, 0, 18, 18}, 512, 256, kOutside},
        {"past the bottom edge", "wexor/a", {0, 240, 18, 18}, 512, 256, kOutside},
        {"negative x", "wexor/a", {-1, 0, 18, 18}, 512, 256, kOutside},
        {"negative y", "wexor/a", {0, -0.5f, 18, 18}, 512, 256, kOutside},
        {"zero width", "wexor/a", {0, 0, 0, 18}, 512, 256, kOutside},
        {"negative height", "wexor/a", {0, 0, 18, -2}, 512, 256, kOutside},
        {"no atlas width", "wexor/a", {0, 0, 1, 1}, 0, 256, kOutside},
        {"no atlas height", "wexor/a", {0, 0, 1, 1}, 512, 0, kOutside},
        {"NaN x", "wexor/a", {nan, 0, 18, 18}, 512, 256, kOutside},
        {"infinite width", "wexor/a", {0, 0, std::numeric_limits<float>::infinity(), 18}, 512, 256, kOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorHudAssetCatalog catalog;
        // The preset text shows whether Add wrote to the string: an accepted binding must leave it
        // as it was.
        std::string error = "untouched";
        const WexorHudAssetBinding binding{
            {WexorHudAssetKind::CurrencyIcon, 0}, {0, 0, c.key}, c.region, c.atlas_width, c.atlas_height};
        EXPECT_EQ(catalog.Add(binding, &error), c.error == nullptr);
        EXPECT_EQ(error, c.error == nullptr ? "untouched" : c.error);
        // A refused binding must leave no entry behind.
        EXPECT_EQ(catalog.Size(), c.error == nullptr ? 1u : 0u);
        // Without an error string the answer is the same.
        WexorHudAssetCatalog quiet;
        EXPECT_EQ(quiet.Add(binding), c.error == nullptr);
    }
}

// Heart 3, Heart 4 and Digit 3 can coexist because each pair differs in kind or in index; only a
// match in both is a repeat.
TEST(WexorHudAssetCatalogTest, KeysCompareKindAndIndexTogether) {
    WexorHudAssetCatalog catalog;
    // The x position serves as a marker: it tells later which of the bindings Find returned.
    const auto binding = [](WexorHudAssetKind kind, std::uint16_t index, float x) {
        return WexorHudAssetBinding{{kind, index}, {1, 2, "wexor/t"}, {x, 0, 4, 4}, 64, 64};
    };
    ASSERT_TRUE(catalog.Add(binding(WexorHudAssetKind::Heart, 3, 0)));
    EXPECT_TRUE(catalog.Add(binding(WexorHudAssetKind::Heart, 4, 4)));
    EXPECT_TRUE(catalog.Add(binding(WexorHudAssetKind::Digit, 3, 8)));
    std::string error;
    // A repeated key is refused even when the rest of the binding differs, and the first one stays.
    EXPECT_FALSE(catalog.Add(binding(WexorHudAssetKind::Heart, 3, 12), &error));
    EXPECT_EQ(error, kDuplicate);
    // Outside and repeated: the region is checked before the key.
    EXPECT_FALSE(catalog.Add(binding(WexorHudAssetKind::Heart, 3, 62), &error));
    // The region would end at 62 + 4 = 66 in an atlas 64 wide, and Heart 3 is already taken, so
    // both refusals apply.
    EXPECT_EQ(error, kOutside);
    ASSERT_EQ(catalog.Size(), 3u);
    ASSERT_NE(catalog.Find({WexorHudAssetKind::Heart, 3}), nullptr);
    // An x of 12 here would mean that the refused repeat had replaced the first binding.
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Heart, 3})->region.x, 0.0f);
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Digit, 3})->region.x, 8.0f);
    // Both missing keys reuse parts of stored ones: Heart has an index 4, and Heart and Digit have
    // an index 3.
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Digit, 4}), nullptr);
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::ItemIcon, 3}), nullptr);
}

// The counts add up to the total, 2 + 34 + 144 + 150 = 330, which leaves no room for an entry of
// another kind. Adding art to the builder changes these numbers and the sizes in the last test.
TEST(WexorHudAssetCatalogTest, DefaultSourcesGiveIconsHeartsItemIconsAndDigitsButNoMeterOrButtonFrames) {
    const WexorHudAssetCatalog catalog = BuildVerifiedWexorHudAssetCatalog(DefaultSources());
    EXPECT_EQ(catalog.Size(), 330u);
    std::map<WexorHudAssetKind, int> per_kind;
    for (const WexorHudAssetBinding& binding : catalog.Bindings())
        ++per_kind[binding.key.kind];
    // The sum does not tell the two kinds apart; the lookups at the end of the test do.
    EXPECT_EQ(per_kind[WexorHudAssetKind::CurrencyIcon] + per_kind[WexorHudAssetKind::SmallKeyIcon], 2);
    EXPECT_EQ(per_kind[WexorHudAssetKind::Heart], 34);
    EXPECT_EQ(per_kind[WexorHudAssetKind::ItemIcon], 144);
    EXPECT_EQ(per_kind[WexorHudAssetKind::Digit], 150);
    // count() asks without inserting, where operator[] would add a zero entry for the kind.
    EXPECT_EQ(per_kind.count(WexorHudAssetKind::MagicFrame), 0u);
    EXPECT_EQ(per_kind.count(WexorHudAssetKind::MagicFill), 0u);
    EXPECT_EQ(per_kind.count(WexorHudAssetKind::ButtonFrame), 0u);

    const WexorHudAssetBinding* currency = catalog.Find({WexorHudAssetKind::CurrencyIcon, 0});
    ASSERT_NE(currency, nullptr);
    ExpectRegion(currency->region, 128, 96, 18, 18, "currency icon");
    EXPECT_EQ(currency->atlas_width, 512);
    EXPECT_EQ(currency->atlas_height, 256);
    ExpectRegion(catalog.Find({WexorHudAssetKind::SmallKeyIcon, 0})->region, 152, 96, 18, 18, "small-key icon");
}

// Fill 0 has an image of its own, and after it four fills share each image. Fill 6 lies in the row
// 5 to 8, so it is at y 112; its alternate has index 256 + 6 = 262 and is at y 32. Seventeen fills
// in two sets give the 34 hearts.
TEST(WexorHudAssetCatalogTest, HeartFillsShareOneImagePerFourAndTheAlternateSetSitsAbove) {
    const WexorHudAssetCatalog catalog = BuildVerifiedWexorHudAssetCatalog(DefaultSources());
    struct Row {
        std::uint16_t first_fill;
        std::uint16_t last_fill;
        float y;  // of the normal set; the alternate set is 80 higher
    };
    const Row rows[] = {{0, 0, 80}, {1, 4, 96}, {5, 8, 112}, {9, 12, 128}, {13, 16, 144}};
    for (const Row& row : rows) {
        for (std::uint16_t fill = row.first_fill; fill <= row.last_fill; ++fill) {
            const std::string what = "fill " + std::to_string(fill);
            const WexorHudAssetBinding* heart = catalog.Find({WexorHudAssetKind::Heart, fill});
            const WexorHudAssetBinding* alternate =
                catalog.Find({WexorHudAssetKind::Heart, static_cast<std::uint16_t>(256 + fill)});
            ASSERT_NE(heart, nullptr) << what;
            ASSERT_NE(alternate, nullptr) << what;
            ExpectRegion(heart->region, 240, row.y, 12, 12, what);
            ExpectRegion(alternate->region, 240, row.y - 80, 12, 12, what + " alternate");
        }
    }
    // The first index past each set: fills end at 16, and 273 is 256 + 17.
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Heart, 17}), nullptr);
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Heart, 273}), nullptr);
}

// Walking the atlas tables checks both directions: an available record needs a binding with the
// same region, and an unavailable one must have no binding at all.
TEST(WexorHudAssetCatalogTest, ItemIconsAndDigitsAreTheAvailableRegionsOfTheirAtlases) {
    WexorHudTextureSources sources = DefaultSources();
    // Distinct nonzero addresses show that the icons carry the whole texture identity and not just
    // its key.
    sources.item_icons.object_address = 0x3000'0000;
    sources.item_icons.data_address = 0x1800'0000;
    const WexorHudAssetCatalog catalog = BuildVerifiedWexorHudAssetCatalog(sources);
    for (const auto& record : wexor::ui::WexorItemIconAtlasRegions()) {
        // The item's numeric value is the catalog index, so renumbering the items would move their
        // icons.
        const auto index = static_cast<std::uint16_t>(record.item);
        const WexorHudAssetBinding* icon = catalog.Find({WexorHudAssetKind::ItemIcon, index});
        const std::string what = "item " + std::to_string(index);
        if (record.availability != wexor::ui::WexorItemIconAvailability::OnAtlas) {
            EXPECT_EQ(icon, nullptr) << what;
            continue;
        }
        ASSERT_NE(icon, nullptr) << what;
        ExpectRegion(icon->region, record.x, record.y, record.width, record.height, what);
        EXPECT_EQ(icon->atlas_width, 512) << what;
        EXPECT_EQ(icon->atlas_height, 512) << what;
        EXPECT_EQ(icon->texture.key, sources.item_icons.key) << what;
        EXPECT_EQ(icon->texture.object_address, 0x3000'0000u) << what;
        EXPECT_EQ(icon->texture.data_address, 0x1800'0000u) << what;
    }
    // A fixed sample beside the table: if the table itself shifted, the loop above would still
    // pass.
    ExpectRegion(catalog.Find({WexorHudAssetKind::ItemIcon, 143})->region, 462, 462, 42, 42, "item 143");
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::ItemIcon, 144}), nullptr);

    for (const auto& record : wexor::ui::WexorNumberGlyphAtlasRegions()) {
        // Packs three numbers into one index, with 20 places per profile and 10 per style. Profile
        // 4, style 0, digit 7 gives 80 + 0 + 7 = 87. Indices stay distinct only while style is 0
        // or 1 and digit is 0 to 9.
        const auto index = static_cast<std::uint16_t>(record.profile * 20 + record.style * 10 + record.digit);
        const WexorHudAssetBinding* digit = catalog.Find({WexorHudAssetKind::Digit, index});
        const std::string what = "digit record " + std::to_string(index);
        if (record.availability != wexor::ui::WexorNumberGlyphAvailability::Available) {
            EXPECT_EQ(digit, nullptr) << what;
            continue;
        }
        ASSERT_NE(digit, nullptr) << what;
        ExpectRegion(digit->region, record.x, record.y, record.width, record.height, what);
        EXPECT_EQ(digit->atlas_width, 256) << what;
        EXPECT_EQ(digit->atlas_height, 128) << what;
        EXPECT_EQ(digit->texture.key, sources.number_glyphs.key) << what;
    }
    // Profile 4 style 0 is the currency's; profile 5 style 1 lies below the atlas.
    ExpectRegion(catalog.Find({WexorHudAssetKind::Digit, 87})->region, 84, 60, 12, 21, "currency digit 7");
    // 113 is 5 * 20 + 1 * 10 + 3, so digit 3 of that style.
    EXPECT_EQ(catalog.Find({WexorHudAssetKind::Digit, 113}), nullptr);
}

// Each source is judged alone. Without the pause page 2 icons and 34 hearts go, 330 - 36 = 294;
// without item icons 330 - 144 = 186 remain, and without digits 330 - 150 = 180. The key wexorx/n
// shows that the prefix has to match up to its slash.
TEST(WexorHudAssetCatalogTest, ASourceOutsideTheWexorNamespaceContributesNothing) {
    struct Case {
        const char* name;
        std::string hud_atlas;
        std::string item_icons;
        std::string number_glyphs;
        std::size_t size;
    };
    const Case cases[] = {
        {"all three", "wexor/p", "wexor/i", "wexor/n", 330},
        {"no pause top page", "", "wexor/i", "wexor/n", 294},
        {"foreign item icons", "wexor/p", "orbin/item_icons", "wexor/n", 186},
        {"foreign digits", "wexor/p", "wexor/i", "wexorx/n", 180},
        {"none", "", "", "", 0},
    };
    for (const Case& c : cases) {
        WexorHudTextureSources sources;
        sources.hud_atlas.key = c.hud_atlas;
        sources.item_icons.key = c.item_icons;
        sources.number_glyphs.key = c.number_glyphs;
        // A refused source does not fail the build; with all three refused the result is an empty
        // catalog.
        EXPECT_EQ(BuildVerifiedWexorHudAssetCatalog(sources).Size(), c.size) << c.name;
    }
}

}  // namespace
