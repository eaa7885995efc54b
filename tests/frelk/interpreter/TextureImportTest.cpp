// Texture import: every texel encoding against values worked out here, the combinations that cannot be
// converted, the choice of slot and the limits of the staging buffer.

#include <array>
#include <cstdint>
#include <vector>

#include "tests/frelk/interpreter/TextureFixture.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace wexor::test {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
using Frelk::Interpreter;
using namespace texture_commands;

// 5-5-5-1 the long way: c x 255 / 31 rounded down.
Pixel FromRgba16(std::uint16_t value) {
    // The product is formed before the division, so only the final result is rounded: 15 * 255 /
    // 31 = 123, and 31 gives exactly 255.
    const auto widen = [](unsigned c) { return static_cast<std::uint8_t>(c * 255 / 31); };
    return {widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31),
            static_cast<std::uint8_t>((value & 1) ? 255 : 0)};
}

// Colour channels must be 0 to 31 and alpha 0 or 1. Nothing is masked, so a larger value would
// spill into the neighbouring field.
std::uint16_t Rgba16(unsigned r, unsigned g, unsigned b, unsigned a) {
    return static_cast<std::uint16_t>((r << 11) | (g << 6) | (b << 1) | a);
}

// Groups the flat upload into RGBA pixels so that a failed comparison names a texel rather than a
// byte.
std::vector<Pixel> PixelsOf(const PixelRecordingAPI::Upload& upload) {
    std::vector<Pixel> pixels(upload.pixels.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {upload.pixels[i * 4], upload.pixels[i * 4 + 1], upload.pixels[i * 4 + 2],
                     upload.pixels[i * 4 + 3]};
    }
    return pixels;
}

class TextureImportTest : public TextureTest {};

// Each case is one 8-byte row, so the size code alone sets the width: 64 bits over 4 << siz gives
// 16, 8, 4 or 2 texels.
TEST_F(TextureImportTest, EachEncodingConvertsItsTexels) {
    // The values 0, 15 and 31 change places between the three texels, so swapped or misaligned
    // channels cannot pass unnoticed.
    const std::uint16_t a = Rgba16(0, 15, 31, 1);
    const std::uint16_t b = Rgba16(31, 0, 15, 0);
    const std::uint16_t c = Rgba16(15, 31, 0, 1);
    struct Case {
        const char* name;
        std::uint32_t fmt;
        std::uint32_t siz;
        std::vector<std::uint8_t> bytes;  // one 8-byte row
        std::vector<Pixel> expected;      // the first texels; the rest of the row is zero bytes
    };
    const Pixel zero{0, 0, 0, 0};
    // Bytes are stored high byte first. Four-bit values widen by a factor of 17: IA8 0x5A gives
    // intensity 5 * 17 = 85 and alpha 10 * 17 = 170, and I4 0x3C gives 51 and 204. IA4 has three
    // intensity bits, so its brightest value is 7 * 36 = 252 rather than 255.
    const std::vector<Case> cases = {
        {"RGBA16 channels 0, 15, 31",
         0,
         2,
         {std::uint8_t(a >> 8), std::uint8_t(a), std::uint8_t(b >> 8), std::uint8_t(b), std::uint8_t(c >> 8),
          std::uint8_t(c), 0, 0},
         {{0, 123, 255, 255}, {255, 0, 123, 0}, {123, 255, 0, 255}, zero}},
        {"RGBA32 copied", 0, 3, {1, 2, 3, 4, 250, 251, 252, 253}, {{1, 2, 3, 4}, {250, 251, 252, 253}}},
        // IA4: intensity in bits 1-3 times 36, alpha from bit 0.
        {"IA4",
         3,
         0,
         {0x1E, 0xF3, 0, 0, 0, 0, 0, 0},
         {{0, 0, 0, 255}, {252, 252, 252, 0}, {252, 252, 252, 255}, {36, 36, 36, 255}, zero}},
        {"IA8", 3, 1, {0xF0, 0x0F, 0x5A, 0, 0, 0, 0, 0}, {{255, 255, 255, 0}, {0, 0, 0, 255}, {85, 85, 85, 170}, zero}},
        {"IA16", 3, 2, {0x12, 0x34, 0xFF, 0x00, 0, 0, 0, 0}, {{0x12, 0x12, 0x12, 0x34}, {255, 255, 255, 0}, zero}},
        {"I4",
         4,
         0,
         {0xF0, 0x3C, 0, 0, 0, 0, 0, 0},
         {{255, 255, 255, 255}, zero, {51, 51, 51, 51}, {204, 204, 204, 204}, zero}},
        {"I8", 4, 1, {0x00, 0x7F, 0xFF, 0, 0, 0, 0, 0}, {zero, {127, 127, 127, 127}, {255, 255, 255, 255}, zero}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        api_.uploads.clear();
        // The bytes of all cases stay alive in the table, so each has its own address and cannot
        // hit the cache entry of an earlier case.
        LoadRow(test.fmt, test.siz, test.bytes);
        interpreter_->ImportTexture(0, 0, false);
        ASSERT_EQ(api_.uploads.size(), 1u);
        const auto& upload = api_.uploads.front();
        EXPECT_EQ(upload.width, 64u / (4u << test.siz));
        EXPECT_EQ(upload.height, 1u);
        const std::vector<Pixel> pixels = PixelsOf(upload);
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            EXPECT_EQ(pixels[i], test.expected[i]) << "texel " << i;
        }
        // The size kept in the raster stage has to agree with what was uploaded, in texels.
        EXPECT_EQ(Raster().imported_texture_size[0], std::make_pair(upload.width, upload.height));
    }
}

