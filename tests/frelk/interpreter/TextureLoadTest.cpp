// Tile, load and palette commands: what the two texture-memory slots and the colour tables hold after
// each, decoded from command words built here.

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/frelk/interpreter/TextureFixture.h"

namespace wexor::test {
namespace {

using Frelk::Interpreter;
using namespace texture_commands;

// Commands are built as words, run through the interpreter's handlers, and checked by the raster
// state they leave behind. A set-image command makes an image pending, a set-tile command fixes a
// tile's texture-memory position, and a load then joins the two in a slot or palette entry, so the
// tests issue them in that order. That state persists between commands, which is why some cases
// reset it first. One test goes on to import the slot and inspects the uploaded pixels; the last
// calls the path helpers directly.
class TextureLoadTest : public TextureTest {};

TEST_F(TextureLoadTest, SetTileDecodesItsFieldsAndClampsWithoutAMask) {
    Run(&Interpreter::HandleSetTile, SetTile({.fmt = 2,
                                              .siz = 1,
                                              .line_words = 3,
                                              .tmem = 256,
                                              .tile = 5,
                                              .palette = 9,
                                              .cmt = 1,
                                              .maskt = 0,
                                              .cms = 0,
                                              .masks = 0}));
    // This is a reference into the live tile table, so the checks after the size command below see
    // the updated tile without fetching it again.
    const Frelk::TextureTile& tile = Raster().texture_tile[5];
    EXPECT_EQ(tile.fmt, 2);
    EXPECT_EQ(tile.siz, 1);
    // The command counts a line in 8-byte words: 3 words become 24 bytes.
    EXPECT_EQ(tile.line_size_bytes, 24u);
    EXPECT_EQ(tile.tmem, 256);
    EXPECT_EQ(tile.tmem_index, 1);
    EXPECT_EQ(tile.palette, 9);
    EXPECT_EQ(tile.cmt, 1);  // mirror stays: the mode is set
    EXPECT_EQ(tile.cms, 2);  // neither mode nor mask: clamp
    EXPECT_EQ(Raster().textures_changed, (std::array<bool, 2>{true, true}));

    // Clearing both flags lets the last check show that the size command raises them itself, not
    // that they were left over from the set-tile command.
    Raster().textures_changed = {false, false};
    Run(&Interpreter::HandleSetTileSize, SetTileSize(5, 8, 12, 124, 60));
    // The corners are stored as floats in the command's own units, with no division: 124 stays
    // 124.0 and does not become texel 31.
    EXPECT_EQ(tile.uls, 8.0f);
    EXPECT_EQ(tile.ult, 12.0f);
    EXPECT_EQ(tile.lrs, 124.0f);
    EXPECT_EQ(tile.lrt, 60.0f);
    EXPECT_EQ(Raster().textures_changed, (std::array<bool, 2>{true, true}));
}

TEST_F(TextureLoadTest, LoadBlockSizesFollowTheImageTexelSize) {
    const std::vector<std::uint8_t> image(8192, 0);
    struct Case {
        std::uint32_t siz;
        std::uint32_t lrs;
        std::uint32_t bytes;
    };
    // The size is (lrs + 1) texels times the texel width, which is half a byte for siz 0 and
    // doubles with each step. 2048 texels therefore give 1024, 2048, 4096 and 8192 bytes. A single
    // 4-bit texel is half a byte and rounds down to 0, and lrs 3 at siz 2 gives 4 x 2 = 8.
    const Case cases[] = {{0, 2047, 1024}, {0, 0, 0}, {1, 2047, 2048}, {2, 2047, 4096}, {3, 2047, 8192}, {2, 3, 8}};
    // One set-tile is enough for the whole loop: tile 0 stays at tmem 0, which directs the loads
    // to slot 0, while the image command changes the texel size per case.
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 0, .tile = 0}));
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "siz " << test.siz << " lrs " << test.lrs);
        Run(&Interpreter::HandleSetTextureImage, SetTimg(0, test.siz, 16, image.data()));
        Run(&Interpreter::HandleLoadBlock, LoadBlock(0, test.lrs));
        EXPECT_EQ(Raster().loaded_texture[0].addr, image.data());
        EXPECT_EQ(Raster().loaded_texture[0].size_bytes, test.bytes);
    }
}

