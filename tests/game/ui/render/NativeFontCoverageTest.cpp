// Font files of the game's VGL layout paired with their HD versions: every format rule broken once, the
// density rule, aliases of shared glyphs and the 4-to-8-bit expansion, over files written field by field.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/NativeFontCoverage.h"
#include "game/ui/render/VglFont.h"
#include "tests/game/ui/support/FontCoverageFuzzDriver.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace {

using wexor::test::TinyVglFont;
using wexor::test::VglTestFont;
using wexor::test::WriteVgl;
using WexorNativeGame::NativeFontCoverage;
using WexorNativeGame::ParseVglFont;

// Builds small fonts in memory, changes one thing and passes the written files to ParseVglFont or
// NativeFontCoverage::Load. Load takes the native file first and the HD file second, matches
// characters by code, and files the expanded HD glyphs under native glyph offsets. The tests cover
// its refusals in the parser, in the scale and in the character mapping, then the pixel values and
// the sharing of expansions. A Load that fails must leave the coverage as it was, whether filled
// or empty. The last test damages valid pairs at random.
TEST(NativeFontCoverageTest, BrokenFontFilesAreRejectedAndKeepThePreviousCoverage) {
    struct Case {
        const char* name;
        std::function<void(VglTestFont&)> breakFont;
        std::function<void(std::vector<std::uint8_t>&)> breakFile = nullptr;
    };
    const std::vector<Case> cases = {
        {"one byte more", nullptr, [](std::vector<std::uint8_t>& file) { file.push_back(0); }},
        {"one byte less", nullptr, [](std::vector<std::uint8_t>& file) { file.pop_back(); }},
        {"magic", nullptr, [](std::vector<std::uint8_t>& file) { file[3] = '2'; }},
        {"header only", nullptr, [](std::vector<std::uint8_t>& file) { file.resize(16); }},
        {"shorter than a header", nullptr, [](std::vector<std::uint8_t>& file) { file.resize(15); }},
        {"8 bits per pixel", [](VglTestFont& font) { font.bits_per_pixel = 8; }},
        {"version 1", [](VglTestFont& font) { font.version = 1; }},
        {"cell width 12",
         [](VglTestFont& font) {
             // The glyphs are written with the cell's pixel count, here 12 * 8 = 96.
             font.cell_width = 12;  // glyphs sized to match, so only the cell rule is broken
             for (auto& glyph : font.glyphs) {
                 glyph.resize(12 * 8);
             }
         }},
        {"cell height 0",
         [](VglTestFont& font) {
             font.cell_height = 0;
             for (auto& glyph : font.glyphs) {
                 glyph.clear();
             }
         }},
        {"codes 0x20, 0x20",
         [](VglTestFont& font) {
             font.codes = {0x20, 0x20, 0x43};
             // The required code has to be present, so that the repeated code is the only broken
             // rule.
             font.required_code = 0x20;
         }},
        {"codes decreasing",
         [](VglTestFont& font) {
             font.codes = {0x41, 0x43, 0x42};
         }},
        {"glyph index at the glyph count", [](VglTestFont& font) { font.glyph_indices[2] = 2; }},
        {"required code missing", [](VglTestFont& font) { font.required_code = 0x44; }},
        {"no characters",
         [](VglTestFont& font) {
             // Codes and glyph indices run in parallel, so both lists are emptied together.
             font.codes.clear();
             font.glyph_indices.clear();
         }},
        {"no glyphs",
         [](VglTestFont& font) {
             font.glyphs.clear();
             // With no glyphs even index 0 is out of range, so no choice of indices could make
             // this font valid.
             font.glyph_indices = {0, 0, 0};
         }},
    };
    const std::vector<std::uint8_t> hd = WriteVgl(TinyVglFont(16));
    for (const Case& c : cases) {
        VglTestFont font = TinyVglFont(8);
        // A case damages the font before it is written, or the finished bytes, so lengths and
        // magic can be broken as well.
        if (c.breakFont) {
            c.breakFont(font);
        }
        std::vector<std::uint8_t> file = WriteVgl(font);
        if (c.breakFile) {
            c.breakFile(file);
        }
        EXPECT_FALSE(ParseVglFont(file).has_value()) << c.name;

        NativeFontCoverage coverage;
        // A valid pair is loaded first, giving the failed loads below a scale of 2 and two glyphs
        // to preserve.
        ASSERT_TRUE(coverage.Load(WriteVgl(TinyVglFont(8)), hd, nullptr));
        std::string error;
        EXPECT_FALSE(coverage.Load(file, hd, &error)) << c.name;
        EXPECT_EQ(error, "invalid or unsupported VGL coverage") << c.name;
        // The same broken file is refused in the HD position too.
        EXPECT_FALSE(coverage.Load(WriteVgl(TinyVglFont(8)), file, &error)) << c.name << " as the HD file";
        EXPECT_EQ(coverage.scale, 2u) << c.name;
        EXPECT_EQ(coverage.glyphs.size(), 2u) << c.name;
    }
}

