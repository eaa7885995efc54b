// Texture hashes and replacement names: both hash variants with their failures, the legacy de-tiling
// against a tiler written the other way round (from each output texel to its tiled offset), the row
// flip, the written and read file names and the sidecar test, which must agree with the material file
// classification on every name.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

namespace {

using namespace Wexor::Renderer;

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same on every
// platform and run. Each draw gives its low eight bits.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// The error starts with a leftover text, so a caller that expects "" also proves that a successful
// hash clears it.
std::uint64_t Hash(const VavareTextureRequest& request, bool newHash, std::string& error) {
    error = "stale text";
    return ComputeVavareTextureHash(request, newHash, &error);
}

// The table pairs each failure with the variant that reports it. Format 14 shows the difference:
// the legacy hash refuses it as metadata, while the new hash takes it, since it depends on the
// native bytes alone.
TEST(VavareTextureHashTest, FailuresAndTheBytesEachVariantCovers) {
    const std::vector<std::uint8_t> native = RandomBytes(96, 1);
    const std::vector<std::uint8_t> longer = [&] {
        std::vector<std::uint8_t> bytes = native;
        bytes.push_back(0);
        return bytes;
    }();
    const std::vector<std::uint8_t> rgba8 = RandomBytes(4 * 2 * 4, 2);
    const std::vector<std::uint8_t> none;
    // The rows point at the vectors above instead of copying them, so those vectors must outlive
    // the table.
    struct Row {
        const char* name;
        std::uint16_t width, height;
        std::uint8_t format;
        const std::vector<std::uint8_t>* native;
        const std::vector<std::uint8_t>* rgba8;
        bool newHash;
        const char* error;  // empty: succeeds
    };
    const Row rows[] = {
        {"new hash without native bytes", 4, 2, 12, &none, &rgba8, true,
         "Vavare texture hash requires native PICA bytes"},
        {"legacy hash without native bytes", 4, 2, 12, &none, &rgba8, false,
         "Vavare texture hash requires native PICA bytes"},
        {"legacy hash of format 14", 4, 2, 14, &native, &rgba8, false,
         "legacy Vavare hash received invalid texture metadata"},
        {"new hash of format 14", 4, 2, 14, &native, &rgba8, true, ""},
        {"legacy hash of width 0", 0, 2, 0, &native, &rgba8, false,
         "legacy Vavare hash received invalid texture metadata"},
        {"legacy hash of height 0", 4, 0, 0, &native, &rgba8, false,
         "legacy Vavare hash received invalid texture metadata"},
        {"format 5 without decoded bytes", 4, 2, 5, &native, &none, false,
         "legacy Vavare hash requires decoded RGBA8 bytes"},
        {"format 13 with decoded bytes of another size", 4, 2, 13, &native, &longer, false,
         "legacy Vavare hash requires decoded RGBA8 bytes"},
        {"format 9 with its decoded bytes", 4, 2, 9, &native, &rgba8, false, ""},
    };
    for (const Row& row : rows) {
        VavareTextureRequest request{row.width, row.height, row.format, 0, *row.native, *row.rgba8};
        std::string error;
        const std::uint64_t hash = Hash(request, row.newHash, error);
        EXPECT_EQ(error, row.error) << row.name;
        // A failed hash returns 0 along with its message. The value of a successful one is checked
        // after the loop.
        if (*row.error != '\0') {
            EXPECT_EQ(hash, 0u) << row.name;
        }
    }

    // The new hash is the content hash of the whole span, so more bytes after the texels change it.
    std::string error;
    // At two bytes a texel a whole 8x8 tile would be 128 bytes, but native has 96. The new hash
    // does not compare the span with the declared size, so this still succeeds.
    const VavareTextureRequest exact{4, 2, 3, 0, native, {}};
    const VavareTextureRequest padded{4, 2, 3, 0, longer, {}};
    EXPECT_EQ(Hash(exact, true, error), VavareCityHash64(native));
    EXPECT_NE(Hash(padded, true, error), Hash(exact, true, error));
    // Formats 5 and up hash the decoded image with its rows reversed, and ignore the native bytes.
    std::vector<std::uint8_t> flipped = rgba8;
    // FlipRows works in place, so it gets a copy and rgba8 stays in its original order for the
    // requests below.
    FlipRows(flipped, 4, 2);
    EXPECT_EQ(Hash({4, 2, 9, 0, native, rgba8}, false, error), VavareCityHash64(flipped));
    EXPECT_EQ(Hash({4, 2, 9, 0, longer, rgba8}, false, error), VavareCityHash64(flipped));
    // A caller that does not want the message may pass a null error pointer; the hash is the same.
    EXPECT_EQ(ComputeVavareTextureHash({4, 2, 9, 0, native, rgba8}, false, nullptr), VavareCityHash64(flipped));
}

// The tiled offset of output texel (ox, oy): the output is the image with its rows reversed, so it comes
// from source row height - 1 - oy; within a tile the offset interleaves the coordinates' bits.
std::size_t TiledOffsetOfOutputTexel(std::uint32_t ox, std::uint32_t oy, std::uint32_t width, std::uint32_t height,
                                     std::size_t texelBytes) {
    const std::uint32_t x = ox;
    const std::uint32_t y = height - 1 - oy;
    // Bits of x go to the even places and bits of y to the odd ones. In a 13x5 image, output texel
    // (9, 1) comes from x = 9, y = 3: the low bits 001 and 011 interleave to 1 + 2 + 8 = 11.
    std::size_t morton = 0;
    for (int bit = 0; bit < 3; ++bit) {
        morton |= ((x >> bit) & 1u) << (2 * bit);
        morton |= ((y >> bit) & 1u) << (2 * bit + 1);
    }
    // Tiles lie row by row, and a partly covered tile at the right edge counts as a whole one. A
    // width of 13 gives two tiles a row, so x = 9, y = 3 is in tile 1 and the texel is number 64 +
    // 11 = 75.
    const std::size_t tile = std::size_t{y / 8} * ((width + 7) / 8) + x / 8;
    return (tile * 64 + morton) * texelBytes;
}

TEST(VavareTextureHashTest, TheLegacyHashDetilesAndReversesTheRowsOfFormatsZeroToFour) {
    // Bytes per texel, indexed by format 0 to 4.
    constexpr std::size_t kTexelBytes[] = {4, 3, 2, 2, 2};
    struct Size {
        std::uint16_t width, height;
    };
    // The sizes cover one full tile, a tile row with partial width and height, a grid of 2 by 3
    // tiles where mixing up width and height would show, and a single texel.
    for (const Size size : {Size{8, 8}, Size{13, 5}, Size{16, 24}, Size{1, 1}}) {
        for (std::uint8_t format = 0; format < 5; ++format) {
            const std::size_t bpp = kTexelBytes[format];
            const std::uint32_t tilesX = (size.width + 7u) / 8u;
            const std::uint32_t tilesY = (size.height + 7u) / 8u;
            // This is the image the hash should see, already untiled and in output row order. The
            // seed differs for every size and format, so no two cases share their data.
            const std::vector<std::uint8_t> expected =
                RandomBytes(std::size_t{size.width} * size.height * bpp, size.width * 31u + format);
            // The source always holds whole tiles. Texels outside the image keep 0xEE, and the
            // hash matches only if they are left out: for 1x1 that is 63 of the 64 texels.
            std::vector<std::uint8_t> native(std::size_t{tilesX} * tilesY * 64 * bpp, 0xEE);
            for (std::uint32_t oy = 0; oy < size.height; ++oy) {
                for (std::uint32_t ox = 0; ox < size.width; ++ox) {
                    // The tiled source is built backwards from the expected output, so the test
                    // does not repeat the de-tiling loop it checks.
                    const std::size_t at = TiledOffsetOfOutputTexel(ox, oy, size.width, size.height, bpp);
                    std::copy_n(
                        expected.begin() + static_cast<std::ptrdiff_t>((std::size_t{oy} * size.width + ox) * bpp), bpp,
                        native.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            std::string error;
            // The decoded image is left empty, because formats 0 to 4 are hashed from the native
            // bytes alone.
            const VavareTextureRequest request{size.width, size.height, format, 0, native, {}};
            EXPECT_EQ(Hash(request, false, error), VavareCityHash64(expected))
                << size.width << "x" << size.height << " format " << int{format};
            EXPECT_EQ(error, "");
        }
    }
}

TEST(VavareTextureHashTest, LegacyTexelPlacementTruncationAndTrailingBytes) {
    // 8x8 RGBA8: the texel at tiled byte offset 4 (morton 1) is output texel (1, 7).
    std::vector<std::uint8_t> native(8 * 8 * 4, 0);
    // Morton 1 means x = 1, y = 0 in the first tile. Source row 0 becomes output row 7 after the
    // reversal, and the four bytes of the texel keep their order.
    native[4] = 0x11, native[5] = 0x22, native[6] = 0x33, native[7] = 0x44;
    std::vector<std::uint8_t> expected(8 * 8 * 4, 0);
    // Texel 7 * 8 + 1 = 57, so byte 228.
    const std::size_t at = (7 * 8 + 1) * 4;
    expected[at] = 0x11, expected[at + 1] = 0x22, expected[at + 2] = 0x33, expected[at + 3] = 0x44;
    std::string error;
    const std::uint64_t hash = Hash({8, 8, 0, 0, native, {}}, false, error);
    EXPECT_EQ(hash, VavareCityHash64(expected));

    std::vector<std::uint8_t> longer = native;
    // The legacy hash reads just the tiles that the size calls for and ignores the 50 bytes after
    // them, unlike the new hash, which covers the whole span.
    longer.resize(longer.size() + 50, 0x99);
    EXPECT_EQ(Hash({8, 8, 0, 0, longer, {}}, false, error), hash);

    // 255 bytes where the single RGBA8 tile needs 256: one missing byte is enough to refuse the
    // source.
    const std::vector<std::uint8_t> shorter(native.begin(), native.end() - 1);
    EXPECT_EQ(Hash({8, 8, 0, 0, shorter, {}}, false, error), 0u);
    EXPECT_EQ(error, "legacy Vavare hash source is truncated");
    // A huge declared size over a short span is refused before any image of that size is made.
    EXPECT_EQ(Hash({65535, 65535, 0, 0, shorter, {}}, false, error), 0u);
    // This size means 8192 x 8192 tiles of 256 bytes, or 2^34 bytes. In 32-bit arithmetic that
    // product would wrap to 0 and the short span would seem long enough, so the size has to be
    // computed in 64 bits.
    EXPECT_EQ(error, "legacy Vavare hash source is truncated");
}

TEST(VavareTextureHashTest, FlipRowsSwapsRowsInPlaceAndChecksTheByteCount) {
    // One texel wide and three rows high, at four bytes a texel. With an odd number of rows the
    // middle one stays where it is.
    std::vector<std::uint8_t> rows = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    FlipRows(rows, 1, 3);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
    // A single row must come back unchanged: rows are swapped, but the texels within a row are not
    // mirrored.
    std::vector<std::uint8_t> one = {9, 8, 7, 6, 5, 4, 3, 2};
    FlipRows(one, 2, 1);
    EXPECT_EQ(one, (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}));
    std::vector<std::uint8_t> empty;
    // Zero width needs zero bytes, so the empty buffer is accepted. An exception here would fail
    // the test.
    FlipRows(empty, 0, 5);
    std::vector<std::uint8_t> shortRows(11);
    try {
        // 1x3 needs 12 bytes and gets 11, so this call must throw before the next line is reached.
        FlipRows(shortRows, 1, 3);
        ADD_FAILURE() << "a short span was flipped";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "texture row flip received an invalid byte count");
    }
}

TEST(VavareTextureHashTest, WrittenAndReadReplacementNames) {
    // The hash is written as 16 upper-case hexadecimal digits padded with zeros; the size, format
    // and mip level are plain decimal.
    EXPECT_EQ(MakeVavareTextureFilename(64, 32, 0x1F, 3, 2), "tex1_64x32_000000000000001F_3_mip2.png");
    EXPECT_EQ(MakeVavareTextureFilename(128, 64, 0x1F, 12, 0), "tex1_128x64_000000000000001F_12_mip0.png");
    EXPECT_EQ(MakeVavareTextureFilename(1, 1, 0xFEDCBA9876543210ull, 0, 7), "tex1_1x1_FEDCBA9876543210_0_mip7.png");
    struct Row {
        const char* path;
        std::optional<std::uint64_t> hash;
    };
    // The reader is looser than the writer: it drops the folder, takes the hash in either case
    // with or without 0x, and ignores whatever follows the format number. A name such as
    // tex1_64x32_0X1f_3_n.png therefore yields a hash too, so a result here does not rule out a
    // sidecar.
    const Row rows[] = {
        {"pack/tex1_64x32_000000000000001F_3_mip2.png", 0x1F},
        {"tex1_64x32_1f_3.png", 0x1F},
        {"tex1_64x32_XYZ_3.png", std::nullopt},
        {"tex1_64x32_0x1F_3.png", 0x1F},
        {"tex1_64x32_0X1f_3_n.png", 0x1F},
        {"tex1_ 64x +32_\t1F_ 3.png", 0x1F},  // blanks and a sign before each number, as a scan takes them
        {"tex1_64x32_FFFFFFFFFFFFFFFF_3.jpg", 0xFFFFFFFFFFFFFFFFull},
        {"tex1_64x32_1FFFFFFFFFFFFFFFF_3.png", std::nullopt},  // 17 digits: beyond 64 bits
        {"tex1_4294967296x32_1F_3.png", std::nullopt},         // beyond 32 bits
        {"tex1_4294967295x32_1F_4294967295.png", 0x1F},
        {"tex1_-1x32_1F_3.png", std::nullopt},  // a negative size does not fit
        {"tex1_-0x32_1F_3.png", 0x1F},
        {"tex1_64x32_1F.png", std::nullopt},  // no format
        {"tex1_64x32_1F_.png", std::nullopt},
        {"TEX1_64x32_1F_3.png", std::nullopt},  // the prefix is exact
        {"tex1_64X32_1F_3.png", std::nullopt},
        {"tex1_64x32_1F_3whatever.png", 0x1F},
        {"tex1_64x32_1F_3", 0x1F},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseVavareTextureFilenameHash(row.path), row.hash) << row.path;
    }
}

TEST(VavareTextureHashTest, SidecarsAreExactlyTheNamesTheMaterialFilesClassifyAsMaterial) {
    struct Row {
        const char* name;
        bool sidecar;
    };
    // The suffixes _n, _orm, _e and _h and the ending .material.json count only after a hash of at
    // most 16 hexadecimal digits or a full tex1 name, in either case. A 0x prefix is refused here,
    // although the filename reader accepts it. The .norm ending takes any stem, even an empty one.
    const Row rows[] = {
        {"00000000DEADBEEF_n.png", true},
        {"deadbeef_ORM.PNG", true},
        {"DEADBEEF.material.json", true},
        {"tex1_64x32_000000000000001F_3_e.png", true},
        {"anything.norm.png", true},
        {"tex1_64x32_000000000000001F_3.norm.png", true},
        {"abc_h.png", true},
        {"abc_e.jpg", true},
        {"tex1_64x32_000000000000001F_3.png", false},
        {"xyz_n.png", false},
        {"notahash.material.json", false},
        {"10000000000000000_n.png", false},  // 17 hexadecimal digits
        {"0x1F_n.png", false},
        {"_n.png", false},
        {".material.json", false},
        {"1.material.json", true},
        {"a.norm", false},  // the stem is "a": ".norm" is the extension
        {".norm.png", true},
        {"ab.norm.png", true},
        {"abc_orm.png", true},
        {"orm.png", false},
    };
    for (const Row& row : rows) {
        const PbrFileDescription description = Describe(row.name);
        EXPECT_EQ(IsVavarePbrSidecar(row.name), row.sidecar) << row.name;
        // A negative kind means that the file is no material map. The line above checks the table
        // and this one ties the two classifiers together, so a change to the naming rules has to
        // be made in both.
        EXPECT_EQ(IsVavarePbrSidecar(row.name), description.isMaterialJson || description.kind >= 0) << row.name;
    }
}

}  // namespace