TEST_F(TextureLoadTest, WideLoadBlockTakesItsTileFromTheFirstWordAndSkipsItsSecondSlot) {
    const std::vector<std::uint8_t> image(16, 0);
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, image.data()));
    // The slot follows from the tile's tmem and not from its number: tmem 64 leads to slot 1, as
    // the checks below show.
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 64, .tile = 6}));
    // An lrs beyond the 12 bits of the plain command.
    Frelk::Gfx commands[2] = {{(std::uintptr_t{0x33} << 24) | 6, 0x12345}, {0xDEAD, 0xBEEF}};
    // The result is the number of extra command slots taken. The second slot holds junk that must
    // be stepped over and must not affect the load.
    EXPECT_EQ(Run(&Interpreter::HandleLoadBlockWide, commands), 1);
    EXPECT_EQ(Raster().loaded_texture[1].addr, image.data());
    // The count is the full second word plus one: 0x12345 + 1 = 74566 texels of 2 bytes, or 149132
    // bytes. Masking it to 12 bits would give a far smaller size.
    EXPECT_EQ(Raster().loaded_texture[1].size_bytes, (0x12345u + 1) * 2);
    EXPECT_EQ(Raster().loaded_texture[0].addr, nullptr);
}

TEST_F(TextureLoadTest, LoadTileReadsItsRectangleOutOfTheWholeImage) {
    // A 16-bit image 8 texels wide and 4 rows high, every texel numbered (row * 8 + column), opaque.
    std::vector<std::uint8_t> image(8 * 4 * 2);
    for (unsigned texel = 0; texel < 32; ++texel) {
        // In RGBA16 the lowest bit is alpha and the five bits above it are blue, so numbers 0 to
        // 31 just fit in blue. Texel 10 becomes 21, stored high byte first as 00 15.
        const unsigned value = (texel << 1) | 1;
        image[texel * 2] = static_cast<std::uint8_t>(value >> 8);
        image[texel * 2 + 1] = static_cast<std::uint8_t>(value);
    }
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 8, image.data()));
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .tmem = 0, .tile = 0}));
    // Columns 2-5 of rows 1-2, in quarter texels.
    Run(&Interpreter::HandleLoadTile, LoadTile(0, 2 * 4, 1 * 4, 5 * 4, 2 * 4));
    const Frelk::LoadedTexture& slot = Raster().loaded_texture[0];
    // The start is 2 texels (4 bytes) into row 1 (16 bytes), so 20 bytes into the image.
    EXPECT_EQ(slot.addr, image.data() + (2 << 1) + 1 * (8 << 1));
    // Four columns by two rows of 2-byte texels make 16 bytes, and one row of the rectangle is 8
    // bytes, half the image's own 16-byte row.
    EXPECT_EQ(slot.size_bytes, 16u);
    EXPECT_EQ(slot.tile_line_bytes, 8u);

    // The tile's last column and row are inclusive quarter texels, so 12 and 4 mean a 4 x 2 tile,
    // the size of the loaded rectangle.
    Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 3 * 4, 1 * 4));
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    const auto& upload = api_.uploads.front();
    ASSERT_EQ(upload.width, 4u);
    ASSERT_EQ(upload.height, 2u);
    // Each texel's number is in its blue channel's five bits.
    for (unsigned row = 0; row < 2; ++row) {
        for (unsigned column = 0; column < 4; ++column) {
            // The second row must begin at texel 18, one full image row below texel 10. Reading
            // the rows as if they were packed together would give texel 14 instead.
            const unsigned number = (row + 1) * 8 + column + 2;
            EXPECT_EQ(upload.pixels[(row * 4 + column) * 4 + 2], number * 255 / 31) << row << "," << column;
        }
    }
}