// At 4 bits per pixel a 40 by 32 glyph takes 640 bytes, and 65,535 of them make 41,942,400, above
// the bound of 33,554,432. At 32 by 32 a glyph takes 512 bytes, and the file stays 472 bytes below
// it.
TEST(NativeFontCoverageTest, FilesAboveThirtyTwoMegabytesAreNoFontsEvenWhenConsistent) {
    VglTestFont font = TinyVglFont(8);
    font.cell_width = 40;
    font.cell_height = 32;
    font.glyphs.assign(65535, std::vector<std::uint8_t>(40 * 32, 3));
    const std::vector<std::uint8_t> file = WriteVgl(font);
    ASSERT_GT(file.size(), 33'554'432u);
    EXPECT_FALSE(ParseVglFont(file).has_value());

    font.cell_width = 32;  // 33,553,960 bytes: within the bound
    font.glyphs.assign(65535, std::vector<std::uint8_t>(32 * 32, 3));
    const auto parsed = ParseVglFont(WriteVgl(font));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->glyph_count, 65535u);
    // Glyph 1 follows the 16-byte header, 24 bytes of tables for three characters, and the 512
    // bytes of glyph 0.
    EXPECT_EQ(parsed->GlyphOffset(1), 16u + 24u + 512u);
}

// The HD cell divided by the native cell must give the same whole number on both axes. Over 16 by
// 16, a cell of 32 by 48 gives 2 and 3, 24 by 24 gives 1.5 and 8 by 8 gives 0.5, all refused; 64
// by 64 gives 4.
TEST(NativeFontCoverageTest, DensityMustBeOneIntegerScaleOnBothAxes) {
    struct Case {
        std::uint8_t hdWidth;
        std::uint8_t hdHeight;
        std::uint32_t scale;  // 0: refused as nonuniform
    };
    const std::vector<Case> cases = {{32, 48, 0}, {48, 32, 0}, {24, 24, 0}, {8, 8, 0},
                                     {32, 32, 2}, {16, 16, 1}, {64, 64, 4}};
    const VglTestFont native = TinyVglFont(16);
    for (const Case& c : cases) {
        VglTestFont hd = TinyVglFont(16);
        hd.cell_width = c.hdWidth;
        hd.cell_height = c.hdHeight;
        // Glyphs are resized with the cell, so the file stays well formed and only the density is
        // in question.
        for (auto& glyph : hd.glyphs) {
            glyph.assign(std::size_t{c.hdWidth} * c.hdHeight, 9);
        }
        NativeFontCoverage coverage;
        std::string error;
        const bool loaded = coverage.Load(WriteVgl(native), WriteVgl(hd), &error);
        if (c.scale == 0) {
            EXPECT_FALSE(loaded) << int{c.hdWidth} << "x" << int{c.hdHeight};
            EXPECT_EQ(error, "nonuniform VGL coverage density");
            continue;
        }
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(coverage.scale, c.scale);
        EXPECT_EQ(coverage.native_cell_width, 16u);
        EXPECT_EQ(coverage.native_cell_height, 16u);
        // 'B' and 'C' share native glyph 1: two native glyphs, each an HD cell of 8-bit alpha.
        ASSERT_EQ(coverage.glyphs.size(), 2u);
        for (const std::uint16_t index : {0, 1}) {
            const auto* glyph = coverage.Glyph(native.GlyphOffset(index));
            ASSERT_NE(glyph, nullptr);
            EXPECT_EQ(glyph->size(), std::size_t{c.hdWidth} * c.hdHeight);
        }
        // Lookups need the exact start of a glyph; an offset inside one finds nothing.
        EXPECT_EQ(coverage.Glyph(native.GlyphOffset(0) + 1), nullptr);
    }
}

// One native offset can hold only one HD image. 'B' and 'C' share a native glyph, so their HD
// glyphs may have different indices but must have equal pixels.
TEST(NativeFontCoverageTest, SharedNativeGlyphsNeedIdenticalHdGlyphs) {
    const std::vector<std::uint8_t> native = WriteVgl(TinyVglFont(8));
    VglTestFont hd = TinyVglFont(16);
    hd.glyph_indices = {0, 1, 2};  // 'B' and 'C' apart in the HD font
    hd.glyphs.push_back(hd.glyphs[1]);
    NativeFontCoverage coverage;
    std::string error;
    EXPECT_TRUE(coverage.Load(native, WriteVgl(hd), &error)) << "equal pixels behind two indices: " << error;

    // One bit in one pixel is enough to make the alias ambiguous.
    hd.glyphs[2][100] ^= 1;
    NativeFontCoverage fresh;
    EXPECT_FALSE(fresh.Load(native, WriteVgl(hd), &error));
    EXPECT_EQ(error, "ambiguous native VGL glyph alias");
    // The failed load leaves a new coverage empty, with no glyphs from the characters already
    // matched.
    EXPECT_EQ(fresh.scale, 0u);
    EXPECT_TRUE(fresh.glyphs.empty());

    VglTestFont partial = TinyVglFont(16);
    // The HD font has 0x44 in place of 0x43, so the native 'C' has no partner.
    partial.codes = {0x41, 0x42, 0x44};
    EXPECT_FALSE(fresh.Load(native, WriteVgl(partial), &error));
    EXPECT_EQ(error, "missing native VGL character");
}

