// The localized menu textures of every language: the descriptors, the 230 resources with their paths, sizes
// and formats by kind and language, the Dutch records that carry paths only, and the invalid record every
// out-of-range lookup answers.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorLocalizedMenuTexture.h"
#include "game/ui_model/resources/WexorUiLanguage.h"

namespace {

using namespace wexor::ui;
using Kind = UiLocalizedMenuTextureKind;

// The cast takes numbers past the last kind too, which the out-of-range tests below depend on.
Kind K(std::size_t kind) {
    return static_cast<Kind>(kind);
}
WexorUiLanguage L(std::size_t language) {
    return static_cast<WexorUiLanguage>(language);
}

// The invalid record carries language 10 and kind 23, each one past the last real index, and does
// not echo the request: a lookup with 255 and 255 must give the same 10 and 23. The null
// descriptor means a caller has to check a record before following it.
void ExpectInvalid(const WexorLocalizedMenuTextureResourceRecord& record) {
    EXPECT_EQ(static_cast<int>(record.language), 10);
    EXPECT_EQ(static_cast<int>(record.kind), 23);
    EXPECT_EQ(record.descriptor, nullptr);
    EXPECT_EQ(record.path, "");
    EXPECT_EQ(record.file_size, 0u);
    EXPECT_EQ(record.payload_size, 0u);
    EXPECT_EQ(record.pixel_format, 0);
    EXPECT_EQ(record.pixel_type, 0);
    EXPECT_FALSE(record.present);
}

TEST(WexorLocalizedMenuTextureTest, DescriptorSpotRows) {
    const auto& descriptors = WexorLocalizedMenuTextureDescriptors();
    ASSERT_EQ(descriptors.size(), 23u);
    // Position and kind must agree, since the lookup is expected to return the very element at
    // that index and not an equal copy.
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(descriptors[i].kind), i);
        EXPECT_EQ(WexorLocalizedMenuTextureDescriptorFor(K(i)), &descriptors[i]);
        // The first sixteen kinds have a pause slot of their own number. The others hold 16, which
        // is one past the last slot and resolves to the invalid record when used as one.
        EXPECT_EQ(descriptors[i].pause_shared_slot, i < 16 ? i : 16u) << i;
        EXPECT_EQ(descriptors[i].loader_reviewed, i != 22) << i;
    }
    EXPECT_EQ(WexorLocalizedMenuTextureDescriptorFor(K(23)), nullptr);

    const WexorLocalizedMenuTextureDescriptor& velloru = descriptors[5];
    EXPECT_EQ(velloru.name, "velloru_page");
    EXPECT_EQ(velloru.description, "pause velloru-page parts");
    EXPECT_EQ(velloru.file_name, "menu_vellora_parts00.qtex");
    EXPECT_EQ(velloru.loader_label, "PauseUi_LoadSharedTextureAssets");

    const WexorLocalizedMenuTextureDescriptor& aux = descriptors[14];
    EXPECT_EQ(aux.file_name, "menu_item_parts01.qtex");
    EXPECT_EQ(aux.width, 64);
    EXPECT_EQ(aux.height, 128);
    EXPECT_EQ(aux.bits_per_pixel, 16);
    // Two encodings agree with the two format pairs that the payload test below expects for kind
    // 14. The size agrees as well: 64 * 128 pixels at 16 bits make 16384 bytes.
    EXPECT_EQ(aux.encoding_count, 2);
    EXPECT_FALSE(aux.compressed);

    EXPECT_EQ(descriptors[16].loader_label, "PauseMapResources_Initialize");
    EXPECT_EQ(descriptors[17].loader_label, "HintMovie_InitRenderer");
    EXPECT_EQ(descriptors[17].bits_per_pixel, 32);
    EXPECT_EQ(descriptors[19].loader_label, "FileSelect_LoadLocalizedTextures");
    EXPECT_EQ(descriptors[21].loader_label, "NameEntry_LoadLocalizedAssets");
    EXPECT_EQ(descriptors[21].file_name, "name_entry00_parts01.qtex");
    EXPECT_EQ(static_cast<int>(descriptors[22].loader), 5);
    EXPECT_EQ(descriptors[22].description, "localized-pack copy with no reviewed localized loader");
    EXPECT_EQ(descriptors[22].width, 512);
    EXPECT_EQ(descriptors[22].bits_per_pixel, 4);
    EXPECT_TRUE(descriptors[22].compressed);
}

