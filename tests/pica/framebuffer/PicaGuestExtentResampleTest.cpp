// The guest-extent resamplers: the worked examples of their sampling rules, argument refusals, and the RGBA8
// filter against a Python transcription of the rules over random extents (an isolated entry, which names
// the script).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using Frelk::RendererDuomar::ResamplePicaNearest;
using Frelk::RendererDuomar::ResamplePicaRgba8;
using testing::ElementsAre;
using testing::ElementsAreArray;

// RGBA8 pixels whose red channels are the given values; green, blue and alpha stay 0.
std::vector<std::uint8_t> Reds(const std::vector<std::uint8_t>& reds) {
    std::vector<std::uint8_t> pixels(reds.size() * 4);
    for (std::size_t i = 0; i < reds.size(); ++i) {
        pixels[i * 4] = reds[i];
    }
    return pixels;
}

// The inverse of Reds: it keeps every fourth byte, so a wrong value in green, blue or alpha does
// not show in tests that compare through it.
std::vector<std::uint8_t> RedsOf(const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> reds;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        reds.push_back(pixels[i]);
    }
    return reds;
}

// Runs the call and answers the message of the invalid_argument it throws. A call that returns
// normally gives a fixed text that matches neither expected message, so a missing refusal fails
// the comparison; an exception of another type is not caught here and leaves the test.
template <typename Call>
std::string InvalidArgument(Call call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no invalid_argument";
}

TEST(PicaGuestExtentResampleTest, BoxesAverageAndBilinearEntriesInterpolate) {
    // Halving the width averages pairs: (0 + 10) / 2 = 5 and (20 + 30) / 2 = 25.
    EXPECT_THAT(RedsOf(ResamplePicaRgba8(Reds({0, 10, 20, 30}), 4, 1, 2, 1)), ElementsAre(5, 25));
    // Doubling puts the target centres at source positions -0.25, 0.25, 0.75 and 1.25. The outer
    // two clamp to the end texels, the inner two mix 0 and 100 by a quarter and three quarters.
    EXPECT_THAT(RedsOf(ResamplePicaRgba8(Reds({0, 100}), 2, 1, 4, 1)), ElementsAre(0, 25, 75, 100));
    // 3x3 to 2x2: boxes [0,1) and [1,3) on each axis. The last texel is the mean of the rows' means 55.5
    // and 85.5, 70.5, rounded away from zero.
    const std::vector<std::uint8_t> grid = Reds({10, 20, 30, 40, 50, 61, 70, 80, 91});
    // The boxes hold {10}, {20, 30}, {40, 70} and {50, 61, 80, 91}. The last sums to 282, and
    // rounding 70.5 to even would give 70 instead of 71.
    EXPECT_THAT(RedsOf(ResamplePicaRgba8(grid, 3, 3, 2, 2)), ElementsAre(10, 25, 55, 71));
}

TEST(PicaGuestExtentResampleTest, EqualExtentsCopyAndBadArgumentsAreRefused) {
    std::vector<std::uint8_t> pixels(8 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The product wraps modulo 256, but 29 is odd, so all 32 bytes differ and a swapped texel
        // or channel would show.
        pixels[i] = static_cast<std::uint8_t>(i * 29);
    }
    EXPECT_EQ(ResamplePicaRgba8(pixels, 4, 2, 4, 2), pixels);
    const std::vector<float> depth = {0.25f, -0.0f, 1.0f, 0.5f};
    EXPECT_EQ(ResamplePicaNearest(depth, 2, 2, 2, 2), depth);

    const std::string image = "guest-extent resample: invalid image";
    const std::string extent = "guest-extent resample: invalid extent";
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaRgba8(pixels, 0, 2, 4, 2); }), image);
    // 4x3 needs 48 bytes and the buffer holds 32.
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaRgba8(pixels, 4, 3, 4, 2); }), image);
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaRgba8(pixels, 4, 2, 0, 2); }), extent);
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaRgba8(pixels, 4, 2, 4, 0); }), extent);
    // These extents need 2^31 * 2^31 * 4 = 2^64 bytes, which wraps to 0 in 64-bit arithmetic. A
    // test for "at least that many bytes" on the wrapped product would let the image through.
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaRgba8(pixels, 0x80000000u, 0x80000000u, 1, 1); }), image);
    // Too much data is refused as well: 2x1 needs two values and four are given.
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaNearest(depth, 2, 1, 4, 4); }), image);
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaNearest(depth, 2, 2, 4, 0); }), extent);
    const std::vector<std::uint8_t> stencil = {1, 2, 3, 4};
    EXPECT_EQ(InvalidArgument([&] { ResamplePicaNearest(stencil, 4, 0, 4, 4); }), image);
}

