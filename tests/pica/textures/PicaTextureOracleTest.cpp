// The decoder against two readings written by others: a Python transcription of the layouts (seeded random
// textures of every format and size, and Shadow2D buffers) and Android's ETC1 codec (libetc1), whose blocks
// are byte-reversed and placed in PICA tile order.

#include <android/ETC1/etc1.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/pica/textures/PicaShadow2dDetile.h"
#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// A forward-only cursor over the oracle's output. Each read starts where the last one stopped, so
// the calls must follow the record layout exactly. It keeps a reference to the vector, which must
// therefore outlive the reader. A read past the end throws std::out_of_range instead of returning
// partial data.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    // Assembles a little-endian number from `size` bytes, lowest byte first: 0x40 0x01 with size 2
    // gives 0x0140, or 320. The size may be at most 4, because a larger shift would leave the
    // 32-bit range.
    std::uint32_t Uint(int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= std::uint32_t{bytes_.at(at_++)} << (i * 8);
        }
        return value;
    }
    std::vector<std::uint8_t> Bytes(std::size_t count) {
        if (at_ + count > bytes_.size()) {
            throw std::out_of_range("oracle record is cut short");
        }
        std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// The script writes a flat run of records, each opened by a kind byte: 'T' for a texture, 'S' for
// a shadow buffer. The loop has to consume every field, even of a case that fails, or the next
// record would be read from the wrong position.
TEST(PicaTextureOracleTest, EveryFormatAndSizeMatchesThePythonTranscription) {
    WEXOR_REQUIRE_ISOLATED("pica_texture_python_oracle");
    vuri_test::TempDir folder;
    const std::filesystem::path output = folder.Path() / "cases.bin";
    const std::string command = "'" + std::string(std::getenv("WEXOR_TEST_PYTHON")) + "' '" +
                                std::getenv("WEXOR_TEST_TEXTURE_ORACLE") + "' '" + output.string() + "' 112";
    const int status = std::system(command.c_str());
    // The exit code only has meaning when the process ended normally, so WIFEXITED is tested
    // first. Stopping here also keeps a failed script from being reported as a decoder mismatch.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream stream(output, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Reader reader(bytes);
    int textures = 0;
    int shadows = 0;
    while (!reader.AtEnd()) {
        const std::uint32_t kind = reader.Uint(1);
        if (kind == 'T') {
            const auto format = static_cast<std::uint8_t>(reader.Uint(1));
            const auto width = static_cast<std::uint16_t>(reader.Uint(2));
            const auto height = static_cast<std::uint16_t>(reader.Uint(2));
            // The inner call runs first: it takes the four-byte length, and the outer call then
            // takes that many bytes.
            const auto data = reader.Bytes(reader.Uint(4));
            const bool ok = reader.Uint(1) == 1;
            // What this holds depends on the flag before it: RGBA bytes for a texture that
            // decodes, or the text of the expected error for one that is refused.
            const auto expected = reader.Bytes(reader.Uint(4));
            SCOPED_TRACE("format " + std::to_string(format) + " " + std::to_string(width) + "x" +
                         std::to_string(height) + " with " + std::to_string(data.size()) + " bytes");
            std::vector<std::uint8_t> out;
            std::string error;
            EXPECT_EQ(Wexor::Renderer::DecodePicaTextureRgba8(format, width, height, data, out, &error), ok);
            if (ok) {
                // Comparing inside EXPECT_TRUE reports a mismatch without printing the pixel data;
                // the trace above names the case.
                EXPECT_TRUE(out == expected);
            } else {
                EXPECT_EQ(error, std::string(expected.begin(), expected.end()));
                EXPECT_TRUE(out.empty());
            }
            ++textures;
        } else {
            // An unknown kind has no known length, so the reader could not find the next record.
            // The assertion ends the test instead of carrying on.
            ASSERT_EQ(kind, std::uint32_t{'S'});
            const std::uint32_t width = reader.Uint(4);
            const std::uint32_t height = reader.Uint(4);
            const auto data = reader.Bytes(reader.Uint(4));
            // This count is in texels, not bytes: each one takes four bytes from the stream.
            std::vector<std::uint32_t> expected(reader.Uint(4));
            for (auto& texel : expected) {
                texel = reader.Uint(4);
            }
            std::vector<std::uint32_t> texels;
            std::string error;
            EXPECT_TRUE(Frelk::Wexor::DetilePicaShadow2d(data, width, height, texels, &error)) << error;
            EXPECT_TRUE(texels == expected) << width << "x" << height;
            ++shadows;
        }
    }
    // Without these totals an empty or shortened file would pass, since the loop would simply
    // compare fewer cases. The first total is 196.
    EXPECT_EQ(textures, 14 * 7 * 2);
    EXPECT_EQ(shadows, 8);
}

// Encodes a random RGB image with libetc1 and lays its blocks out as the PICA stores them.
std::vector<std::uint8_t> PicaEtc1FromLibetc1(const std::vector<std::uint8_t>& encoded, std::uint32_t width,
                                              std::uint32_t height, bool with_alpha) {
    // All sizes round up, so partial blocks and tiles count as whole ones. For 100x60 that gives
    // 25 by 15 blocks, and 13 tiles per row in 8 rows.
    const std::uint32_t blocks_x = (width + 3) / 4;
    const std::uint32_t blocks_y = (height + 3) / 4;
    const std::uint32_t tiles_per_row = (width + 7) / 8;
    const std::uint32_t block_bytes = with_alpha ? 16 : 8;
    // The 0xFF fill does two jobs: it supplies the alpha half of each block, and it fills the
    // block slots of edge tiles that the image does not reach.
    std::vector<std::uint8_t> pica(std::size_t{tiles_per_row} * ((height + 7) / 8) * 4 * block_bytes, 0xFF);
    for (std::uint32_t by = 0; by < blocks_y; ++by) {
        for (std::uint32_t bx = 0; bx < blocks_x; ++bx) {
            // An 8x8 tile holds four blocks, ordered left to right and then down. For a width of
            // 16, block (3, 1) falls in tile 1 as its fourth block, so it starts at byte 56
            // without alpha. With alpha the block starts at 112 and its colour half at 120.
            const std::uint32_t tile = (by / 2) * tiles_per_row + bx / 2;
            const std::size_t at = (std::size_t{tile} * 4 + (by % 2) * 2 + (bx % 2)) * block_bytes + (block_bytes - 8);
            const std::uint8_t* source = encoded.data() + (std::size_t{by} * blocks_x + bx) * 8;
            for (int i = 0; i < 8; ++i) {
                pica[at + i] = source[7 - i];
            }
        }
    }
    return pica;
}

// The reference is libetc1's own decoding of the blocks, not the source image, because ETC1 is
// lossy. The generator has a fixed seed and its sequence is set by the C++ standard, so the same
// images come up on each run.
TEST(PicaTextureOracleTest, Etc1MatchesAndroidsCodecOnRandomImages) {
    std::mt19937 random(112);
    for (const auto& [width, height] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 4}, {8, 8}, {12, 8}, {16, 8}, {64, 32}, {100, 60}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Smooth gradients with noise, so the encoder picks both modes, flips and every table.
        std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const std::uint32_t smooth = (x * (c + 3) + y * (5 - c) * 2) & 0xFF;
                    // The modulus grows with the position of the 4x4 block through 1, 41, 81, 121
                    // and 161. It is never zero, and at 1 the block stays a plain gradient.
                    const std::uint32_t noise = random() % (1U + (x / 4 + y / 4) % 5 * 40);
                    rgb[(std::size_t{y} * width + x) * 3 + c] = static_cast<std::uint8_t>((smooth + noise) & 0xFF);
                }
            }
        }
        std::vector<std::uint8_t> encoded(etc1_get_encoded_data_size(width, height));
        ASSERT_EQ(etc1_encode_image(rgb.data(), width, height, 3, width * 3, encoded.data()), 0);
        std::vector<std::uint8_t> reference(rgb.size());
        ASSERT_EQ(etc1_decode_image(encoded.data(), reference.data(), width, height, 3, width * 3), 0);
        for (const bool with_alpha : {false, true}) {
            const auto pica = PicaEtc1FromLibetc1(encoded, width, height, with_alpha);
            std::vector<std::uint8_t> out;
            std::string error;
            ASSERT_TRUE(Wexor::Renderer::DecodePicaTextureRgba8(with_alpha ? 13 : 12, static_cast<std::uint16_t>(width),
                                                                static_cast<std::uint16_t>(height), pica, out, &error))
                << error;
            // The decoder writes four bytes per pixel and libetc1 three, so the two indices
            // advance at different rates.
            for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
                ASSERT_EQ(out[i * 4 + 0], reference[i * 3 + 0]) << "pixel " << i;
                ASSERT_EQ(out[i * 4 + 1], reference[i * 3 + 1]) << "pixel " << i;
                ASSERT_EQ(out[i * 4 + 2], reference[i * 3 + 2]) << "pixel " << i;
                ASSERT_EQ(out[i * 4 + 3], 255) << "pixel " << i;  // alpha blocks of 0xFF bytes: nibble 15
            }
        }
    }
}

}  // namespace
