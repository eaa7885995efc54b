// The texture provider's smaller pieces: the built-in glyph sheet cell by cell, the custom texture applied
// (pending, ready, refused answers), the nine summary keys, and the UI's guest-memory reader.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/render/NativeA32UiMemoryReader.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "game/ui/render/WexorNativeUiGlyphTexture.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace {

using WexorNativeGame::WexorNativeA32UiTextureProvider;
using WexorNativeGame::WexorNativeUiCustomTexture;
using WexorNativeGame::WexorNativeUiCustomTextureRequest;
using Rgba = std::array<std::uint8_t, 4>;

// Rows are stored top to bottom without padding, four bytes a pixel. In the 128-wide glyph sheet,
// (16, 65) starts at byte (65 * 128 + 16) * 4 = 33344. Nothing checks the range here, so x and y
// have to lie inside the image.
Rgba PixelAt(const wexor::ui::UiTexturePixels& pixels, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * pixels.width + x) * 4;
    return {pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2], pixels.rgba[at + 3]};
}

constexpr Rgba kWhite{255, 255, 255, 255};
// Differs from kClear in alpha alone, so the tests that tell a glyph's box from its surroundings
// rest on the fourth byte.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

// The 128 x 256 sheet has 16 cells a row, each 8 x 16 pixels. The low four bits of a character
// code pick the column and the high four the row: B is 0x42, so its cell starts at (2 * 8, 4 * 16)
// = (16, 64).
TEST(WexorNativeUiGlyphTextureTest, CellsByCharacterCodeWithWhiteOnABlackBox) {
    wexor::ui::UiTexturePixels glyphs;
    WexorNativeGame::BuildWexorNativeUiGlyphTexture(glyphs);
    // The size checks are ASSERTs because PixelAt would index outside the buffer if the sheet came
    // back smaller.
    ASSERT_EQ(glyphs.width, 128);
    ASSERT_EQ(glyphs.height, 256);
    ASSERT_EQ(glyphs.rgba.size(), 128U * 256U * 4U);
    EXPECT_EQ(PixelAt(glyphs, 0, 32), kBlack);  // the space's box
    // The last pixel of the space's 6 x 10 box: column 5, and row 9 counted from 32.
    EXPECT_EQ(PixelAt(glyphs, 5, 41), kBlack);
    EXPECT_EQ(PixelAt(glyphs, 6, 32), kClear);  // columns 6 and 7 of a cell are outside the box
    EXPECT_EQ(PixelAt(glyphs, 7, 32), kClear);
    EXPECT_EQ(PixelAt(glyphs, 0, 42), kClear);  // rows 10 to 15 as well
    EXPECT_EQ(PixelAt(glyphs, 0, 0), kClear);   // an undefined character
    // B at (16, 64): row 1 is 0x78, bits 6 to 3 set, so columns 0 to 3 white, 4 and 5 black.
    for (std::uint32_t column = 0; column < 6; ++column) {
        // Bit 6 is the leftmost column, so column c shows bit 6 - c. Row 0 of the same glyph is
        // blank but still inside the box, hence black and not clear.
        EXPECT_EQ(PixelAt(glyphs, 16 + column, 65), column < 4 ? kWhite : kBlack) << column;
        EXPECT_EQ(PixelAt(glyphs, 16 + column, 64), kBlack) << column;
    }
    // The vertical bar (0x7C: cell column 12, row 7) over its ten rows: column 2 lit except rows 4 and 9.
    for (std::uint32_t row = 0; row < 10; ++row) {
        const bool lit = row != 4 && row != 9;
        EXPECT_EQ(PixelAt(glyphs, 96 + 2, 112 + row), lit ? kWhite : kBlack) << row;
        EXPECT_EQ(PixelAt(glyphs, 96 + 1, 112 + row), kBlack) << row;
    }
    // The full stop (0x2E: column 14, row 2): 0x18 lights columns 2 and 3 of rows 6 and 7.
    EXPECT_EQ(PixelAt(glyphs, 112 + 2, 32 + 6), kWhite);
    EXPECT_EQ(PixelAt(glyphs, 112 + 3, 32 + 7), kWhite);
    // The neighbour to the right stays black, which pins the dot to two columns.
    EXPECT_EQ(PixelAt(glyphs, 112 + 4, 32 + 7), kBlack);
}

// A provider over an empty view: ApplyCustomTexture never reads memory.
struct CustomFixture {
    // Declared before the provider because members are initialised in declaration order and the
    // provider is constructed from it.
    WexorNativeGame::WexorPicaPhysicalMemoryView view{
        {}, [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>{}; }};
    WexorNativeA32UiTextureProvider provider{view, nullptr};
    std::vector<WexorNativeUiCustomTextureRequest> requests;
    // A copy of each request's pixels taken while the callback runs, so a later comparison does
    // not depend on what happens to the caller's buffer after the answer.
    std::vector<std::vector<std::uint8_t>> requestPixels;
    // Returned for every request until a test assigns another one, so it has to be set before the
    // ApplyCustomTexture call it is meant for.
    WexorNativeUiCustomTexture answer;
    std::uint64_t generation = 7;