TEST(PicaGuestExtentResampleTest, NearestTakesTheSourceTexelUnderEachTargetCentre) {
    const std::vector<std::uint8_t> stencil = {1, 2, 3, 4};
    EXPECT_THAT(ResamplePicaNearest(stencil, 2, 2, 4, 4), ElementsAre(1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4));
    // Each value is its column divided by ten, so a result names the column it was taken from.
    const std::vector<float> row = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // 6 to 4: columns 6(2x+1)/8 = 0, 2, 3, 5; 6 to 1: the middle texel 3.
    EXPECT_THAT(ResamplePicaNearest(row, 6, 1, 4, 1), ElementsAre(0.0f, 0.2f, 0.3f, 0.5f));
    EXPECT_THAT(ResamplePicaNearest(row, 6, 1, 1, 1), ElementsAre(0.3f));
    // The same data as one column, to cover the vertical axis: rows 6(2y+1)/4 = 1 and 4, rounded
    // down.
    EXPECT_THAT(ResamplePicaNearest(row, 1, 6, 1, 2), ElementsAre(0.1f, 0.4f));
}

// Runs the Python transcription on one image and answers its bytes.
std::vector<std::uint8_t> Oracle(const std::filesystem::path& folder, const std::vector<std::uint8_t>& pixels,
                                 std::uint32_t width, std::uint32_t height, std::uint32_t targetWidth,
                                 std::uint32_t targetHeight) {
    const std::filesystem::path input = folder / "input.bin";
    const std::filesystem::path output = folder / "output.bin";
    {
        // The inner scope closes the stream, so the whole input is on disk before the script
        // starts.
        std::ofstream stream(input, std::ios::binary | std::ios::trunc);
        // The header is four 32-bit values, low byte first whatever the host's byte order: a width
        // of 17 is written as 17, 0, 0, 0.
        for (const std::uint32_t value : {width, height, targetWidth, targetHeight}) {
            const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                                   static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
            stream.write(bytes, 4);
        }
        stream.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    // Both environment variables must be set, as a string cannot be built from the null that
    // getenv answers otherwise. The quotes keep paths with spaces in one piece.
    const std::string command = "'" + std::string(std::getenv("WEXOR_TEST_PYTHON")) + "' '" +
                                std::getenv("WEXOR_TEST_RESAMPLE_ORACLE") + "' '" + input.string() + "' '" +
                                output.string() + "'";
    const int status = std::system(command.c_str());
    // The status is in wait form, so the exit code counts only after a normal exit. An ASSERT
    // cannot be used in a function that returns a value, so a failed run is recorded and reading
    // goes on.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream stream(output, std::ios::binary);
    // Stream buffer iterators take the raw bytes without skipping whitespace. A file that cannot
    // be opened gives an empty vector, which the caller's size check catches.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(PicaGuestExtentResampleOracleTest, RandomExtentsMatchThePythonTranscription) {
    WEXOR_REQUIRE_ISOLATED("pica_resample_python_oracle");
    vuri_test::TempDir folder;
    // The seed is fixed and the generator's sequence is set by the standard, so each run sees the
    // same extents and pixels.
    std::mt19937 random(115);
    for (int round = 0; round < 40; ++round) {
        const std::uint32_t width = 1 + random() % 17;
        const std::uint32_t height = 1 + random() % 13;
        // Every pairing of shrinking, keeping and growing axes comes up.
        const std::uint32_t targetWidth = 1 + random() % 23;
        // Every fifth round keeps the height, so an unchanged axis does not depend on chance.
        const std::uint32_t targetHeight = round % 5 == 0 ? height : 1 + random() % 19;
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        for (std::uint8_t& byte : pixels) {
            // Unlike the worked examples, this fills all four channels.
            byte = static_cast<std::uint8_t>(random());
        }
        const std::vector<std::uint8_t> expected =
            Oracle(folder.Path(), pixels, width, height, targetWidth, targetHeight);
        ASSERT_EQ(expected.size(), std::size_t{targetWidth} * targetHeight * 4);
        // The bytes must match exactly, with no tolerance, so both sides have to round alike.
        ASSERT_THAT(ResamplePicaRgba8(pixels, width, height, targetWidth, targetHeight), ElementsAreArray(expected))
            << width << "x" << height << " to " << targetWidth << "x" << targetHeight;
    }
}

}  // namespace
