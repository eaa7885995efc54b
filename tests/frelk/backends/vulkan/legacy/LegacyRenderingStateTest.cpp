// The legacy rendering API's state without a device: the blend state the alpha switch sets, the eight
// texture slots and their records, and the native transform, which a null matrix leaves alone.
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"

namespace {

using Frelk::LegacyRenderingApi;
namespace Duomar = Frelk::RendererDuomar;

// Calls the setters of a LegacyRenderingApi and then reads its fields directly, so no device or
// draw is involved. Each test gets a fresh fixture, and with it an API object whose texture ids,
// slots and transform start from their initial values. Arguments that must be refused come after
// accepted ones, which lets the tests see that a refusal keeps the earlier state.
class LegacyRenderingStateTest : public ::testing::Test {
protected:
    // Declared before legacy_, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    Frelk::NativePicaShaderResolution shaders_;
    LegacyRenderingApi legacy_{shaders_};
};

TEST_F(LegacyRenderingStateTest, TheAlphaSwitchBlendsBySourceAlphaOrReplaces) {
    struct Case {
        bool useAlpha;
        std::uint8_t enabled;
        std::uint8_t source;
        std::uint8_t dest;
    };
    const Case cases[] = {
        {true, 1, Duomar::kNativeBlendFactorSourceAlpha, Duomar::kNativeBlendFactorOneMinusSourceAlpha},
        {false, 0, Duomar::kNativeBlendFactorOne, Duomar::kNativeBlendFactorZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useAlpha);
        Duomar::NativeBlendState other;
        // Presetting the four factors makes the setter prove that it writes each one; a factor it
        // skipped would still hold 3.
        other.source_rgb = other.dest_rgb = other.source_alpha = other.dest_alpha = 3;
        legacy_.legacyState_.blend = other;
        legacy_.SetUseAlpha(c.useAlpha);
        const Duomar::NativeBlendState& blend = legacy_.legacyState_.blend;
        EXPECT_EQ(blend.enabled, c.enabled);
        EXPECT_EQ(blend.source_rgb, c.source);
        EXPECT_EQ(blend.source_alpha, c.source);
        EXPECT_EQ(blend.dest_rgb, c.dest);
        EXPECT_EQ(blend.dest_alpha, c.dest);
    }
}

TEST_F(LegacyRenderingStateTest, OnlyTheEightSlotsTakeATextureAndASlotFindsOnlyAKnownRecord) {
    const unsigned int first = legacy_.NewTexture();
    const unsigned int second = legacy_.NewTexture();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);

    legacy_.SelectTexture(7, second);
    EXPECT_EQ(legacy_.currentTextureSlot_, 7);
    EXPECT_EQ(legacy_.SlotTexture(7), &legacy_.textures_.at(second));
    // These are the nearest values on either side of the valid range 0 to 7. A refused selection
    // must keep slot 7 current and must not store its texture there.
    for (const int outside : {-1, 8}) {
        legacy_.SelectTexture(outside, first);
        EXPECT_EQ(legacy_.currentTextureSlot_, 7) << outside;
        EXPECT_EQ(legacy_.SlotTexture(outside), nullptr) << outside;
    }
    EXPECT_EQ(legacy_.boundTextures_[7], second);

    // Slot 0 is valid, so the selection itself is not what fails; the lookup finds no record for
    // 99, as NewTexture handed out just 1 and 2.
    legacy_.SelectTexture(0, 99);
    EXPECT_EQ(legacy_.SlotTexture(0), nullptr) << "an id no texture has";
}

TEST_F(LegacyRenderingStateTest, TheNativeTransformIsCopiedWholeAndANullMatrixIsRefused) {
    std::array<float, 16> matrix{};
    for (std::size_t k = 0; k < matrix.size(); ++k) {
        // Gives 0.5, 1.5 and so on up to 15.5, all distinct and exact in a float, so a swapped or
        // dropped element breaks the equality.
        matrix[k] = static_cast<float>(k) + 0.5f;
    }
    EXPECT_TRUE(legacy_.SetWexorNativeTransform(matrix.data()));
    EXPECT_EQ(legacy_.nativeTransform_, matrix);
    EXPECT_FALSE(legacy_.SetWexorNativeTransform(nullptr));
    EXPECT_EQ(legacy_.nativeTransform_, matrix);
}

}  // namespace