    CustomFixture() {
        // Both callbacks capture this, so the fixture must stay at the address where it was built:
        // a copied or moved one would still record into the old object.
        provider.SetCustomTextureSource({.resolve =
                                             [this](const WexorNativeUiCustomTextureRequest& request) {
                                                 requests.push_back(request);
                                                 requestPixels.emplace_back(request.pixels.begin(),
                                                                            request.pixels.end());
                                                 return answer;
                                             },
                                         .generation = [this] { return generation; }});
    }
};

// Builds a fresh 8 x 8 image of 256 equal bytes on each call, so a second call serves as the
// untouched reference to compare against.
wexor::ui::UiTexturePixels GamePixels() {
    wexor::ui::UiTexturePixels pixels;
    pixels.width = 8;
    pixels.height = 8;
    pixels.rgba.assign(8 * 8 * 4, 0x5A);
    return pixels;
}

TEST(WexorNativeUiCustomTextureTest, PendingKeepsTheGamePixelsAndReadyReplacesThem) {
    CustomFixture fixture;
    // With a source installed, the revision is what its generation callback returns.
    EXPECT_EQ(fixture.provider.Revision(), 7U);
    const std::vector<std::uint8_t> raw(300, 0x11);  // longer than the 8 × 8 RGBA4444 base level (128)

    // Kind 1 means the replacement is still on its way: the image is flagged, but its pixels stay
    // usable.
    fixture.answer = {.kind = 1, .width = 0, .height = 0, .pixels = nullptr};
    auto pending = GamePixels();
    fixture.provider.ApplyCustomTexture(4, raw, pending);
    EXPECT_TRUE(pending.replacement_pending);
    EXPECT_EQ(pending.rgba, GamePixels().rgba);
    ASSERT_EQ(fixture.requests.size(), 1U);
    EXPECT_EQ(fixture.requests[0].width, 8);
    EXPECT_EQ(fixture.requests[0].height, 8);
    EXPECT_EQ(fixture.requests[0].format, 4);
    // The source sees only the base level, 8 * 8 * 2 = 128 bytes, and not the remaining 172 of the
    // 300 passed in.
    EXPECT_EQ(fixture.requests[0].nativeBytes.size(), 128U);
    EXPECT_EQ(fixture.requestPixels[0], GamePixels().rgba);
    EXPECT_EQ(fixture.provider.Stats().custom_textures_pending, 1U);

    // The replacement's size differs from the game's 8 x 8 in both directions, so the checks below
    // show that width and height are taken from the answer along with the pixels.
    auto replacement = std::make_shared<const std::vector<std::uint8_t>>(16 * 32 * 4, 0xC3);
    fixture.answer = {.kind = 2, .width = 16, .height = 32, .pixels = replacement};
    auto ready = GamePixels();
    fixture.provider.ApplyCustomTexture(4, raw, ready);
    EXPECT_FALSE(ready.replacement_pending);
    EXPECT_EQ(ready.width, 16);
    EXPECT_EQ(ready.height, 32);
    EXPECT_EQ(ready.rgba, *replacement);
    EXPECT_EQ(fixture.provider.Stats().custom_textures_applied, 1U);
}

