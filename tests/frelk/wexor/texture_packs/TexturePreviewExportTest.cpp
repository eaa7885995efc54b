// The texture preview BMPs: the header of the one-pixel example byte for byte, refused pixel spans, the
// first file of a name kept, missing folders made, and the variable that switches the export off when
// unset or empty.
#include "frelk/wexor/texture_packs/TexturePreviewExport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

// Small images are encoded to BMP bytes in memory, written to a given path, and exported under a
// name made from hash and size into the folder named by an environment variable. The encoder is
// checked field by field at its byte offsets. The writer and the export are judged by what they
// leave on disk, in a temporary folder for each test. Where an environment variable or the working
// folder has to change, the test sets it before the call it affects.
std::uint32_t Little32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The upper bytes are widened before the shift: a plain int shifted by 24 could reach its sign
    // bit.
    return bytes[at] | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

TEST(TexturePreviewExportTest, TheOnePixelExampleIsFiftyEightBytesTopDownInBgra) {
    const std::vector<std::uint8_t> bmp = EncodeTexturePreviewBmp(1, 1, std::vector<std::uint8_t>{10, 20, 30, 40});
    // A 14-byte file header, a 40-byte info header and one pixel of 4 bytes.
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Little32(bmp, 2), 58u);
    EXPECT_EQ(Little32(bmp, 10), 54u);
    EXPECT_EQ(Little32(bmp, 14), 40u);
    EXPECT_EQ(Little32(bmp, 18), 1u);
    EXPECT_EQ(Little32(bmp, 22), 0xFFFFFFFFu) << "negative height: top row first";
    // Two-byte fields: one colour plane, then 32 bits per pixel.
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 32);
    EXPECT_EQ(Little32(bmp, 34), 4u);
    // Pixels per metre, across and down; about 72 per inch.
    EXPECT_EQ(Little32(bmp, 38), 2835u);
    EXPECT_EQ(Little32(bmp, 42), 2835u);
    // Red and blue change places, alpha stays: 10, 20, 30, 40 is stored as 30, 20, 10, 40.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.end() - 4, bmp.end()), (std::vector<std::uint8_t>{30, 20, 10, 40}));

    // Rows keep their order: the first source row is the first stored one.
    const std::vector<std::uint8_t> tall =
        EncodeTexturePreviewBmp(1, 2, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(tall.size(), 62u);
    // Minus 2 as an unsigned value, for the two rows.
    EXPECT_EQ(Little32(tall, 22), 0xFFFFFFFEu);
    EXPECT_EQ(std::vector<std::uint8_t>(tall.begin() + 54, tall.end()),
              (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TexturePreviewExportTest, RefusedSpansAndSizesWriteNothing) {
    vuri_test::TempDir dir;
    struct Case {
        const char* name;
        std::uint16_t width;
        std::uint16_t height;
        std::size_t bytes;
    };
    // A 2 x 2 image needs exactly 16 bytes. For the zero sizes the empty span does have the
    // matching length, so only a check of the sizes themselves can refuse them.
    for (const Case& c : {Case{"one byte short", 2, 2, 15}, Case{"one byte long", 2, 2, 17},
                          Case{"zero width", 0, 2, 0}, Case{"zero height", 2, 0, 0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pixels(c.bytes, 1);
        EXPECT_TRUE(EncodeTexturePreviewBmp(c.width, c.height, pixels).empty());
        EXPECT_FALSE(WriteTexturePreviewBmp(dir.Path() / "x.bmp", c.width, c.height, pixels));
        // An empty folder rules out a partial or temporary file as well as the BMP.
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    // A folder that cannot be made is a quiet false, and leaves no temporary.
    EXPECT_FALSE(WriteTexturePreviewBmp(dir.Unreachable("x.bmp"), 1, 1, std::vector<std::uint8_t>(4, 1)));
}

TEST(TexturePreviewExportTest, TheFirstImageOfANameStaysAndFoldersAreMade) {
    vuri_test::TempDir dir;
    wexor::test::ScopedEnvironment environment;
    // Neither level exists yet, so the export has to create both.
    const fs::path folder = dir.Path() / "a" / "b";
    environment.Set("WEXOR_TEXTURE_PREVIEW_DIRECTORY", folder.string());
    const std::vector<std::uint8_t> first(64 * 32 * 4, 1);
    // The same length as the first image but other bytes, so an overwrite shows in the content.
    const std::vector<std::uint8_t> second(64 * 32 * 4, 2);
    ExportTexturePreviewArtifact(0x1f, 64, 32, first);
    // The hash is padded to 16 lower-case hex digits, followed by width and height.
    const fs::path file = folder / "000000000000001f_64x32.bmp";
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string written = vuri_test::ReadFile(file);
    EXPECT_EQ(written.size(), 54u + first.size());
    ExportTexturePreviewArtifact(0x1f, 64, 32, second);
    EXPECT_EQ(vuri_test::ReadFile(file), written);
    // Each call has one fault: the first has hash 0 with a correct span, the second a usable hash
    // with 7 bytes instead of 8192.
    ExportTexturePreviewArtifact(0, 64, 32, first);
    ExportTexturePreviewArtifact(0x20, 64, 32, std::vector<std::uint8_t>(7, 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "hash 0 and a wrong span leave nothing, no temporary either";
}

TEST(TexturePreviewExportTest, AnUnsetOrEmptyVariableExportsNothing) {
    vuri_test::TempDir dir;
    wexor::test::ScopedEnvironment environment;
    // A valid 1 x 1 image, so the variable alone can stop the export.
    const std::vector<std::uint8_t> pixels(4, 1);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes away.
    const fs::path previous = fs::current_path();
    for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        environment.Set("WEXOR_TEXTURE_PREVIEW_DIRECTORY", value);
        fs::current_path(dir.Path());  // an empty name must not mean the working folder
        ExportTexturePreviewArtifact(0x1f, 1, 1, pixels);
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    fs::current_path(previous);
}

}  // namespace
