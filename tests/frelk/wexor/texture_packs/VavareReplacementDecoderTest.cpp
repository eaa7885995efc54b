// Replacement decoding over real PNG files (written by tests/fixtures/texture_packs/make-png-fixtures.py):
// the failures in the order the decoder meets them, the memory admission at its exact edges with an
// injected budget, the conversion of grey and palette images to RGBA8, and the row order and content
// hash with the pack's flip option off.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "frelk/wexor/texture_packs/VavareReplacementDecoder.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kInterfaceHash = 0x1F;

std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(WEXOR_TEXTURE_PACK_FIXTURE_DIR) / "images" / name;
}

struct Limits {
    SolvaneFrontend::TextureBudgetState state;
    VavareDecodeLimits limits;
    Limits(std::uint64_t decodedBudget, std::uint64_t available) {
        state.decodedBudget = decodedBudget;
        state.gpuBudget = decodedBudget;
        state.available = available;
        limits.budget = &state;
        limits.isInterface = [](std::uint64_t hash) { return hash == kInterfaceHash; };
    }
};

// The message of the failure, or "" when the image decodes.
std::string Failure(const std::filesystem::path& path, std::uint64_t hash, const VavareDecodeLimits& limits) {
    try {
        const auto image = DecodeReplacement({path, true}, hash, 1, limits);
        EXPECT_EQ(image->pixels->size(), std::size_t{image->width} * image->height * 4);
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(VavareReplacementDecoderTest, FailuresNameTheirCause) {
    vuri_test::TempDir dir;
    const std::filesystem::path empty = dir.Path() / "empty.png";
    std::ofstream(empty).close();
    const std::filesystem::path text = dir.Path() / "text.png";
    std::ofstream(text) << "this is not an image";
    const std::filesystem::path missing = dir.Path() / "missing.png";
    const Limits plenty(512 * kMiB, kUnknown);

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {missing, "unable to open custom texture " + missing.string()},
        {empty, "custom texture has an invalid file size"},
        {text, "Invalid custom texture dimensions"},
        {Fixture("zero-by-16.png"), "Invalid custom texture dimensions"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Failure(c.path, 2, plenty.limits), c.message) << c.path;
    }
    // A file cut in its image data probes fine and fails in the full decode with the decoder's reason.
    const std::string cut = Failure(Fixture("truncated.png"), 2, plenty.limits);
    const std::string prefix = "unable to decode custom texture " + Fixture("truncated.png").string() + ": ";
    ASSERT_EQ(cut.rfind(prefix, 0), 0u) << cut;
    EXPECT_GT(cut.size(), prefix.size()) << "the decoder's reason is missing";
}

TEST(VavareReplacementDecoderTest, MemoryAdmissionAtItsEdges) {
    const std::string refused = "Custom texture exceeds available memory; using original texture";
    const std::filesystem::path exact = Fixture("grey-4096x4096.png");  // 64 MiB of RGBA8
    const std::filesystem::path over = Fixture("grey-4096x4097.png");   // 16 KiB more
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::uint64_t hash;
        std::uint64_t decodedBudget;
        std::uint64_t available;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"need equals the allowance", exact, 2, 128 * kMiB, kUnknown, true},
        {"one row over the allowance", over, 2, 128 * kMiB, kUnknown, false},
        {"interface textures may use the reserve", over, kInterfaceHash, 128 * kMiB, kUnknown, true},
        {"twice the need leaves 128 MiB free", exact, 2, 128 * kMiB, 256 * kMiB, true},
        {"twice the need would eat into the free 128 MiB", exact, 2, 128 * kMiB, 256 * kMiB - 1, false},
        {"less than 128 MiB available", Fixture("grey-2x2.png"), 2, 128 * kMiB, 128 * kMiB - 1, false},
    };
    for (const Case& c : cases) {
        const Limits limits(c.decodedBudget, c.available);
        EXPECT_EQ(Failure(c.path, c.hash, limits.limits), c.decodes ? "" : refused) << c.what;
    }
}

TEST(VavareReplacementDecoderTest, FileLargerThanTheDecodedBudgetIsNotRead) {
    // A budget of 70 bytes refuses the 71-byte grey image by its size, before any probe.
    const Limits tiny(70, kUnknown);
    EXPECT_EQ(Failure(Fixture("grey-2x2.png"), 2, tiny.limits), "custom texture has an invalid file size");
}

TEST(VavareReplacementDecoderTest, ImagesBecomeRgba8InFileOrderOrFlipped) {
    const Limits plenty(512 * kMiB, kUnknown);
    struct Case {
        const char* name;
        bool flip;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::uint8_t> pixels;
    };
    const std::vector<std::uint8_t> rgbaRows = {
        0,  100, 200, 255, 1,  101, 199, 215,  // row 0
        10, 101, 200, 215, 11, 102, 199, 175,  // row 1
        20, 102, 200, 175, 21, 103, 199, 135,  // row 2
    };
    const std::vector<std::uint8_t> flippedRows = {
        20, 102, 200, 175, 21, 103, 199, 135,  // row 2
        10, 101, 200, 215, 11, 102, 199, 175,  // row 1
        0,  100, 200, 255, 1,  101, 199, 215,  // row 0
    };
    const std::vector<Case> cases = {
        {"rgba-2x3.png", true, 2, 3, rgbaRows},
        {"rgba-2x3.png", false, 2, 3, flippedRows},
        {"grey-2x2.png", true, 2, 2, {0, 0, 0, 255, 128, 128, 128, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
        {"palette-2x1.png", true, 2, 1, {40, 50, 60, 255, 1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flip ? "" : " flipped"));
        const auto image = DecodeReplacement({Fixture(c.name), c.flip}, 0xABC, 7, plenty.limits);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(*image->pixels, c.pixels);
        // The content hash covers the bytes as served, after any flip.
        EXPECT_EQ(image->contentHash, VavareCityHash64(c.pixels));
        EXPECT_EQ(image->hash, 0xABCu);
        EXPECT_EQ(image->generation, 7u);
        EXPECT_EQ(image->source, Fixture(c.name));
    }
}

}  // namespace