// Multiplying by 17 repeats the nibble in both halves of the byte, so 0 stays 0 and 15 becomes
// 255, the full 8-bit range.
TEST(NativeFontCoverageTest, HdNibblesExpandHighFirstToMultiplesOfSeventeen) {
    const VglTestFont native = TinyVglFont(8);
    VglTestFont hd = TinyVglFont(16, 7);
    // Two different neighbours reveal the nibble order: 0x1F must give 17 and then 255, and
    // swapped nibbles would give 255 first.
    hd.glyphs[0][0] = 0x1;  // the byte 0x1F
    hd.glyphs[0][1] = 0xF;
    NativeFontCoverage coverage;
    ASSERT_TRUE(coverage.Load(WriteVgl(native), WriteVgl(hd), nullptr));
    for (const std::uint16_t index : {0, 1}) {
        const auto* glyph = coverage.Glyph(native.GlyphOffset(index));
        ASSERT_NE(glyph, nullptr);
        ASSERT_EQ(glyph->size(), hd.glyphs[index].size());
        for (std::size_t i = 0; i < glyph->size(); ++i) {
            ASSERT_EQ((*glyph)[i], hd.glyphs[index][i] * 17) << "glyph " << index << " pixel " << i;
        }
    }
    EXPECT_EQ((*coverage.Glyph(native.GlyphOffset(0)))[0], 17);
    EXPECT_EQ((*coverage.Glyph(native.GlyphOffset(0)))[1], 255);
}

// Separate copies would take 4,000 * 16,384 = 65,536,000 bytes.
TEST(NativeFontCoverageTest, ManyNativeGlyphsOverOneHdGlyphShareOneExpansion) {
    // 4,000 native glyphs of 8 × 8, every code on one 128 × 128 HD glyph: one expansion of 16 KiB, not
    // 4,000 of them.
    VglTestFont native = TinyVglFont(8);
    VglTestFont hd = TinyVglFont(8);
    hd.cell_width = 128;
    hd.cell_height = 128;
    hd.glyphs.assign(1, std::vector<std::uint8_t>(128 * 128, 5));
    native.codes.clear();
    native.glyph_indices.clear();
    native.glyphs.clear();
    hd.codes.clear();
    hd.glyph_indices.clear();
    for (std::uint16_t i = 0; i < 4000; ++i) {
        // Codes must rise strictly, which counting up from 0x41 ensures.
        native.codes.push_back(static_cast<std::uint16_t>(0x41 + i));
        native.glyph_indices.push_back(i);
        // The remainder keeps each pixel within 4 bits.
        native.glyphs.push_back(std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(i % 16)));
        hd.codes.push_back(static_cast<std::uint16_t>(0x41 + i));
        hd.glyph_indices.push_back(0);
    }
    NativeFontCoverage coverage;
    std::string error;
    ASSERT_TRUE(coverage.Load(WriteVgl(native), WriteVgl(hd), &error)) << error;
    EXPECT_EQ(coverage.scale, 16u);
    EXPECT_EQ(coverage.glyphs.size(), 4000u);
    // Compares the pointers, not the pixels: equal addresses prove that the first and last glyphs
    // share one buffer.
    EXPECT_EQ(coverage.Glyph(native.GlyphOffset(0)), coverage.Glyph(native.GlyphOffset(3999)));
}

// The undamaged pair, 8 and 24 pixels wide, is run first, so a failure in the loop comes from the
// damage.
TEST(NativeFontCoverageTest, DamagedFontPairsKeepTheLoadersPromises) {
    const std::vector<std::uint8_t> valid =
        font_coverage_fuzz::JoinFontCoverageInput(WriteVgl(TinyVglFont(8)), WriteVgl(TinyVglFont(24, 5)));
    ASSERT_EQ(font_coverage_fuzz::RunFontCoverageFuzzInput(valid.data(), valid.size()), "");
    // The fixed seed repeats the same sequence, so a reported run number can be reproduced.
    std::mt19937 random(17);
    for (int run = 0; run < 3000; ++run) {
        // Each run starts again from the valid input, so damage never builds up beyond four
        // changes.
        std::vector<std::uint8_t> input = valid;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < damage; ++i) {
            // The size is read again for each change, because removing or inserting a byte moves
            // the end.
            const std::size_t at = random() % input.size();
            switch (random() % 3) {
                case 0:
                    input[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    // Removing or inserting a byte shifts all that follows, which upsets lengths
                    // and offsets; overwriting changes one value in place.
                    input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            }
        }
        const std::string broken = font_coverage_fuzz::RunFontCoverageFuzzInput(input.data(), input.size());
        ASSERT_EQ(broken, "") << "run " << run;
    }
}

}  // namespace