// Walks languages 0 to 8 against one table of expectations by kind, because payload size does not
// change with the language and the format does so only for kind 14. Language 9 has no sizes or
// formats and is tested separately.
TEST(WexorLocalizedMenuTextureTest, PayloadsAndFormatsByKindAndLanguage) {
    struct Expected {
        std::uint64_t payload;
        std::uint16_t format;
        std::uint16_t type;
    };
    // Kind 14 is listed with the formats of languages 0 to 4.
    const std::vector<Expected> byKind = {
        {32768, 0x675A, 0},       {131072, 0x6752, 0x8033}, {262144, 0x6752, 0x8033}, {65536, 0x675B, 0},
        {131072, 0x675B, 0},      {131072, 0x675B, 0},      {131072, 0x675B, 0},      {131072, 0x675B, 0},
        {65536, 0x675B, 0},       {65536, 0x6752, 0x8033},  {262144, 0x675B, 0},      {65536, 0x675B, 0},
        {65536, 0x675B, 0},       {32768, 0x6752, 0x8033},  {16384, 0x6752, 0x8034},  {65536, 0x6752, 0x8033},
        {65536, 0x675B, 0},       {262144, 0x6752, 0x1401}, {262144, 0x6752, 0x8033}, {262144, 0x6752, 0x8033},
        {524288, 0x6752, 0x8033}, {524288, 0x6752, 0x8033}, {65536, 0x675A, 0},
    };
    ASSERT_EQ(byKind.size(), 23u);
    const auto& descriptors = WexorLocalizedMenuTextureDescriptors();
    for (std::size_t language = 0; language < 9; ++language) {
        const std::string root = std::string(WexorFrontendLanguageResources()[language].root_path);
        for (std::size_t kind = 0; kind < 23; ++kind) {
            // This is a copy, so the change made for kind 14 below does not leak into the shared
            // table or the next language.
            Expected expected = byKind[kind];
            // Kind 14 is the one kind whose format depends on the language: 0x6752 with 0x8034 up
            // to language 4, then 0x6754 with 0x8363 for languages 5 to 8. Its payload stays at
            // 16384 bytes.
            if (kind == 14 && language >= 5) {
                expected.format = 0x6754;
                expected.type = 0x8363;
            }
            const auto& record = WexorLocalizedMenuTextureResource(L(language), K(kind));
            // The trace names the language and kind in each failure below, which the bare values
            // could not tell apart.
            SCOPED_TRACE(testing::Message() << "language " << language << " kind " << kind);
            EXPECT_EQ(static_cast<std::size_t>(record.language), language);
            EXPECT_EQ(static_cast<std::size_t>(record.kind), kind);
            EXPECT_EQ(record.descriptor, &descriptors[kind]);
            // The path is the language's root followed directly by the file name, so the root has
            // to end in a slash.
            EXPECT_EQ(record.path, root + std::string(descriptors[kind].file_name));
            EXPECT_EQ(record.payload_size, expected.payload);
            // The file is 72 bytes longer than its payload for every kind. For kind 17 that is
            // 262144 + 72 = 262216, the number the spot test below writes out.
            EXPECT_EQ(record.file_size, expected.payload + 72);
            EXPECT_EQ(record.pixel_format, expected.format);
            EXPECT_EQ(record.pixel_type, expected.type);
            EXPECT_TRUE(record.present);
        }
    }
}