TEST(WexorNativeUiCustomTextureTest, AnswersOutOfBoundsAndRequestsWithoutABaseLevelChangeNothing) {
    CustomFixture fixture;
    const std::vector<std::uint8_t> raw(128, 0x11);
    struct Answer {
        const char* name;
        WexorNativeUiCustomTexture texture;
    };
    // Filled with 1 where the game pixels hold 0x5A, so an answer applied by mistake shows up in
    // the rgba comparison even when its size is also 8 x 8.
    const auto bytes = [](std::size_t count) { return std::make_shared<const std::vector<std::uint8_t>>(count, 1); };
    // Each row fails for one reason. 16385 x 1 brings its full 65540 bytes, so only the width can
    // refuse it. 255 is one less than 8 * 8 * 4. For -8 x -8 the product is positive and matches
    // the 256 bytes, so a length check alone would let it through.
    const std::vector<Answer> answers = {
        {"none", {.kind = 0, .width = 8, .height = 8, .pixels = bytes(256)}},
        {"0 x 0", {.kind = 2, .width = 0, .height = 0, .pixels = bytes(0)}},
        {"wider than 16384", {.kind = 2, .width = 16385, .height = 1, .pixels = bytes(16385 * 4)}},
        {"a byte short", {.kind = 2, .width = 8, .height = 8, .pixels = bytes(255)}},
        {"no pixels", {.kind = 2, .width = 8, .height = 8, .pixels = nullptr}},
        {"negative", {.kind = 2, .width = -8, .height = -8, .pixels = bytes(256)}},
        {"kind 3", {.kind = 3, .width = 8, .height = 8, .pixels = bytes(256)}},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        fixture.answer = answer.texture;
        auto pixels = GamePixels();
        fixture.provider.ApplyCustomTexture(4, raw, pixels);
        EXPECT_EQ(pixels.width, 8);
        EXPECT_EQ(pixels.rgba, GamePixels().rgba);
        EXPECT_FALSE(pixels.replacement_pending);
    }
    // Every one of these answers was really asked for; the refusal comes after the source has
    // replied.
    EXPECT_EQ(fixture.requests.size(), answers.size());
    EXPECT_EQ(fixture.provider.Stats().custom_textures_applied, 0U);

    // Not asked at all: a format without a size, raw bytes short of the base level, an empty base level.
    fixture.requests.clear();
    // A pending answer would set replacement_pending, so the flag gives a second sign if one of
    // these calls reached the source.
    fixture.answer = {.kind = 1, .width = 0, .height = 0, .pixels = nullptr};
    auto pixels = GamePixels();
    fixture.provider.ApplyCustomTexture(14, raw, pixels);
    fixture.provider.ApplyCustomTexture(4, std::span(raw).first(127), pixels);
    // Its base level comes to zero bytes, which any raw span is long enough to cover, so the
    // length comparison alone would not stop the request.
    wexor::ui::UiTexturePixels empty;
    fixture.provider.ApplyCustomTexture(11, raw, empty);
    EXPECT_TRUE(fixture.requests.empty());
    EXPECT_FALSE(pixels.replacement_pending);

    // A source with neither callback set counts as no source: applying a texture must not call
    // into it, and the revision drops to 0 although the fixture's generation is still 7.
    fixture.provider.SetCustomTextureSource({});
    fixture.provider.ApplyCustomTexture(4, raw, pixels);
    EXPECT_EQ(fixture.provider.Revision(), 0U);
}

TEST(WexorNativeUiTextureProviderStatsTest, TheSummaryWritesNineCountersUnderTheirKeys) {
    WexorNativeGame::WexorNativeUiTextureProviderStats stats;
    stats.resolves = 1;
    stats.physical_reads = 2;
    stats.translated_guest_reads = 3;
    stats.bytes_read = 4;
    // Has no key in the summary. Its value matches none of the expected ones, so it would stand
    // out if it took another counter's place.
    stats.source_reads = 100;
    stats.decode_failures = 8;
    stats.override_checks = 9;
    stats.overrides_applied = 10;
    stats.overrides_already_applied = 11;
    stats.override_no_matches = 12;
    const auto summary = WexorNativeGame::WexorNativeUiTextureProviderSummary(stats);
    // The order matters, since the loop below compares entry by entry at the same index.
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"native_texture_provider_resolves", 1},
        {"native_texture_provider_physical_reads", 2},
        {"native_texture_provider_translated_guest_reads", 3},
        {"native_texture_provider_bytes_read", 4},
        {"native_texture_provider_decode_failures", 8},
        {"native_texture_provider_override_checks", 9},
        {"native_texture_provider_overrides_applied", 10},
        {"native_texture_provider_overrides_already_applied", 11},
        {"native_texture_provider_override_no_matches", 12},
    };
    // An ASSERT, because the loop indexes summary by the length of expected.
    ASSERT_EQ(summary.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::string(summary[i].key), expected[i].first);
        EXPECT_EQ(summary[i].value, expected[i].second);
    }
}

TEST(NativeA32UiMemoryReaderTest, CopiesWholeRangesOrReportsFailure) {
    WexorNativeGame::NativeA32Memory memory;
    const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8};
    // The region covers 0x08000000 to 0x08000FFF, and the image fills its first eight bytes only.
    ASSERT_TRUE(memory.MapRegion({.name = "ui", .base_address = 0x08000000, .size = 0x1000, .initial_image = image}));
    const WexorNativeGame::NativeA32UiMemoryReader reader(memory);
    std::array<std::uint8_t, 4> out{};
    EXPECT_TRUE(reader.Read(0x08000002, out.data(), out.size()));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{3, 4, 5, 6}));
    // The last byte wanted is 0x08001001. Two of the four bytes are mapped, yet the read fails as
    // a whole instead of returning a short count.
    EXPECT_FALSE(reader.Read(0x08000FFE, out.data(), out.size()));  // runs off the region
    EXPECT_FALSE(reader.Read(0x09000000, out.data(), 1));
    // The address is mapped, so the null destination alone causes the failure. With a length of
    // zero the same null pointer is accepted.
    EXPECT_FALSE(reader.Read(0x08000000, nullptr, 1));
    EXPECT_TRUE(reader.Read(0x08000000, nullptr, 0));
}

}  // namespace
