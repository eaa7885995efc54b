// Owned NRI draws on lavapipe with synchronisation validation and NRI's validation on, through the
// owned-draw fixture and its pipelines of the generated PICA shader pair: the triangle drawn through
// BindOwnedDraw inside a rendering begun through NRI reads
// back equal to the same draw on the plain Vulkan path; address mode 3 samples with repeat; constant-blend
// pipelines blend with the draw's constants; DrawBoundGeometry draws again with a second pipeline; owned
// uploads fall back to the wrapped buffers when a draw outgrows the arena its frame's first draw sized;
// draws binding sets written earlier in their serial sample what they name, across a replaced texture.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/NriPicaOwnedDrawFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::NriPicaOwnedDrawDesc;
using Fixture = NriPicaOwnedDrawFixture;

// The RGBA8 texel at (x, y) of a read-back target.
std::array<std::uint8_t, 4> Texel(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * Fixture::kSize + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Every texel of the read-back target that the triangle covers, and the count of the others (all zero).
struct Coverage {
    std::vector<std::array<std::uint8_t, 4>> covered;
    std::size_t empty = 0;
};
Coverage Cover(const std::vector<std::uint8_t>& pixels) {
    Coverage coverage;
    for (std::uint32_t y = 0; y < Fixture::kSize; ++y) {
        for (std::uint32_t x = 0; x < Fixture::kSize; ++x) {
            const std::array<std::uint8_t, 4> texel = Texel(pixels, x, y);
            if (texel == std::array<std::uint8_t, 4>{}) {
                ++coverage.empty;
            } else {
                coverage.covered.push_back(texel);
            }
        }
    }
    return coverage;
}

class NriPicaOwnedDrawsLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_nri_pica_owned_draws_lavapipe");
        fixture = std::make_unique<Fixture>(options);
        ASSERT_TRUE(fixture->Valid());
    }

    // One draw through the bridge inside a rendering begun through NRI; the target read back.
    std::vector<std::uint8_t> Owned(const NriPicaOwnedDrawDesc& draw) {
        EXPECT_TRUE(fixture->BeginRendering(true));
        EXPECT_TRUE(fixture->RenderingOwnedByNri());
        EXPECT_TRUE(fixture->Bridge().BindOwnedDraw(draw));
        return fixture->ReadColor();
    }
    std::vector<std::uint8_t> Plain(const NriPicaOwnedDrawDesc& draw) {
        EXPECT_TRUE(fixture->BeginRendering(false));
        EXPECT_FALSE(fixture->RenderingOwnedByNri());
        fixture->DrawWithVulkan(draw, draw.pipeline);
        return fixture->ReadColor();
    }

    NriPicaOwnedDrawFixtureOptions options;
    std::unique_ptr<Fixture> fixture;
};

TEST_F(NriPicaOwnedDrawsLavapipe, TheOwnedTriangleEqualsTheSameDrawOnTheVulkanPath) {
    fixture->WriteTriangle({0, 0}, {1, 0}, {1, 1, 1, 1});  // u runs 0..1 across the triangle's base
    const NriPicaOwnedDrawDesc draw = fixture->Draw();
    const std::vector<std::uint8_t> owned = Owned(draw);
    const std::vector<std::uint8_t> plain = Plain(draw);
    EXPECT_EQ(owned, plain);
    const Coverage coverage = Cover(owned);
    // The half below the diagonal, with its diagonal texels by the top-left rule.
    EXPECT_GE(coverage.covered.size(), 120u);
    EXPECT_LE(coverage.covered.size(), 136u);
    EXPECT_EQ(coverage.covered.size() + coverage.empty, Fixture::kSize * Fixture::kSize);
    std::set<std::array<std::uint8_t, 4>> colours(coverage.covered.begin(), coverage.covered.end());
    EXPECT_EQ(colours.size(), 4u) << "all four texels are sampled";
    for (const auto& colour : colours) {
        EXPECT_NE(std::find(Fixture::kTexels.begin(), Fixture::kTexels.end(), colour), Fixture::kTexels.end());
    }
}

TEST_F(NriPicaOwnedDrawsLavapipe, AddressModeThreeRepeatsAndClampToEdgeDoesNot) {
    // Every vertex at one coordinate, so the whole triangle reads one texel.
    const auto colourAt = [&](float u, std::uint32_t addressMode) {
        fixture->WriteTriangle({0, 0}, {0, 0}, {1, 1, 1, 1}, {u, 0.5f});
        NriPicaOwnedDrawDesc draw = fixture->Draw();
        for (auto& texture : draw.textures) {
            texture.sampler.addressModeU = addressMode;
        }
        const Coverage coverage = Cover(Owned(draw));
        EXPECT_FALSE(coverage.covered.empty());
        return coverage.covered.empty() ? std::array<std::uint8_t, 4>{} : coverage.covered.front();
    };
    const std::array<std::uint8_t, 4> inside = colourAt(0.25f, 3);
    EXPECT_EQ(colourAt(1.25f, 3), inside) << "coordinate 1.25 reads what 0.25 reads";
    EXPECT_EQ(colourAt(1.25f, 2), Fixture::kTexels[3]) << "clamped to the edge it reads the last texel";
    EXPECT_NE(inside, Fixture::kTexels[3]);
}