TEST(WexorLocalizedMenuTextureTest, SpotRecords) {
    const auto& dutchHud = WexorLocalizedMenuTextureResource(L(9), K(1));
    EXPECT_FALSE(dutchHud.present);
    EXPECT_EQ(dutchHud.path, "rom:/menu/09_EU_DUTCH/hud_all00.qtex");
    EXPECT_EQ(dutchHud.file_size, 0u);
    EXPECT_EQ(dutchHud.payload_size, 0u);
    EXPECT_EQ(dutchHud.pixel_format, 0);
    EXPECT_EQ(dutchHud.pixel_type, 0);

    // Languages 8 and 4 stand on either side of the change in kind 14's format, which starts at
    // language 5.
    const auto& italianAux = WexorLocalizedMenuTextureResource(L(8), K(14));
    EXPECT_EQ(italianAux.pixel_format, 0x6754);
    EXPECT_EQ(italianAux.pixel_type, 0x8363);
    const auto& frenchAux = WexorLocalizedMenuTextureResource(L(4), K(14));
    EXPECT_EQ(frenchAux.pixel_format, 0x6752);
    EXPECT_EQ(frenchAux.pixel_type, 0x8034);

    EXPECT_EQ(WexorLocalizedMenuTextureResource(L(2), K(5)).path, "rom:/menu/02_EU_ENGLISH/menu_vellora_parts00.qtex");
    EXPECT_EQ(WexorLocalizedMenuTextureResource(L(0), K(17)).file_size, 262216u);
}

// Dutch records are not the invalid record: they keep their own language and a full path, and
// differ from the other languages by present being false and by their zero numbers. Code that
// tests only for an empty path would take them for usable.
TEST(WexorLocalizedMenuTextureTest, DutchCarriesPathsOnly) {
    for (std::size_t kind = 0; kind < 23; ++kind) {
        const auto& record = WexorLocalizedMenuTextureResource(L(9), K(kind));
        EXPECT_EQ(static_cast<int>(record.language), 9);
        EXPECT_FALSE(record.present) << kind;
        EXPECT_TRUE(record.path.starts_with("rom:/menu/09_EU_DUTCH/")) << kind;
        // One zero sum covers the four numbers together.
        EXPECT_EQ(record.file_size + record.payload_size + record.pixel_format + record.pixel_type, 0u) << kind;
    }
}

// One index out of range is enough for the invalid record, whichever of the two it is, and the
// pause-slot lookup follows the same rule.
TEST(WexorLocalizedMenuTextureTest, OutOfRangeLookupsAnswerTheInvalidRecord) {
    ExpectInvalid(WexorLocalizedMenuTextureResource(L(10), K(0)));
    ExpectInvalid(WexorLocalizedMenuTextureResource(L(0), K(23)));
    ExpectInvalid(WexorLocalizedMenuTextureResource(L(255), K(255)));
    ExpectInvalid(WexorPauseSharedTextureResource(L(0), UiPauseSharedTextureSlot{16}));
    ExpectInvalid(WexorPauseSharedTextureResource(L(10), UiPauseSharedTextureSlot{0}));
}

TEST(WexorLocalizedMenuTextureTest, PauseSharedSlotsAreTheKindsOfTheSameNumber) {
    for (std::uint8_t slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(WexorPauseSharedTextureKind(UiPauseSharedTextureSlot{slot}), K(slot));
        // The addresses are compared, so a pause slot must lead to the same stored record as its
        // kind and not to a copy with equal contents.
        EXPECT_EQ(&WexorPauseSharedTextureResource(L(3), UiPauseSharedTextureSlot{slot}),
                  &WexorLocalizedMenuTextureResource(L(3), K(slot)));
    }
    // A slot past the end turns into kind 23, which the resource lookup in turn answers with the
    // invalid record. Slot 255 shows that the result is clamped and not carried over from the slot
    // number.
    EXPECT_EQ(WexorPauseSharedTextureKind(UiPauseSharedTextureSlot{16}), K(23));
    EXPECT_EQ(WexorPauseSharedTextureKind(UiPauseSharedTextureSlot{255}), K(23));
    EXPECT_EQ(WexorPauseSharedTextureResource(L(1), UiPauseSharedTextureSlot{10}).path,
              "rom:/menu/01_US_ENGLISH/icon_item_menu00.qtex");
}

}  // namespace
