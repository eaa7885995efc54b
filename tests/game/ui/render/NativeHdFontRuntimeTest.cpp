// The HD font runtime over real guest memory: the style swap at the font lookup, the glyph records of the
// blit with their size rules, limits and the cached check of the font data, and Resolve through the PICA
// path's physical-memory view.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/NativeHdFontTexture.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/ui/support/HdFontPackFiles.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace {

using wexor::recomp::a32::GuestState;
using wexor::test::TinyVglFont;
using wexor::test::WriteVgl;
using WexorNativeGame::NativeHdFontRuntime;
using WexorTestSupport::GuestImageBuilder;
using Bytes = std::vector<std::uint8_t>;

// Most tests only pass this address as the surface's identity. The Resolve test also writes pixels
// there.
constexpr std::uint32_t kSurface = GuestImageBuilder::kHeapBase + 0x200000;
// Leaves 4 KiB below the top of the stack, enough for the five argument words that are written
// upward from here.
constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x1000;

// Lays out in guest memory what the hooks follow: the drawer holds font object addresses at +16
// and +20, and a font object holds the address of its font data at +4. Tests then overwrite the
// data at fontData_ to decide which font the game appears to use.
class HdFontRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-hdruntime-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        gameFont_ = WriteVgl(TinyVglFont(8, 9));  // the game's own, as its data carries it
        // The 64 extra bytes let tests look at and write to memory just behind the font without
        // touching another block.
        fontData_ = image_.Allocate(static_cast<std::uint32_t>(gameFont_.size()) + 64);
        image_.WriteBytes(fontData_, gameFont_);
        fontObject_ = image_.Allocate(8);
        image_.Write32(fontObject_ + 4, fontData_);
        // A drawer whose first font object points at zeros, its second at the font.
        drawer_ = image_.Allocate(24);
        // The first slot leads to no font, so a blit is recorded only if the search goes on to the
        // second slot.
        image_.Write32(drawer_ + 16, image_.Allocate(8));
        image_.Write32(drawer_ + 20, fontObject_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // HD cells of `hdCell` for every font (a scale of hdCell / 8).
    void Load(NativeHdFontRuntime& runtime, const std::vector<const char*>& styles, std::uint8_t hdCell = 16) {
        // Writes and loads a pack that names the game's own font as its source, which is how the
        // runtime can recognise that font in guest memory. The request is bold each time.
        wexor::test::PackEntries entries = wexor::test::HdFontPackEntries(styles, {{"native_sources", {"game.vgl"}}});
        for (auto& [name, bytes] : entries) {
            if (name.starts_with("hd")) {
                // The third character of the name is the font's digit, so "hd1" passes 1 and the
                // fonts get different arguments. This works for single digits only.
                bytes = WriteVgl(TinyVglFont(hdCell, static_cast<std::uint8_t>(name[2] - '0')));
            }
        }
        entries.push_back({"game.vgl", gameFont_});
        const auto path = dir_ / ("pack" + std::to_string(++packs_) + ".zip");
        ASSERT_TRUE(wexor::test::WriteHdFontPack(path, entries));
        std::string error;
        const std::string bold = "bold";
        ASSERT_TRUE(runtime.Load(path, &error, &bold)) << error;
    }
    Bytes GuestBytes(std::uint32_t address, std::size_t size) {
        Bytes bytes(size);
        EXPECT_TRUE(image_.Memory().ReadBytes(address, bytes));
        return bytes;
    }
    // One glyph blit of native glyph `glyph` (8 × 8) of the font at `data` onto a width × height surface.
    GuestState Blit(std::uint32_t data, std::uint16_t glyph, std::uint32_t x, std::uint32_t y, std::uint32_t width = 64,
                    std::uint32_t height = 32, std::uint32_t surface = kSurface) {
        // The call follows the 32-bit Arm convention: the first four arguments go in r0 to r3 and
        // the other five on the stack, here the glyph's address, cell width, cell height, x and y.
        // The returned state only points at those stack words, so it must be used before the next
        // Blit call overwrites them.
        const std::uint32_t arguments[] = {data + TinyVglFont(8).GlyphOffset(glyph), 8, 8, x, y};
        for (std::uint32_t i = 0; i < 5; ++i) {
            image_.Write32(kSp + 4 * i, arguments[i]);
        }
        GuestState guest{};
        guest.r[0] = drawer_;
        guest.r[1] = surface;
        guest.r[2] = width;
        guest.r[3] = height;
        guest.r[13] = kSp;
        return guest;
    }
    // Gives 0 both for a surface that was never recorded and for one with an empty list.
    std::size_t Placements(const NativeHdFontRuntime& runtime, std::uint32_t surface = kSurface) {
        const auto it = runtime.Surfaces().find(surface);
        return it == runtime.Surfaces().end() ? 0 : it->second.placements.size();
    }

    GuestImageBuilder image_;
    std::filesystem::path dir_;
    int packs_ = 0;
    Bytes gameFont_;
    std::uint32_t fontData_ = 0;
    std::uint32_t fontObject_ = 0;
    std::uint32_t drawer_ = 0;
};