TEST_F(NriPicaOwnedDrawsLavapipe, ConstantBlendPipelinesBlendWithTheDrawsConstants) {
    fixture->WriteTriangle({0, 0}, {0, 0}, {1, 1, 1, 1}, {0.875f, 0.5f});  // the white texel
    NriPicaOwnedDrawDesc draw = fixture->Draw();
    draw.blendConstants = {0.5f, 0.25f, 1.0f, 1.0f};
    draw.pipeline = Fixture::kConstantBlendPipeline;
    const std::vector<std::uint8_t> owned = Owned(draw);
    EXPECT_EQ(owned, Plain(draw));
    const Coverage blended = Cover(owned);
    ASSERT_FALSE(blended.covered.empty());
    EXPECT_NEAR(blended.covered.front()[0], 128, 1);
    EXPECT_NEAR(blended.covered.front()[1], 64, 1);
    EXPECT_EQ(blended.covered.front()[2], 255);

    draw.pipeline = Fixture::kPlainPipeline;
    const Coverage plain = Cover(Owned(draw));
    ASSERT_FALSE(plain.covered.empty());
    EXPECT_EQ(plain.covered.front(), Fixture::kTexels[3]) << "the plain pipeline ignores the constants";
}

TEST_F(NriPicaOwnedDrawsLavapipe, DrawBoundGeometryDrawsAgainWithASecondPipeline) {
    fixture->WriteTriangle({0, 0}, {0, 0}, {0.25f, 0.25f, 0.25f, 0.5f}, {0.875f, 0.5f});
    NriPicaOwnedDrawDesc draw = fixture->Draw();
    ASSERT_TRUE(fixture->BeginRendering(true));
    ASSERT_TRUE(fixture->Bridge().BindOwnedDraw(draw));
    draw.pipeline = Fixture::kAdditivePipeline;
    ASSERT_TRUE(fixture->Bridge().DrawBoundGeometry(draw));
    const Coverage coverage = Cover(fixture->ReadColor());
    ASSERT_FALSE(coverage.covered.empty());
    EXPECT_NEAR(coverage.covered.front()[0], 128, 1) << "the additive second draw doubled the first";
    EXPECT_NEAR(coverage.covered.front()[3], 128, 1) << "its alpha replaced the first's";
}

// 513 draws of one frame take a set from a second pool block, and the next frame's serial recycles them.
TEST_F(NriPicaOwnedDrawsLavapipe, AFrameBeyondOnePoolBlockAndTheNextSerialStillDraw) {
    fixture->WriteTriangle({0, 0}, {1, 0}, {1, 1, 1, 1});
    NriPicaOwnedDrawDesc draw = fixture->Draw(1);
    // An explicit structured range takes a new view in every draw, so no draw finds an earlier draw's set.
    draw.structuredRange = {0, 16};
    ASSERT_TRUE(fixture->BeginRendering(true));
    for (int i = 0; i < 513; ++i) {
        ASSERT_TRUE(fixture->Bridge().BindOwnedDraw(draw)) << "draw " << i + 1;
    }
    NriPicaOwnedDrawDesc pastTheEnd = draw;
    pastTheEnd.indexed = true;
    pastTheEnd.indexOffset = Fixture::kVertexBytes - 4;  // three indices need six bytes
    EXPECT_FALSE(fixture->Bridge().BindOwnedDraw(pastTheEnd)) << "indices past the vertex buffer";
    const std::vector<std::uint8_t> many = fixture->ReadColor();
    EXPECT_EQ(many, Owned(fixture->Draw(2)));
}