// A 256-entry colour table, every entry distinct, loaded whole (TMEM 256, 256 colours).
class ColourIndexedImportTest : public TextureImportTest {
protected:
    // The base set-up has to run first because the commands below need an initialised interpreter.
    // Multiplying by 257 puts the entry number in both bytes, and the sum may wrap at 16 bits
    // without two entries becoming equal, so a wrong index always shows as a wrong colour.
    void SetUp() override {
        TextureImportTest::SetUp();
        for (unsigned entry = 0; entry < 256; ++entry) {
            table_[entry] = static_cast<std::uint16_t>(entry * 257 + 0x1234);
            // The table is laid out high byte first, the order in which the palette is read.
            palette_bytes_[entry * 2] = static_cast<std::uint8_t>(table_[entry] >> 8);
            palette_bytes_[entry * 2 + 1] = static_cast<std::uint8_t>(table_[entry]);
        }
        // The colours are 16-bit RGBA, and the last index, 255, loads all 256 of them through tile
        // 7, leaving tile 0 free for the texels.
        Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 1, palette_bytes_.data()));
        Run(&Interpreter::HandleSetTile, SetTile({.tmem = 256, .tile = 7}));
        Run(&Interpreter::HandleLoadTlut, LoadTlut(7, 255));
    }

    std::array<std::uint16_t, 256> table_{};
    std::array<std::uint8_t, 512> palette_bytes_{};
};

// Palette 1 starts at entry 16. Palette 9 starts at 144, which is entry 16 of the second half. If
// only the low three bits of the palette number were used, both would give the same colours.
TEST_F(ColourIndexedImportTest, Ci4PalettesEightToFifteenComeFromTheSecondHalf) {
    const std::vector<std::uint8_t> texels = {0x01, 0x2F, 0, 0, 0, 0, 0, 0};  // texels 0, 1, 2, 15, 0...
    for (const std::uint32_t palette : {1u, 9u}) {
        SCOPED_TRACE(palette);
        api_.uploads.clear();
        // Both rounds use the same texels at the same address. The second is uploaded only because
        // the palette is part of the texture's identity.
        LoadRow(2, 0, texels, palette);
        interpreter_->ImportTexture(0, 0, false);
        ASSERT_EQ(api_.uploads.size(), 1u);
        const std::vector<Pixel> pixels = PixelsOf(api_.uploads.front());
        const unsigned first_entry = palette * 16;  // sixteen colours per palette across the whole table
        EXPECT_EQ(pixels[0], FromRgba16(table_[first_entry + 0]));
        EXPECT_EQ(pixels[1], FromRgba16(table_[first_entry + 1]));
        EXPECT_EQ(pixels[2], FromRgba16(table_[first_entry + 2]));
        EXPECT_EQ(pixels[3], FromRgba16(table_[first_entry + 15]));
    }
}