TEST_F(HdFontRuntimeTest, TheLookupSwapsTheFontOnlyWithAStyleChoiceAndOverAKnownSource) {
    GuestState guest{};
    guest.r[0] = fontObject_;
    {
        // Two fonts of the same style offer no choice, so the lookup must leave guest memory
        // alone.
        NativeHdFontRuntime onlyRegular;
        Load(onlyRegular, {"regular", "regular"});
        onlyRegular.ObserveLookup(guest, image_.Memory());
        EXPECT_EQ(GuestBytes(fontData_, gameFont_.size()), gameFont_) << "no choice, no write";
        EXPECT_EQ(onlyRegular.Stats().style_selections, 0u);
    }
    NativeHdFontRuntime runtime;
    Load(runtime, {"regular", "bold"});
    ASSERT_TRUE(runtime.DialogueFontChoicesAvailable());
    const Bytes& bold = runtime.Fonts()[1].native_file;

    // The data pointer is read at object + 4, and 0xFFFFFFFC + 4 wraps to 0 in 32 bits. Such an
    // object must not lead to a swap.
    guest.r[0] = 0xFFFFFFFC;
    runtime.ObserveLookup(guest, image_.Memory());
    guest.r[0] = fontObject_;
    // A single changed byte is enough for the data to match no source, and overwriting unknown
    // data could damage the game's memory. The original bytes go back below, so that the next
    // lookup can succeed.
    image_.Write8(fontData_ + 40, 0x77);  // no longer any source
    runtime.ObserveLookup(guest, image_.Memory());
    EXPECT_EQ(runtime.Stats().style_selections, 0u);
    image_.WriteBytes(fontData_, gameFont_);

    runtime.ObserveLookup(guest, image_.Memory());
    EXPECT_EQ(GuestBytes(fontData_, bold.size()), bold);
    // Nothing of the game's font may remain behind the new one, and the write must not run on into
    // the padding.
    EXPECT_EQ(GuestBytes(fontData_ + static_cast<std::uint32_t>(bold.size()), 64), Bytes(64, 0));
    // The data now equals the selected font, so the game's repeated lookups cost no further write
    // and the count stays at 1.
    runtime.ObserveLookup(guest, image_.Memory());
    EXPECT_EQ(runtime.Stats().style_selections, 1u) << "already the selected weight";
    // The counters are checked by position as well as by name, so changing their order breaks this
    // test.
    const auto summary = runtime.SummaryCounters();
    EXPECT_STREQ(summary[0].first, "hd_font_style_selections");
    EXPECT_EQ(summary[0].second, 1u);
    EXPECT_STREQ(summary[4].first, "hd_font_style_choices");
    EXPECT_EQ(summary[4].second, 1u);
}