// One frame serial across several submissions, whose draws bind sets written earlier in it wherever their
// descriptors are the same: every draw samples the texture and sampler it names, also after a texture
// was destroyed and another made (perhaps at the same handle and view addresses), and with a uniform range
// moved; the next serial draws as the first did. Each draw reads one texel, so its colour names the view.
TEST_F(NriPicaOwnedDrawsLavapipe, DrawsBindingSetsWrittenEarlierInTheSerialSampleWhatTheyName) {
    using Texel = std::array<std::uint8_t, 4>;
    const Texel magenta{255, 0, 255, 255};
    const Texel cyan{0, 255, 255, 255};
    const auto colourOf = [&](const NriPicaOwnedDrawDesc& draw) {
        const Coverage coverage = Cover(Owned(draw));
        EXPECT_GE(coverage.covered.size(), 120u);
        std::set<Texel> colours(coverage.covered.begin(), coverage.covered.end());
        EXPECT_EQ(colours.size(), 1u);
        return colours.empty() ? Texel{} : *colours.begin();
    };
    const auto on = [&](NriPicaOwnedDrawDesc draw, VkImage image) {
        draw.textures[0].image = image;
        return draw;
    };
    fixture->WriteTriangle({0, 0}, {0, 0}, {1, 1, 1, 1}, {0.125f, 0.5f});  // texel 0
    const NriPicaOwnedDrawDesc base = fixture->Draw(7);
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]);
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]) << "the first draw's set, bound again";
    const Frelk::Wexor::NriOwnedTexture2D first = fixture->MakeTexture({magenta, magenta, magenta, magenta});
    ASSERT_NE(first.image, VK_NULL_HANDLE);
    EXPECT_EQ(colourOf(on(base, first.image)), magenta);
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]);
    EXPECT_EQ(colourOf(on(base, first.image)), magenta);
    fixture->Context().DestroyOwnedTexture(first.image);
    // Textures replaced one after another, each drawn and destroyed, so that the driver and the allocator
    // get the chance to hand out a destroyed image's handle and view addresses again.
    for (std::uint8_t shade = 1; shade <= 8; ++shade) {
        const Texel texel{static_cast<std::uint8_t>(shade * 31), 0, 255, 255};
        const Frelk::Wexor::NriOwnedTexture2D replaced = fixture->MakeTexture({texel, texel, texel, texel});
        ASSERT_NE(replaced.image, VK_NULL_HANDLE);
        EXPECT_EQ(colourOf(on(base, replaced.image)), texel) << "texture " << int{shade};
        fixture->Context().DestroyOwnedTexture(replaced.image);
    }
    const Frelk::Wexor::NriOwnedTexture2D second = fixture->MakeTexture({cyan, cyan, cyan, cyan});
    ASSERT_NE(second.image, VK_NULL_HANDLE);
    EXPECT_EQ(colourOf(on(base, second.image)), cyan);
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]);

    // Coordinate 1.125 reads texel 0 when repeating and the last texel when clamped to the edge.
    fixture->WriteTriangle({0, 0}, {0, 0}, {1, 1, 1, 1}, {1.125f, 0.5f});
    NriPicaOwnedDrawDesc clamped = base;
    clamped.textures[0].sampler.addressModeU = 2;
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]);
    EXPECT_EQ(colourOf(clamped), Fixture::kTexels[3]);
    EXPECT_EQ(colourOf(base), Fixture::kTexels[0]);
    NriPicaOwnedDrawDesc moved = base;
    moved.uniformRanges[6] = {8192, 64};  // zeros, as the range before
    EXPECT_EQ(colourOf(moved), Fixture::kTexels[0]);
    EXPECT_EQ(colourOf(clamped), Fixture::kTexels[3]);

    NriPicaOwnedDrawDesc next = clamped;
    next.frameSerial = 8;
    EXPECT_EQ(colourOf(next), Fixture::kTexels[3]);
    EXPECT_EQ(colourOf(on(next, second.image)), cyan);
    fixture->Context().DestroyOwnedTexture(second.image);
    EXPECT_EQ(fixture->NriMessages(), 0u);
}

class NriPicaOwnedUploadsLavapipe : public NriPicaOwnedDrawsLavapipe {
protected:
    void SetUp() override {
        options.ownedUploads = true;
        NriPicaOwnedDrawsLavapipe::SetUp();
    }
};

TEST_F(NriPicaOwnedUploadsLavapipe, TheFirstDrawSizesTheArenaAndALargerDrawUsesTheWrappedBuffers) {
    fixture->WriteTriangle({0, 0}, {1, 0}, {1, 1, 1, 1});
    NriPicaOwnedDrawDesc small = fixture->Draw();
    small.uniformBufferSize = 8192;  // past the end of the draw's ranges, short of the buffer's
    small.vertexBufferSize = 512;
    const std::vector<std::uint8_t> throughArena = Owned(small);
    EXPECT_TRUE(fixture->Bridge().LastDrawUploadsOwnedByNri());
    EXPECT_EQ(fixture->Bridge().LastDrawUploadedBytes(), 1616u + 6112u + 5u * 64 + 3u * Fixture::kVertexStride);
    EXPECT_EQ(throughArena, Plain(small)) << "the arena's copy draws the same picture";

    // The next frame: its first draw sizes the arena again, and a larger second draw does not fit it.
    NriPicaOwnedDrawDesc first = fixture->Draw(2);
    first.uniformBufferSize = 8192;
    first.vertexBufferSize = 512;
    const NriPicaOwnedDrawDesc larger = fixture->Draw(2);
    ASSERT_TRUE(fixture->BeginRendering(true));
    ASSERT_TRUE(fixture->Bridge().BindOwnedDraw(first));
    EXPECT_TRUE(fixture->Bridge().LastDrawUploadsOwnedByNri());
    ASSERT_TRUE(fixture->Bridge().BindOwnedDraw(larger));
    EXPECT_FALSE(fixture->Bridge().LastDrawUploadsOwnedByNri()) << "the larger draw uses the wrapped buffers";
    EXPECT_EQ(fixture->Bridge().LastDrawUploadedBytes(), 0u);
    EXPECT_EQ(fixture->ReadColor(), throughArena);
}

}  // namespace
}  // namespace wexor::test::vulkan
