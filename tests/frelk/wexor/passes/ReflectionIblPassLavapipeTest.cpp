// The reflection IBL pass on lavapipe (synchronisation validation on, every message fails): its refusals,
// baking by signature (both images once, the cube again for a new signature or after InvalidateProfile,
// nothing for a steady profile), the cube's mip 0 against the sky model looked up in each face's
// directions, its last mip written on all six faces, and the table against the CPU integral.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::ReflectionEnvironmentProfile;
using Frelk::Wexor::ReflectionIblPass;
using Vec3 = std::array<float, 3>;

// The signature is set by hand and does not follow from the colours, so a test can change one
// without the other. The colours are exact in half floats, and blue differs widely between sky
// (1.0) and ground (0.0625), which the check of the up and down faces relies on.
ReflectionEnvironmentProfile Profile(std::uint64_t signature, bool picaDerived = true) {
    ReflectionEnvironmentProfile profile;
    profile.sky = {0.25f, 0.5f, 1.0f};
    profile.horizon = {0.75f, 0.5f, 0.25f};
    profile.ground = {0.125f, 0.25f, 0.0625f};
    profile.signature = signature;
    profile.pica_derived = picaDerived;
    return profile;
}

// Divides by the length without a zero check; each direction passed in has one component of 1 or
// -1, so the length is at least one.
Vec3 Normalized(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The cube direction of layer `face` at face coordinates p (-1..1), in the shader's face order.
Vec3 FaceDirection(std::uint32_t face, float px, float py) {
    switch (face) {
        case 0:
            return Normalized({1.0f, -py, -px});
        case 1:
            return Normalized({-1.0f, -py, px});
        case 2:
            return Normalized({px, 1.0f, py});
        case 3:
            return Normalized({px, -1.0f, -py});
        case 4:
            return Normalized({px, -py, 1.0f});
        default:
            return Normalized({-px, -py, -1.0f});
    }
}

float SmoothStep(float x) {
    // Clamping first turns a negative input into 0, so Lookup can pass both the height and its
    // negative and at most one of them counts.
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The sky model depends on the height of the direction alone: horizon at 0, sky at 1, ground at
// -1. At height 0.5 the smooth step is 0.5, so blue is 0.25 + 0.75 x 0.5 = 0.625.
Vec3 Lookup(const ReflectionEnvironmentProfile& profile, const Vec3& d) {
    const float up = SmoothStep(d[1]);
    const float down = SmoothStep(-d[1]);
    Vec3 result{};
    for (int c = 0; c < 3; ++c) {
        const float upper = profile.horizon[c] + (profile.sky[c] - profile.horizon[c]) * up;
        result[c] = upper + (profile.ground[c] - upper) * down;
    }
    return result;
}

class PassLavapipeReflectionIbl : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // Restores the real format query even when a test stopped halfway through its overrides.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        if (nri != nullptr) {
            // Recorded work may refer to the cube and the table, so it is submitted and finished
            // before Shutdown releases them.
            Submit();
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // Submits what was recorded and reads all six layers of one cube mip (RGBA16F) as floats.
    std::vector<float> ReadCube(std::uint32_t mip) {
        const VkImage cube = pass.EnvironmentImage();
        const std::uint32_t extent = Frelk::Wexor::kReflectionEnvironmentExtent >> mip;
        // Only the mip being read moves to copy source; the others stay in shader read.
        EXPECT_TRUE(Barrier(cube, ResourceAccess::ShaderRead, ResourceAccess::CopySource, mip, 1));
        const std::vector<std::uint8_t> bytes =
            nri->ReadTexture(*NriInteropAccess::Texture(context, cube), mip, extent, extent, 6, 8);
        ReleaseUploads();
        // The read submitted the command buffer, so slot 0 is wrapped again before more barriers
        // can be recorded for it.
        EXPECT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        // Returns the mip to shader read, the state in which the pass left it and which the next
        // barrier on it will name as its starting point.
        EXPECT_TRUE(Barrier(cube, ResourceAccess::CopySource, ResourceAccess::ShaderRead, mip, 1));
        return Halves(bytes);
    }

    ReflectionIblPass pass;
};

TEST_F(PassLavapipeReflectionIbl, RefusesWithoutDeviceOrStorageAndBeforeInitialize) {
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
    EXPECT_TRUE(pass.EnvironmentOwnedByNri());
    EXPECT_TRUE(pass.BrdfOwnedByNri());
    // After Shutdown the same object must refuse to run, hold no images and still accept a new
    // Initialize further down.
    pass.Shutdown();
    EXPECT_FALSE(pass.Execute(0, Profile(1)));
    EXPECT_EQ(pass.UnavailableReason(), "reflection IBL pass is not initialized");
    EXPECT_EQ(pass.EnvironmentImage(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.BrdfOwnedByNri());
    // Each format is taken away alone: RG16F is needed for the table and RGBA16F for the cube, and
    // missing either one is enough to refuse.
    for (const auto query :
         {&WithoutStorageOf<VK_FORMAT_R16G16_SFLOAT>, &WithoutStorageOf<VK_FORMAT_R16G16B16A16_SFLOAT>}) {
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(query);
        EXPECT_FALSE(pass.Initialize(PhysicalDevice(), Device(), context));
        EXPECT_EQ(pass.UnavailableReason(), "reflection IBL storage formats are unavailable");
        EXPECT_FALSE(pass.Available());
        EXPECT_EQ(pass.BrdfImage(), VK_NULL_HANDLE);
    }
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    EXPECT_FALSE(pass.Execute(1, Profile(1)));  // slot 1 has no command buffer here
    EXPECT_EQ(pass.UnavailableReason(), "reflection IBL NRI command buffer is unavailable");
    // The failed call baked nothing: the next one bakes both images.
    ASSERT_TRUE(pass.Execute(0, Profile(1)));
    // Two images with two transitions each make 4. Had the failed call marked anything as baked,
    // the count would be lower.
    EXPECT_EQ(pass.LastBarrierExecution().plannedPrivateTransitions, 4u);
}

TEST_F(PassLavapipeReflectionIbl, BakesByProfileSignature) {
    struct Step {
        const char* what;
        ReflectionEnvironmentProfile profile;
        bool invalidateFirst;
        bool cubeBaked;
        std::uint32_t privateTransitions;  // two per baked image
    };
    // Same signature as the first step, but a slightly different red and the other pica_derived
    // value. It shows that the signature alone decides about baking, while the reported flag
    // follows the profile even when nothing is baked.
    ReflectionEnvironmentProfile moved = Profile(7, false);
    moved.sky[0] += 1.0f / 8192.0f;  // the accumulator keeps the signature of a move below 1/4096
    // The steps share one pass and depend on their order, since each starts from what the one
    // before it baked. The table does not depend on the profile, so after the first step only the
    // cube's two transitions can appear.
    const std::vector<Step> steps = {
        {"first use bakes both", Profile(7), false, true, 4},
        {"the same profile bakes nothing", Profile(7), false, false, 0},
        {"an unchanged signature bakes nothing", moved, false, false, 0},
        {"a new signature bakes the cube only", Profile(8), false, true, 2},
        {"an invalidated profile bakes the cube again", Profile(8), true, true, 2},
        {"and then nothing", Profile(8), false, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.invalidateFirst) {
            pass.InvalidateProfile();
            // Invalidating clears the flag at once, before the next Execute bakes anything.
            EXPECT_FALSE(pass.ProfileUpdatedLastExecute());
        }
        ASSERT_TRUE(pass.Execute(0, step.profile)) << pass.UnavailableReason();
        EXPECT_EQ(pass.ProfileUpdatedLastExecute(), step.cubeBaked);
        EXPECT_EQ(pass.PicaDerivedLastExecute(), step.profile.pica_derived);
        EXPECT_EQ(pass.LastBarrierExecution().plannedPrivateTransitions, step.privateTransitions);
        EXPECT_TRUE(pass.UnavailableReason().empty());
        Submit();
    }
}

TEST_F(PassLavapipeReflectionIbl, CubeHoldsTheSkyModelAndTheTableTheCpuIntegral) {
    const ReflectionEnvironmentProfile profile = Profile(3);
    ASSERT_TRUE(pass.Execute(0, profile)) << pass.UnavailableReason();
    const std::vector<float> mip0 = ReadCube(0);
    constexpr std::uint32_t kExtent = Frelk::Wexor::kReflectionEnvironmentExtent;
    ASSERT_EQ(mip0.size(), std::size_t{kExtent} * kExtent * 6 * 4);
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t y = 0; y < kExtent; ++y) {
            for (std::uint32_t x = 0; x < kExtent; ++x) {
                // Takes the texel's centre and maps it to -1..1: in a row of 32, texel 0 would
                // land at 0.5 / 32 x 2 - 1 = -0.96875. Using the corner instead would shift each
                // direction by half a texel.
                const float px = (x + 0.5f) / kExtent * 2.0f - 1.0f;
                const float py = (y + 0.5f) / kExtent * 2.0f - 1.0f;
                const Vec3 expected = Lookup(profile, FaceDirection(face, px, py));
                const float* texel = &mip0[((std::size_t{face} * kExtent + y) * kExtent + x) * 4];
                SCOPED_TRACE(testing::Message() << "face " << face << " texel " << x << ", " << y);
                for (int c = 0; c < 3; ++c) {
                    // Allows for half-float rounding plus differences between the shader's
                    // normalisation and smooth step and the CPU's.
                    EXPECT_NEAR(texel[c], expected[c], 2e-3f);
                }
                EXPECT_EQ(texel[3], 1.0f);
            }
        }
    }
    // The last mip is one texel a face, dispatched as one group on each of the six faces: every face holds
    // a blend of the three colours (the prefilter's weights sum to one) with alpha 1.
    const std::vector<float> mip5 = ReadCube(5);
    ASSERT_EQ(mip5.size(), std::size_t{6} * 4);
    for (std::uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(testing::Message() << "face " << face);
        // Weights that are not negative and sum to one cannot leave the range of the three
        // colours. The bounds are taken per channel because a different colour is lowest or
        // highest in each.
        for (int c = 0; c < 3; ++c) {
            const float low = std::min({profile.sky[c], profile.horizon[c], profile.ground[c]});
            const float high = std::max({profile.sky[c], profile.horizon[c], profile.ground[c]});
            EXPECT_GE(mip5[face * 4 + c], low - 1e-3f);
            EXPECT_LE(mip5[face * 4 + c], high + 1e-3f);
        }
        EXPECT_EQ(mip5[face * 4 + 3], 1.0f);
    }
    // Upward faces see more sky than downward ones.
    EXPECT_GT(mip5[2 * 4 + 2], mip5[3 * 4 + 2]);

    constexpr std::uint32_t kTable = Frelk::Wexor::kReflectionBrdfExtent;
    const std::vector<float> table = Halves(Read(pass.BrdfImage(), ResourceAccess::ShaderRead, kTable, kTable, 4));
    ASSERT_EQ(table.size(), std::size_t{kTable} * kTable * 2);
    // Strides of 9 and 7 take a sample of the table, enough to show that the pass bakes and
    // exposes the right image without integrating each texel on the CPU.
    for (std::uint32_t y = 0; y < kTable; y += 9) {
        for (std::uint32_t x = 0; x < kTable; x += 7) {
            // x holds the view cosine and y the roughness upside down, so the first row is the
            // roughest.
            const auto [scale, bias] =
                Frelk::Wexor::IntegrateReflectionBrdf((x + 0.5f) / kTable, 1.0f - (y + 0.5f) / kTable, 256);
            SCOPED_TRACE(testing::Message() << "table texel " << x << ", " << y);
            EXPECT_NEAR(table[(std::size_t{y} * kTable + x) * 2], scale, 1e-3f);
            EXPECT_NEAR(table[(std::size_t{y} * kTable + x) * 2 + 1], bias, 1e-3f);
        }
    }
}

}  // namespace
}  // namespace wexor::test