TEST_F(HdFontRuntimeTest, BlitsRecordGlyphsOnlyWithinTheSizeRulesAndForAPackFont) {
    NativeHdFontRuntime runtime;
    Load(runtime, {"bold"});
    const Bytes& font = runtime.Fonts()[0].native_file;
    // Blits are matched against the pack's native fonts, so the guest data has to be one of them
    // before anything is recorded.
    image_.WriteBytes(fontData_, font);  // the game draws with the pack's font

    struct Case {
        const char* name;
        std::uint32_t width, height, x, y;
        std::uint16_t glyph;
        bool recorded;
    };
    // A cell must lie wholly inside the surface: 57 + 8 is 65 and too far for a width of 64, while
    // 56 + 8 and 24 + 8 just reach the right and bottom edges. An x of 65 is past the width
    // itself, where an unsigned width − x would wrap to a huge number.
    const std::vector<Case> cases = {
        {"inside", 64, 32, 8, 16, 1, true},
        {"width 12", 12, 32, 0, 0, 1, false},
        {"width 2048", 2048, 32, 0, 0, 1, false},
        {"width 1024", 1024, 32, 0, 0, 1, true},
        {"cell past the edge", 64, 32, 57, 0, 1, false},
        {"x past the width", 64, 32, 65, 0, 1, false},
        {"last cell", 64, 32, 56, 24, 0, true},
    };
    for (const Case& c : cases) {
        // A new runtime for each case keeps both counts at 0 or 1, whatever the case before it
        // recorded.
        NativeHdFontRuntime fresh;
        Load(fresh, {"bold"});
        fresh.ObserveBlit(Blit(fontData_, c.glyph, c.x, c.y, c.width, c.height), image_.Memory());
        EXPECT_EQ(Placements(fresh), c.recorded ? 1u : 0u) << c.name;
        EXPECT_EQ(fresh.Stats().native_blits, c.recorded ? 1u : 0u) << c.name;
    }
    // A glyph address between glyphs is no glyph of the font.
    GuestState between = Blit(fontData_, 1, 0, 0);
    // Replaces the first stack word that the prepared state points at, so the glyph address lies
    // two bytes into glyph 1.
    image_.Write32(kSp, fontData_ + TinyVglFont(8).GlyphOffset(1) + 2);
    runtime.ObserveBlit(between, image_.Memory());
    EXPECT_EQ(Placements(runtime), 0u);

    runtime.ObserveBlit(Blit(fontData_, 1, 8, 16), image_.Memory());
    // The newer glyph takes the entry's place instead of joining it. The blit counter still rises
    // to 2, because it counts blits and not entries.
    runtime.ObserveBlit(Blit(fontData_, 0, 8, 16), image_.Memory());  // the same place: replaced
    ASSERT_EQ(Placements(runtime), 1u);
    // This reference points into the surface's list, so it must not be used after the next blit,
    // which starts that record afresh.
    const auto& placement = runtime.Surfaces().at(kSurface).placements[0];
    EXPECT_EQ(placement.native_offset, TinyVglFont(8).GlyphOffset(0));
    EXPECT_EQ(placement.font, 0u);
    EXPECT_EQ(runtime.Stats().native_blits, 2u);
    // The address is the same but the width differs, so the old placements no longer describe the
    // surface and the record starts again with this glyph.
    runtime.ObserveBlit(Blit(fontData_, 0, 8, 16, 128), image_.Memory());  // another size: a new surface
    EXPECT_EQ(runtime.Surfaces().at(kSurface).width, 128u);
    EXPECT_EQ(Placements(runtime), 1u);
}

