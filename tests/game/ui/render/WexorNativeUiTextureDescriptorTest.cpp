// What the native texture keys promise: the two prefixes with the pause-shared slot rule, the encodings of
// every language sorted by format (the one texture stored two ways among them), the three refusals over the
// game's table and a tampered copy of it, and the base-level sizes in 64 bits.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/ui/render/WexorNativeUiTextureDescriptor.h"

namespace {

using wexor::ui::UiLocalizedMenuTextureKind;
using wexor::ui::WexorLocalizedMenuTextureResourceRecord;
using wexor::ui::WexorUiLanguage;
using WexorNativeGame::ResolveWexorNativeUiTextureDescriptor;
using WexorNativeGame::WexorNativePicaBaseLevelBytes;
using WexorNativeGame::WexorNativeUiTextureEncoding;

TEST(WexorNativeUiTextureDescriptorTest, KeysResolveToTheirMenuTextureWithEveryLanguagesEncoding) {
    // Starts non-empty so that the check after the first lookup proves that success clears the
    // text.
    std::string error = "stale";
    const auto fileSelect = ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/file_select_active", &error);
    ASSERT_TRUE(fileSelect) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(fileSelect->pause_shared_slot, 16);
    EXPECT_EQ(fileSelect->width, 512);
    EXPECT_EQ(fileSelect->height, 256);
    EXPECT_EQ(fileSelect->encodings, (std::vector<WexorNativeUiTextureEncoding>{{4, 512 * 256 * 2}}));

    // Stored as RGBA 5551 by the first languages and RGB 565 by the later ones.
    const auto aux = ResolveWexorNativeUiTextureDescriptor("wexor/native/pause_shared/item_page_aux", &error);
    ASSERT_TRUE(aux) << error;
    EXPECT_EQ(aux->pause_shared_slot, 14);
    // The vectors are compared in order, so format 2 has to come before format 3 whichever
    // language uses it. Both sizes agree because both formats take 16 bits a pixel.
    EXPECT_EQ(aux->encodings, (std::vector<WexorNativeUiTextureEncoding>{{2, 16384}, {3, 16384}}));
    EXPECT_EQ(aux->FindEncoding(3), (WexorNativeUiTextureEncoding{3, 16384}));
    // A format no language stores the texture in finds nothing, even though 0 is a valid format
    // code.
    EXPECT_FALSE(aux->FindEncoding(0));

    const auto background = ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/common_background00", &error);
    ASSERT_TRUE(background) << error;
    // Format 12 takes half a byte a pixel: 256 * 256 / 2 = 32768.
    EXPECT_EQ(background->encodings, (std::vector<WexorNativeUiTextureEncoding>{{12, 256 * 256 / 2}}));

    // A texture without a pause-shared slot answers under the localized prefix only.
    EXPECT_TRUE(ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/pause_top_map", &error)) << error;
    struct Refusal {
        const char* semantic;
        const char* message;
    };
    // Prefix and name must both match in full: hud_atlas2 is not taken for hud_atlas, and an empty
    // name is refused. file_select_active fails under the pause-shared prefix although its
    // descriptor carries the slot value 16, while item_page_aux with 14 is accepted there.
    const std::vector<Refusal> refusals = {
        {"wexor/native/pause_shared/pause_top_map", "WexOR UI semantic is not a native localized texture"},
        {"wexor/native/pause_shared/file_select_active", "WexOR UI semantic is not a native localized texture"},
        {"wexor/native/localized/hud_atlas2", "WexOR UI semantic is not a native localized texture"},
        {"wexor/native/other/hud_atlas", "WexOR UI semantic is not a native localized texture"},
        {"wexor/native/localized/", "WexOR UI semantic is not a native localized texture"},
        // No reviewed loader loads it, so none of its payloads counts as verified.
        {"wexor/native/localized/common_background01", "WexOR localized QTEX has no verified payload"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.semantic);
        EXPECT_FALSE(ResolveWexorNativeUiTextureDescriptor(refusal.semantic, &error));
        // The string is reused from row to row, so each refusal has to replace the earlier text
        // and not append to it.
        EXPECT_EQ(error, refusal.message);
    }
    // The error pointer is optional; a refusal without one must not write through null.
    EXPECT_FALSE(ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/nothing", nullptr));
}

TEST(WexorNativeUiTextureDescriptorTest, ATamperedResourceRowIsRefusedWithItsReason) {
    struct Tamper {
        const char* name;
        std::uint64_t payload_size;
        std::uint16_t type;
        const char* message;
    };
    // One fault a row. 16385 is one byte more than the 16384 that other languages give for the
    // same format. The second row keeps the right size, so only its pair of codes can be the
    // reason.
    const std::vector<Tamper> tampers = {
        {"a second size for one format", 16385, 0x8034, "WexOR QTEX payload size diverges for one PICA format"},
        {"a pair the PICA cannot sample", 16384, 0x6761, "WexOR pause-shared QTEX format is not supported"},
    };
    for (const Tamper& tamper : tampers) {
        SCOPED_TRACE(tamper.name);
        // A copy, so the edits below leave the game's own table as it is for the other tests.
        WexorLocalizedMenuTextureResourceRecord row =
            wexor::ui::WexorLocalizedMenuTextureResource(WexorUiLanguage{3}, UiLocalizedMenuTextureKind::ItemPageAux);
        row.payload_size = tamper.payload_size;
        row.pixel_format = 0x6752;
        row.pixel_type = tamper.type;
        // Language 3 gets the tampered row and every other language the real one, which lets the
        // two sizes meet in one lookup. The return type is spelled out because a deduced one would
        // drop the reference and return a copy.
        const auto lookup = [&](WexorUiLanguage language,
                                UiLocalizedMenuTextureKind kind) -> const WexorLocalizedMenuTextureResourceRecord& {
            return language == WexorUiLanguage{3} ? row : wexor::ui::WexorLocalizedMenuTextureResource(language, kind);
        };
        std::string error;
        EXPECT_FALSE(ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/item_page_aux", lookup, &error));
        EXPECT_EQ(error, tamper.message);
    }
    // Rows that are absent count for nothing.
    WexorLocalizedMenuTextureResourceRecord absent;
    const auto none = [&](WexorUiLanguage,
                          UiLocalizedMenuTextureKind) -> const WexorLocalizedMenuTextureResourceRecord& {
        return absent;
    };
    std::string error;
    EXPECT_FALSE(ResolveWexorNativeUiTextureDescriptor("wexor/native/localized/hud_atlas", none, &error));
    EXPECT_EQ(error, "WexOR localized QTEX has no verified payload");
}

TEST(WexorNativeUiTextureDescriptorTest, BaseLevelSizesAndFormatCodes) {
    struct Case {
        std::uint8_t format;
        std::uint16_t width;
        std::uint16_t height;
        std::uint64_t bytes;
    };
    // 8 x 8 is 64 pixels, so format 0 at four bytes gives 256, format 1 at three gives 192 and
    // format 10 at half a byte gives 32. A single pixel of format 11 rounds down to 0, the same
    // result as for an unknown format or a zero side. The largest size comes to 17179344900, which
    // 32-bit arithmetic would wrap.
    const std::vector<Case> cases = {
        {0, 8, 8, 256},  {1, 8, 8, 192},
        {2, 8, 8, 128},  {6, 8, 8, 128},
        {7, 8, 8, 64},   {10, 8, 8, 32},
        {11, 16, 8, 64}, {12, 8, 8, 32},
        {13, 8, 8, 64},  {14, 8, 8, 0},
        {255, 8, 8, 0},  {11, 1, 1, 0},
        {0, 0, 8, 0},    {0, 65535, 65535, 65535ULL * 65535ULL * 4},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WexorNativePicaBaseLevelBytes(c.format, c.width, c.height), c.bytes)
            << static_cast<int>(c.format) << " " << c.width << "x" << c.height;
    }
    // Format 0 is a real result here and must stay distinct from the refusals below.
    EXPECT_EQ(WexorNativeGame::WexorNativePicaFormatForCodes(0x6752, 0x1401), 0);
    EXPECT_EQ(WexorNativeGame::WexorNativePicaFormatForCodes(0x6756, 0x6761), 11);
    EXPECT_EQ(WexorNativeGame::WexorNativePicaFormatForCodes(0x675B, 0), 13);
    // Each code is accepted above with a different partner, so it is the pair that decides and not
    // either value alone.
    EXPECT_FALSE(WexorNativeGame::WexorNativePicaFormatForCodes(0x6752, 0x6761));
    EXPECT_FALSE(WexorNativeGame::WexorNativePicaFormatForCodes(0x675A, 0x1401));
}

}  // namespace
