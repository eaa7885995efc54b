// The front-end atlases per language, the file-select variant flag, and the mapping between atlas kinds and
// localized menu texture kinds.

#include <cstdint>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorFrontendAtlas.h"

namespace {

using namespace wexor::ui;
using Atlas = UiFrontendAtlasKind;
using Kind = UiLocalizedMenuTextureKind;

// Languages are given by number so that a test can also pass 10, which is one past the last
// language, 9.
WexorUiLanguage L(std::size_t language) {
    return static_cast<WexorUiLanguage>(language);
}

// A failed lookup yields a whole record, not a null pointer. Its language 10 and atlas kind 4 lie
// just past the usable ranges 0 to 9 and 0 to 3, so callers can recognise it by either field or by
// present.
void ExpectInvalid(const WexorFrontendAtlasResourceRecord& record) {
    EXPECT_EQ(static_cast<int>(record.language), 10);
    EXPECT_EQ(static_cast<int>(record.atlas_kind), 4);
    EXPECT_EQ(record.path, "");
    EXPECT_EQ(record.file_size, 0u);
    EXPECT_FALSE(record.present);
}

// The path's folder starts with the language number in two digits, and the file name follows from
// the atlas kind.
TEST(WexorFrontendAtlasTest, RecordsPerLanguageAndKind) {
    const auto& primary = WexorFrontendAtlasResource(L(3), Atlas::NameEntryPrimary);
    EXPECT_EQ(static_cast<int>(primary.language), 3);
    EXPECT_EQ(primary.atlas_kind, Atlas::NameEntryPrimary);
    EXPECT_EQ(primary.path, "rom:/menu/03_EU_GERMAN/name_entry00_parts00.qtex");
    EXPECT_EQ(primary.file_size, 524360u);
    EXPECT_TRUE(primary.present);

    EXPECT_EQ(WexorFrontendAtlasResource(L(0), Atlas::NameEntrySecondary).path,
              "rom:/menu/00_JP_JAPANESE/name_entry00_parts01.qtex");
    EXPECT_EQ(WexorFrontendAtlasResource(L(8), Atlas::FileSelectVariant01).path,
              "rom:/menu/08_EU_ITALIAN/menu_file_select_parts01.qtex");
    EXPECT_EQ(WexorFrontendAtlasResource(L(8), Atlas::FileSelectVariant01).file_size, 262216u);

    // Dutch is a known language whose atlases are not there. All four records keep their language
    // and a path but have size 0 and present false, so having a path does not mean that the file
    // can be loaded.
    for (std::uint8_t kind = 0; kind < 4; ++kind) {
        const auto& dutch = WexorFrontendAtlasResource(L(9), static_cast<Atlas>(kind));
        EXPECT_EQ(static_cast<int>(dutch.language), 9);
        EXPECT_TRUE(dutch.path.starts_with("rom:/menu/09_EU_DUTCH/")) << int(kind);
        EXPECT_EQ(dutch.file_size, 0u);
        EXPECT_FALSE(dutch.present);
    }

    // One bad argument is enough: first the language is out of range with a good kind, then the
    // kind is None with a good language.
    ExpectInvalid(WexorFrontendAtlasResource(L(10), Atlas::NameEntryPrimary));
    ExpectInvalid(WexorFrontendAtlasResource(L(0), Atlas::None));
}

// The pair's order is fixed, primary first and secondary second, so callers can rely on the
// position. An unknown language still gives a full pair, with both records invalid.
TEST(WexorFrontendAtlasTest, NameEntryPairs) {
    const auto pair = WexorNameEntryAtlasResources(L(6));
    EXPECT_EQ(pair[0].path, "rom:/menu/06_EU_SPANISH/name_entry00_parts00.qtex");
    EXPECT_EQ(pair[1].path, "rom:/menu/06_EU_SPANISH/name_entry00_parts01.qtex");
    EXPECT_EQ(pair[0].atlas_kind, Atlas::NameEntryPrimary);
    EXPECT_EQ(pair[1].atlas_kind, Atlas::NameEntrySecondary);
    for (const auto& record : WexorNameEntryAtlasResources(L(10))) {
        ExpectInvalid(record);
    }
}

// The flag is compared with 1 and not merely tested for non-zero: 2 and 255 select variant 00,
// just as 0 does.
TEST(WexorFrontendAtlasTest, OnlyFlagOneSelectsVariant01) {
    for (const std::uint8_t flag : {0, 2, 255}) {
        EXPECT_FALSE(WexorFileSelectAtlasVariantFromNativeFlag(flag)) << int(flag);
        const auto& atlas = WexorFileSelectAtlasResource(L(1), flag);
        EXPECT_EQ(atlas.atlas_kind, Atlas::FileSelectVariant00) << int(flag);
        EXPECT_EQ(atlas.path, "rom:/menu/01_US_ENGLISH/menu_file_select_parts00.qtex");
    }
    EXPECT_TRUE(WexorFileSelectAtlasVariantFromNativeFlag(1));
    EXPECT_EQ(WexorFileSelectAtlasResource(L(1), 1).path, "rom:/menu/01_US_ENGLISH/menu_file_select_parts01.qtex");
    // The flag is good here, so the invalid record is due to the language alone.
    ExpectInvalid(WexorFileSelectAtlasResource(L(10), 1));
}

TEST(WexorFrontendAtlasTest, KindMappingsBothWays) {
    struct Case {
        std::uint8_t atlas;
        std::uint8_t kind;
    };
    // No single offset links the two numberings. Atlas kinds 0 and 1 lie 20 below their texture
    // kinds, while 2 and 3 lie 16 below, so neither can be had from the other by one addition.
    for (const Case c : {Case{0, 20}, Case{1, 21}, Case{2, 18}, Case{3, 19}}) {
        EXPECT_EQ(WexorLocalizedMenuTextureKindForFrontendAtlas(static_cast<Atlas>(c.atlas)),
                  static_cast<Kind>(c.kind));
        EXPECT_EQ(WexorFrontendAtlasKindForLocalizedMenuTexture(static_cast<Kind>(c.kind)),
                  static_cast<Atlas>(c.atlas));
        // The addresses are compared, so both lookups must return a reference to the same record
        // and not equal copies.
        EXPECT_EQ(&WexorLocalizedMenuTextureResourceForFrontendAtlas(L(2), static_cast<Atlas>(c.atlas)),
                  &WexorLocalizedMenuTextureResource(L(2), static_cast<Kind>(c.kind)));
    }
    EXPECT_EQ(WexorLocalizedMenuTextureKindForFrontendAtlas(Atlas::None), Kind::None);
    // A number outside the enum gets the same answer as None.
    EXPECT_EQ(WexorLocalizedMenuTextureKindForFrontendAtlas(static_cast<Atlas>(200)), Kind::None);
    // 17 and 22 are the direct neighbours of the mapped range 18 to 21, so a bound that is off by
    // one fails here.
    for (const std::uint8_t kind : {0, 10, 17, 22, 23}) {
        EXPECT_EQ(WexorFrontendAtlasKindForLocalizedMenuTexture(static_cast<Kind>(kind)), Atlas::None) << int(kind);
    }
    const auto& none = WexorLocalizedMenuTextureResourceForFrontendAtlas(L(0), Atlas::None);
    EXPECT_EQ(static_cast<int>(none.language), 10);
    EXPECT_EQ(none.kind, Kind::None);
    // The atlas kind can be mapped, but the unknown language still leads to the record of kind
    // None.
    EXPECT_EQ(WexorLocalizedMenuTextureResourceForFrontendAtlas(L(10), Atlas::NameEntryPrimary).kind, Kind::None);
}

}  // namespace