TEST_F(HdFontRuntimeTest, SurfaceAndPlacementLimitsFlushBeforeGrowing) {
    NativeHdFontRuntime runtime;
    Load(runtime, {"bold"});
    image_.WriteBytes(fontData_, runtime.Fonts()[0].native_file);
    // The surfaces lie 4 KiB apart and a 64 × 32 surface of half-byte pixels takes 1,024 bytes, so
    // they are 128 separate ones.
    for (std::uint32_t i = 0; i < 128; ++i) {
        runtime.ObserveBlit(Blit(fontData_, 0, 0, 0, 64, 32, kSurface + 0x1000 * i), image_.Memory());
    }
    EXPECT_EQ(runtime.Surfaces().size(), 128u);
    // The limit applies to new surfaces only. Another glyph on a known one must not drop the rest,
    // even when the table is full.
    runtime.ObserveBlit(Blit(fontData_, 0, 8, 0, 64, 32, kSurface), image_.Memory());  // a known one
    EXPECT_EQ(runtime.Surfaces().size(), 128u);
    runtime.ObserveBlit(Blit(fontData_, 0, 0, 0, 64, 32, kSurface + 0x1000 * 128), image_.Memory());
    EXPECT_EQ(runtime.Surfaces().size(), 1u) << "the 129th drops the others";

    // 128 cells of 8 pixels fill the width of 1024, and 32 such rows make 4,096 different places,
    // so no blit replaces an earlier one.
    for (std::uint32_t i = 0; i < 4096; ++i) {
        runtime.ObserveBlit(Blit(fontData_, 1, (i % 128) * 8, (i / 128) * 8, 1024, 1024), image_.Memory());
    }
    EXPECT_EQ(Placements(runtime), 4096u);
    // The rows above end at y 256, so this is a new place and not a replacement, which would leave
    // the count at 4,096.
    runtime.ObserveBlit(Blit(fontData_, 1, 0, 512, 1024, 1024), image_.Memory());
    EXPECT_EQ(Placements(runtime), 1u) << "the 4097th empties the list first";
    runtime.Reset();
    EXPECT_TRUE(runtime.Surfaces().empty());
}

TEST_F(HdFontRuntimeTest, TheCachedFontCheckAnswersAsTheFullCompareAfterGuestWrites) {
    NativeHdFontRuntime runtime;
    Load(runtime, {"bold"});
    const Bytes font = runtime.Fonts()[0].native_file;
    image_.WriteBytes(fontData_, font);
    struct Write {
        const char* name;
        std::uint32_t offset;  // from the font data
        std::uint8_t value;
    };
    // The order matters, since each damage is undone before the next. Flipping bits of the byte
    // already there makes sure that it really changes. Writes behind the font leave it intact, so
    // those two and the two restores add two blits each, and the total goes from 1 to 9.
    const std::vector<Write> writes = {
        {"after the font", static_cast<std::uint32_t>(font.size()) + 4, 0x11},
        {"inside the table", 20, static_cast<std::uint8_t>(font[20] ^ 0x40)},
        {"restored", 20, font[20]},
        {"inside a glyph", static_cast<std::uint32_t>(font.size()) - 1, static_cast<std::uint8_t>(~font.back())},
        {"restored", static_cast<std::uint32_t>(font.size()) - 1, font.back()},
        {"the padding's end", static_cast<std::uint32_t>(font.size()) + 63, 0x22},
    };
    std::uint64_t blits = 0;
    // A first blit before any change gives the check a result to remember, which the writes below
    // must then make stale.
    runtime.ObserveBlit(Blit(fontData_, 0, 0, 0), image_.Memory());
    ASSERT_EQ(runtime.Stats().native_blits, ++blits);
    for (const Write& w : writes) {
        image_.Write8(fontData_ + w.offset, w.value);
        const bool intact = GuestBytes(fontData_, font.size()) == font;  // the full compare
        // The first blit after a write has to notice it. The second, with nothing changed in
        // between, has to give the same answer from the remembered result.
        for (int twice = 0; twice < 2; ++twice) {
            runtime.ObserveBlit(Blit(fontData_, 0, 8 * (twice + 1), 0), image_.Memory());
            blits += intact ? 1 : 0;
            EXPECT_EQ(runtime.Stats().native_blits, blits) << w.name;
        }
    }
}