// Entries 127 and 128 lie on either side of the boundary between the two palette halves, where a
// wrong split would show first.
TEST_F(ColourIndexedImportTest, Ci8IndexesBothHalves) {
    const std::vector<std::uint8_t> texels = {5, 127, 128, 200, 255, 0, 0, 0};
    LoadRow(2, 1, texels);
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    const std::vector<Pixel> pixels = PixelsOf(api_.uploads.front());
    for (const auto& [texel, index] :
         std::vector<std::pair<std::size_t, unsigned>>{{0, 5}, {1, 127}, {2, 128}, {3, 200}, {4, 255}, {5, 0}}) {
        EXPECT_EQ(pixels[texel], FromRgba16(table_[index])) << "texel " << texel;
    }
}

// No palette is loaded in this test. CI4 needs just the half that holds its palette, and 9 / 8
// gives slot 1, while CI8 can index either half and reports both. In both cases the import stops
// before the upload.
TEST_F(TextureImportTest, ColourIndexedWithoutItsPaletteUploadsNothing) {
    VuriTest::LogCapture log;
    const std::vector<std::uint8_t> texels = {0x12, 0, 0, 0, 0, 0, 0, 0};
    LoadRow(2, 0, texels, 9);
    interpreter_->ImportTexture(0, 0, false);
    LoadRow(2, 1, texels);
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_TRUE(log.Contains("[warning] CI4: null palette slot 1 for palIdx=9")) << log.Text();
    EXPECT_TRUE(log.Contains("[warning] CI8: null palette (pal0=0x0, pal1=0x0)")) << log.Text();
    EXPECT_TRUE(api_.uploads.empty());
}

TEST_F(TextureImportTest, UnconvertibleCombinationsLogAndUploadNothing) {
    struct Case {
        std::uint32_t fmt;
        std::uint32_t siz;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "[error] RGBA Texture that isn't 16 or 32 bit. Size = 0"},
        {0, 1, "[error] RGBA Texture that isn't 16 or 32 bit. Size = 1"},
        {3, 3, "[error] IA Texture that isn't 4, 8, or 16 bit. Size = 3"},
        {4, 2, "[error] I Texture that isn't 4 or 8 bit. Size = 2"},
        {4, 3, "[error] I Texture that isn't 4 or 8 bit. Size = 3"},
        {1, 2, "[error] YUV Textures not supported"},
        {5, 1, "[error] Invalid texture format. Fmt = 5"},
        {7, 2, "[error] Invalid texture format. Fmt = 7"},
    };
    // One row of arbitrary bytes serves all cases, since conversion is refused on format and size
    // alone.
    const std::vector<std::uint8_t> bytes(8, 0x55);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        // A new capture for each case keeps a line logged by an earlier case from satisfying this
        // one.
        VuriTest::LogCapture log;
        LoadRow(test.fmt, test.siz, bytes);
        interpreter_->ImportTexture(0, 0, false);
        EXPECT_TRUE(log.Contains(test.line)) << log.Text();
        // Uploads are not cleared in the loop, so this check also covers the cases before it.
        EXPECT_TRUE(api_.uploads.empty());
    }
}

// The tile's TMEM address selects the slot: 0 reads slot 0 and 128 reads slot 1. If the selected
// slot was never loaded, the import uses the other one and logs a warning instead of leaving the
// unit without a texture.
TEST_F(TextureImportTest, AnEmptySlotFallsBackToTheOtherWithAWarning) {
    const std::vector<std::uint8_t> bytes = {0xF8, 0x01, 0, 0, 0, 0, 0, 0};  // red, opaque
    // Loaded into TMEM slot 1 through tile 1; tile 0 reads slot 0, which holds nothing.
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 4, bytes.data()));
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .tmem = 128, .tile = 1}));
    Run(&Interpreter::HandleLoadBlock, LoadBlock(1, 3));
    // Tile 0 is described without a load of its own, so its slot remains empty when the import
    // looks for texels.
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .tmem = 0, .tile = 0}));
    Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 12, 0));
    VuriTest::LogCapture log;
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_TRUE(log.Contains("[warning] ImportTexture: tile 0 TMEM slot 0 empty, falling back to slot 1"))
        << log.Text();
    ASSERT_EQ(api_.uploads.size(), 1u);
    // The bytes 0xF8 0x01 give red 31 and alpha 1, which proves that the texels came from slot 1.
    EXPECT_EQ(PixelsOf(api_.uploads.front())[0], (Pixel{255, 0, 0, 255}));
}