TEST_F(TextureLoadTest, PaletteLoadsFillTheirShareOfTheTable) {
    std::array<std::uint8_t, 1024> image{};
    // The bytes count up from 1 and wrap, so the first copied byte differs from the zeroed buffer
    // and a shifted copy shows up.
    std::iota(image.begin(), image.end(), std::uint8_t{1});
    struct Case {
        const char* name;
        std::uint32_t tmem;
        std::uint32_t high_index;
        std::size_t copied_from;  // into the 512-byte palette buffer
        std::size_t copied_bytes;
        int pointer;  // the palette pointer set (0 first, 1 second), or 2 for both
    };
    // The copy starts at (tmem - 256) x 2 and is (high_index + 1) x 2 bytes long, cut at the end
    // of the half it starts in unless it loads the whole table. For tmem 300 that is byte 88, and
    // 512 requested bytes shrink to 256 - 88 = 168.
    const Case cases[] = {
        {"whole table", 256, 255, 0, 512, 2},
        {"sixteen colours at the first half", 256, 15, 0, 32, 0},
        {"cut at the first half's end", 300, 255, 88, 168, 0},
        {"last colour of the first half", 383, 0, 254, 2, 0},
        {"second half", 400, 7, 288, 16, 1},
        {"cut at the second half's end", 500, 255, 488, 24, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Palette bytes and pointers survive from one load to the next, so without this reset the
        // zero and null checks would see the previous case.
        Raster().palette_buf.fill(0);
        Raster().palettes = {};
        Raster().palette_dram_addr = {};
        Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 1, image.data()));
        Run(&Interpreter::HandleSetTile, SetTile({.tmem = test.tmem, .tile = 7}));
        Run(&Interpreter::HandleLoadTlut, LoadTlut(7, test.high_index));
        const auto& buffer = Raster().palette_buf;
        for (std::size_t at = 0; at < buffer.size(); ++at) {
            const bool inside = at >= test.copied_from && at < test.copied_from + test.copied_bytes;
            ASSERT_EQ(buffer[at], inside ? image[at - test.copied_from] : 0) << "byte " << at;
        }
        const std::uint8_t* first = buffer.data();
        const std::uint8_t* second = buffer.data() + 256;
        if (test.pointer == 2) {
            EXPECT_EQ(Raster().palettes, (std::array<const std::uint8_t*, 2>{first, second}));
            EXPECT_EQ(Raster().palette_dram_addr,
                      (std::array<const std::uint8_t*, 2>{image.data(), image.data() + 256}));
        } else {
            // The pointer goes to the start of the half even when the copy begins further in: tmem
            // 300 writes from byte 88 but still sets the first half's address.
            EXPECT_EQ(Raster().palettes[test.pointer], test.pointer == 0 ? first : second);
            EXPECT_EQ(Raster().palette_dram_addr[test.pointer], image.data());
            EXPECT_EQ(Raster().palettes[1 - test.pointer], nullptr);
        }
    }
}

TEST_F(TextureLoadTest, APaletteBelowTheTableIsReadInPlace) {
    std::array<std::uint8_t, 32> image{};
    // A nonzero fill makes any copy into the zeroed palette buffer visible in the last check.
    image.fill(0xAB);
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 1, image.data()));
    Run(&Interpreter::HandleSetTile, SetTile({.tmem = 100, .tile = 7}));
    Run(&Interpreter::HandleLoadTlut, LoadTlut(7, 15));
    // With tmem 100 the palette entry points straight at the image, so the image has to stay alive
    // as long as the palette is in use.
    EXPECT_EQ(Raster().palettes[1], image.data());
    EXPECT_EQ(Raster().palette_dram_addr[1], image.data());
    EXPECT_EQ(Raster().palettes[0], nullptr);
    EXPECT_EQ(Raster().palette_buf, (std::array<std::uint8_t, 512>{}));
}

TEST_F(TextureLoadTest, PlainImagesBelowTheAddressFloorLeaveThePendingImage) {
    const std::vector<std::uint8_t> image(8, 0);
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, image.data()));
    // This command carries siz 3 and width 64 (stored as 63), both unlike the pending image, so
    // even a partly applied command would fail a check below.
    Run(&Interpreter::HandleSetTextureImage, Frelk::Gfx{(std::uintptr_t{0xFD} << 24) | (3u << 19) | 63, 0x0FFFFFF0});
    EXPECT_EQ(Raster().texture_to_load.addr, image.data());
    EXPECT_EQ(Raster().texture_to_load.siz, 2);
    EXPECT_EQ(Raster().texture_to_load.width, 4u);
}

TEST_F(TextureLoadTest, ResourcePathsAreRecognisedOnlyAtPlausibleTextPointers) {
    // Small numbers, odd (segmented) words and values past the address space are never read as text.
    EXPECT_FALSE(Frelk::gfx_check_image_signature(reinterpret_cast<const char*>(0x20001)));
    EXPECT_FALSE(Frelk::gfx_check_image_signature(reinterpret_cast<const char*>(0x8000)));
    EXPECT_FALSE(Frelk::gfx_check_image_signature(reinterpret_cast<const char*>(std::uintptr_t{1} << 48)));
    // An odd address is rejected before its text is looked at, so the alignment guarantees that
    // the result depends on the prefix alone.
    alignas(2) const char path[] = "__VRS__textures/grass";
    alignas(2) const char plain[] = "textures/grass";
    EXPECT_TRUE(Frelk::gfx_check_image_signature(path));
    EXPECT_FALSE(Frelk::gfx_check_image_signature(plain));
    // An "alt/" at the front is removed, while one further inside the path is kept.
    EXPECT_EQ(Frelk::GetBaseTexturePath("alt/textures/grass"), "textures/grass");
    EXPECT_EQ(Frelk::GetBaseTexturePath("textures/alt/grass"), "textures/alt/grass");
}

}  // namespace
}  // namespace wexor::test