// 64-bit FNV-1a from the draw identities' basis, computed by Python over the bytes in a file.
std::uint64_t PythonFnv1a64(const std::filesystem::path& file) {
    // A second implementation in another language, so that a mistake in the C++ hash cannot also
    // hide in the expected value. Python integers do not overflow, so the mask does what 64-bit
    // unsigned multiplication does by itself.
    const std::string command =
        "python3 -c \"import sys\nh=0x14650fb0739d0383\nfor b in open(sys.argv[1],'rb')"
        ".read():\n h=((h^b)*0x100000001b3)&0xFFFFFFFFFFFFFFFF\nprint(h)\" " +
        file.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return 0;
    }
    // A 64-bit number has at most 20 decimal digits, so the line fits with its newline.
    char line[64] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // No output, for example without python3, gives 0, which shows up as a mismatch in the hash
    // comparison.
    return read ? std::stoull(line) : 0;
}

TEST_F(HdFontRuntimeTest, ResolveHandsTheDecoderTheEnlargedSurfaceWithItsHash) {
    using namespace WexorNativeGame;
    // The view maps the guest heap to this physical base, so a surface's physical address is the
    // base plus its distance from the start of the heap, here 0x20200000.
    constexpr std::uint32_t kPhysical = 0x20000000;
    const WexorPicaPhysicalMemoryView view(image_.Memory(),
                                           {{kPhysical, GuestImageBuilder::kHeapBase, GuestImageBuilder::kHeapSize}});
    NativeHdFontRuntime runtime;
    Load(runtime, {"bold"}, 32);  // scale 4
    const Bytes& font = runtime.Fonts()[0].native_file;
    image_.WriteBytes(fontData_, font);

    // The game blits glyph 1 at (16, 8) of a 256 × 256 surface: the record, and the pixels themselves.
    Bytes pixels(256 * 256 / 2, 0);
    const std::uint32_t glyphOffset = TinyVglFont(8).GlyphOffset(1);
    // The font packs two pixels to a byte in plain rows, the left one in the high nibble, while
    // WriteA4Pixel puts each into the texture's own order. Row 1, column 3 is pixel 11: byte 5,
    // low nibble.
    for (std::uint32_t row = 0; row < 8; ++row) {
        for (std::uint32_t column = 0; column < 8; ++column) {
            const std::uint8_t byte = font[glyphOffset + (row * 8 + column) / 2];
            WriteA4Pixel(pixels, 256, 16 + column, 8 + row, column % 2 == 0 ? byte >> 4 : byte & 0x0F);
        }
    }
    image_.WriteBytes(kSurface, pixels);
    // Resolve needs both halves: the record says which glyph should be where, and the pixels prove
    // that it is still there.
    runtime.ObserveBlit(Blit(fontData_, 1, 16, 8, 256, 256), image_.Memory());
    ASSERT_EQ(Placements(runtime), 1u);

    WexorPicaTextureState texture;
    texture.format = WexorPicaTextureFormat::A4;
    texture.width = 256;
    texture.height = 256;
    texture.physical_address = kPhysical + (kSurface - GuestImageBuilder::kHeapBase);
    // Makes a new snapshot for each call, because a successful Resolve empties its bytes and
    // attaches the shared output instead.
    const auto snapshotOf = [&](const Bytes& bytes) {
        WexorPicaResourceSnapshot snapshot;
        snapshot.kind = WexorPicaResourceKind::Texture;
        snapshot.physical_address = texture.physical_address;
        snapshot.bytes = bytes;
        return snapshot;
    };

    // 479 is the largest output height at which the replacement stays off. The snapshot must come
    // back unchanged, with its own bytes.
    runtime.SetOutputHeight(479);
    WexorPicaResourceSnapshot low = snapshotOf(pixels);
    runtime.Resolve(view, texture, low);
    EXPECT_FALSE(low.shared_bytes);
    EXPECT_EQ(low.bytes, pixels);

    runtime.SetOutputHeight(480);
    WexorPicaResourceSnapshot first = snapshotOf(pixels);
    runtime.Resolve(view, texture, first);
    ASSERT_TRUE(first.shared_bytes);
    // 256 × 4 is 1,024 pixels a side, and at half a byte each that makes 524,288 bytes.
    EXPECT_EQ(first.shared_bytes->size(), 524'288u);
    EXPECT_TRUE(first.bytes.empty());
    EXPECT_TRUE(first.payload_dimensions_valid);
    EXPECT_EQ(first.payload_width, 1024);
    EXPECT_EQ(first.payload_height, 1024);
    // The output goes to a file so that Python hashes exactly the bytes the decoder would get.
    const auto file = dir_ / "output.a4";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(first.shared_bytes->data()),
               static_cast<std::streamsize>(first.shared_bytes->size()));
    EXPECT_EQ(first.content_hash, PythonFnv1a64(file));
    EXPECT_EQ(first.base_level_hash, first.content_hash);
    // The HD glyph's first pixel sits at (64, 32) of the enlarged texture.
    EXPECT_EQ(ReadA4Pixel(*first.shared_bytes, 1024, 64, 32),
              (*runtime.Fonts()[0].coverage.Glyph(glyphOffset))[0] / 17);

    // Asked again with the same bytes, at a copy elsewhere too: the same output, not rebuilt.
    WexorPicaResourceSnapshot again = snapshotOf(pixels);
    runtime.Resolve(view, texture, again);
    // This compares the pointers and not the contents, so an equal but newly built texture would
    // fail.
    EXPECT_EQ(again.shared_bytes, first.shared_bytes);
    // No blit was recorded at this address, so the output can only be found through the pixels
    // being the same.
    const std::uint32_t copy = image_.Allocate(256 * 256 / 2);
    image_.WriteBytes(copy, pixels);
    WexorPicaTextureState copied = texture;
    copied.physical_address = kPhysical + (copy - GuestImageBuilder::kHeapBase);
    WexorPicaResourceSnapshot atCopy = snapshotOf(pixels);
    runtime.Resolve(view, copied, atCopy);
    EXPECT_EQ(atCopy.shared_bytes, first.shared_bytes);
    EXPECT_EQ(runtime.Stats().atlas_rebuilds, 1u);
    // Counts the first call, the repeat and the copy. The call at height 479 replaced nothing and
    // is not among them.
    EXPECT_EQ(runtime.Stats().texture_replacements, 3u);

    // Mipmapped or another format: left alone.
    WexorPicaTextureState mipmapped = texture;
    mipmapped.max_mip_level = 1;
    WexorPicaResourceSnapshot untouched = snapshotOf(pixels);
    runtime.Resolve(view, mipmapped, untouched);
    EXPECT_FALSE(untouched.shared_bytes);

    // The game clears one pixel of the glyph: no glyph is intact, the game's own texture is drawn.
    Bytes cleared = pixels;
    // The glyph's bottom right pixel, (23, 15) on the surface. Inverting its four bits gives a
    // value that is sure to differ from the old one.
    WriteA4Pixel(cleared, 256, 16 + 7, 8 + 7, static_cast<std::uint8_t>(~ReadA4Pixel(pixels, 256, 23, 15) & 0xF));
    // Guest memory and the snapshot get the same change, so the two agree on what the game drew.
    image_.WriteBytes(kSurface, cleared);
    WexorPicaResourceSnapshot afterClear = snapshotOf(cleared);
    // The placement is still on record, since no blit told the runtime about the clear. Only
    // comparing the pixels with the glyph can show that it is out of date.
    runtime.Resolve(view, texture, afterClear);
    EXPECT_FALSE(afterClear.shared_bytes);
    EXPECT_EQ(afterClear.bytes, cleared);
    EXPECT_EQ(runtime.Stats().texture_replacements, 3u);
}

}  // namespace