// Nothing is loaded here, so there is no slot to fall back to. Unit 1 and tile 3 differ on
// purpose: the message has to name the tile. The import ends before any API call, so no texture id
// is used up.
TEST_F(TextureImportTest, BothSlotsEmptyLogsTheNullAddressAndBindsNothing) {
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .tmem = 0, .tile = 3}));
    VuriTest::LogCapture log;
    interpreter_->ImportTexture(1, 3, false);
    EXPECT_TRUE(log.Contains("[error] ImportTexture: null texture address for tile 3 (both TMEM slots empty)"))
        << log.Text();
    EXPECT_TRUE(api_.calls.empty());
    EXPECT_EQ(interpreter_->AppliedState().textures[1], nullptr);
}

// A registered address stands for a framebuffer, so its bytes are neither converted nor uploaded.
// The import makes a single select call, and no cache entry appears that could later go stale or
// take up an id.
TEST_F(TextureImportTest, AFramebufferTextureIsSampledFromTheFramebuffer) {
    const std::vector<std::uint8_t> bytes(8, 0);
    interpreter_->RegisterFramebufferTexture(bytes.data(), 5);
    LoadRow(0, 2, bytes);
    api_.calls.clear();
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_EQ(api_.calls, std::vector<std::string>{"SelectTextureFb(5)"});
    // The changed flag has to be down after this path too, although nothing was uploaded.
    EXPECT_FALSE(Raster().textures_changed[0]);
    EXPECT_TRUE(interpreter_->TextureCache().map.empty());
}

// The buffer's size follows from the API's limit, so the interpreter is destroyed and initialised
// again with the smaller one. The check is on converted size: 8 x 4 texels are only 64 bytes as
// loaded, but 128 as RGBA8, twice the 64 available.
TEST_F(TextureImportTest, TexturesLargerThanTheStagingBufferAreRefused) {
    // The API's largest side is 4 texels here, so the staging buffer holds 4 x 4 RGBA8 pixels.
    interpreter_->Destroy();
    api_.script.max_texture_size = 4;
    interpreter_->Init(&window_, &api_, "Velloru", false, 640, 480, 0, 0);
    std::vector<std::uint8_t> bytes(64, 0xFF);
    // 8 x 4 texels of 16 bits, rows of 2 words.
    Run(&Interpreter::HandleSetTextureImage, SetTimg(0, 2, 8, bytes.data()));
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .line_words = 2}));
    Run(&Interpreter::HandleLoadBlock, LoadBlock(0, 31));
    // The corners are in quarter texels: 28 / 4 + 1 = 8 wide and 12 / 4 + 1 = 4 high.
    Run(&Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, 28, 12));
    {
        VuriTest::LogCapture log;
        interpreter_->ImportTexture(0, 0, false);
        EXPECT_TRUE(log.Contains("[error] ImportTexture: 8x4 texels of tile 0 exceed the 64-byte staging buffer"))
            << log.Text();
        EXPECT_TRUE(api_.uploads.empty());
    }
    // 4 x 4 fits exactly.
    Run(&Interpreter::HandleSetTile, SetTile({.siz = 2, .line_words = 1}));
    // Sixteen texels of 2 bytes make 32 bytes, and one word per row makes 4 rows of 4 texels,
    // which convert to exactly 64 bytes. The tile size still covers 8 x 4, so the upload's width
    // follows from the row length.
    Run(&Interpreter::HandleLoadBlock, LoadBlock(0, 15));
    interpreter_->ImportTexture(0, 0, false);
    ASSERT_EQ(api_.uploads.size(), 1u);
    EXPECT_EQ(api_.uploads.front().width, 4u);
    EXPECT_EQ(api_.uploads.front().height, 4u);
}

TEST_F(TextureImportTest, ZeroLoadedBytesImportNothing) {
    const std::vector<std::uint8_t> bytes(8, 0xFF);
    LoadRow(0, 2, bytes);
    // The size is cleared after a normal load, so the slot keeps a valid address, and the import
    // has to stop because of the size rather than a null address.
    Raster().loaded_texture[0].size_bytes = 0;
    interpreter_->ImportTexture(0, 0, false);
    EXPECT_TRUE(api_.uploads.empty());
}

}  // namespace
}  // namespace wexor::test
