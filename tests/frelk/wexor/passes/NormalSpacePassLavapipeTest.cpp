// The normal-space pass on lavapipe: the identity keeps unit normals and alpha, a quarter turn about z matches
// the CPU rotation, Execute counts its two private transitions into the caller's counters, and its thrown
// failures leave no output.
#include "frelk/wexor/passes/NormalSpacePass.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierExecution;
using Frelk::Wexor::NormalSpacePass;

// Width and height differ, so swapped axes would show up in the comparison; the image has 15
// texels.
constexpr std::uint32_t kWidth = 5;
constexpr std::uint32_t kHeight = 3;

// A zero vector would divide by zero and give NaN. The inputs here keep a length near one: the
// guide's directions are unit vectors with at most a 0.01 offset in z, and a rotation preserves
// length.
std::array<float, 3> Normalised(std::array<float, 3> n) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Texel i: a unit normal spread over the sphere, encoded n x 0.5 + 0.5, with alpha i / 16.
std::vector<float> Guide() {
    std::vector<float> texels;
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        // The angle a advances 0.7 radians a texel and b runs from -2.0 to 2.2, so the normals
        // take both signs on every axis. Texel 0 is about (-0.416, -0.909, 0.01), stored as
        // (0.292, 0.045, 0.505) with alpha 0.
        const float a = 0.7f * static_cast<float>(i), b = 0.3f * static_cast<float>(i) - 2.0f;
        const auto n = Normalised({std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b) + 0.01f});
        for (float c : n) {
            texels.push_back(c * 0.5f + 0.5f);
        }
        texels.push_back(static_cast<float>(i) / 16.0f);
    }
    return texels;
}

// Column-major, as GLSL reads the push block.
std::array<float, 16> QuarterTurnAboutZ() {
    // The first column is (0, 1, 0) and the second (-1, 0, 0), so x turns to y, y turns to -x and
    // z stays. Read row by row, the same numbers would turn the other way, which the comparison
    // would catch.
    return {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
std::array<float, 16> Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

class PassLavapipeNormalSpace : public PassLavapipeTest {
protected:
    // Runs one whole cycle in the order the pass needs: Initialize, then Configure with the input
    // and its extent, which makes the output, then Execute. The read is recorded after that, and
    // Submit finishes the command buffer so that the next call can start afresh. The same pass
    // object serves repeated calls.
    std::vector<float> Run(const std::array<float, 16>& matrix, EffectPassBarrierExecution& execution) {
        const auto input = Keep(Image(kWidth, kHeight, VK_FORMAT_R32G32B32A32_SFLOAT));
        const std::vector<float> guide = Guide();
        Fill(input.image, guide.data(), kWidth, kHeight, 16);
        pass->Initialize(context);
        pass->Configure(kWidth, kHeight, input.image, VK_FORMAT_R32G32B32A32_SFLOAT);
        EXPECT_NE(pass->OutputImage(), VK_NULL_HANDLE);
        pass->Execute(0, matrix, execution);
        std::vector<float> out = Halves(Read(pass->OutputImage(), ResourceAccess::ShaderRead, kWidth, kHeight, 8));
        Submit();
        return out;
    }

    void TearDown() override {
        // The GPU may still be using the pass's pipeline and output, so the device has to be idle
        // before they are destroyed.
        if (nri != nullptr) {
            vkDeviceWaitIdle(nri->VulkanDevice());
        }
        // The pass's destruction releases its pipeline, before the context and its device go.
        pass.reset();
        PassLavapipeTest::TearDown();
    }

    // Held by pointer so that TearDown can end its lifetime early; a plain member would outlive
    // the base TearDown.
    std::unique_ptr<NormalSpacePass> pass = std::make_unique<NormalSpacePass>();
};

TEST_F(PassLavapipeNormalSpace, RotatesEveryNormalAndKeepsAlpha) {
    const std::vector<float> guide = Guide();
    struct Case {
        const char* name;
        std::array<float, 16> matrix;
    };
    for (const Case& c : {Case{"identity", Identity()}, Case{"quarter turn about z", QuarterTurnAboutZ()}}) {
        SCOPED_TRACE(c.name);
        // Execute adds to the caller's counters, so each case starts with fresh ones to see
        // exactly the two transitions of its own run.
        EffectPassBarrierExecution execution;
        const std::vector<float> out = Run(c.matrix, execution);
        ASSERT_EQ(out.size(), guide.size());
        EXPECT_EQ(execution.plannedPrivateTransitions, 2u);
        EXPECT_EQ(execution.emittedPrivateTransitions, 2u);
        for (std::size_t i = 0; i < kWidth * kHeight; ++i) {
            const float* g = &guide[i * 4];
            // Undoes the n x 0.5 + 0.5 encoding before the matrix is applied; rotating the encoded
            // values would also rotate the 0.5 offset.
            const std::array<float, 3> n{g[0] * 2 - 1, g[1] * 2 - 1, g[2] * 2 - 1};
            const float* m = c.matrix.data();
            // The column-major product uses the upper 3 x 3 part only, since a normal has no
            // position and takes no translation.
            const auto expected =
                Normalised({m[0] * n[0] + m[4] * n[1] + m[8] * n[2], m[1] * n[0] + m[5] * n[1] + m[9] * n[2],
                            m[2] * n[0] + m[6] * n[1] + m[10] * n[2]});
            for (int k = 0; k < 3; ++k) {
                // RGBA16F: 2^-11 relative precision on values up to 1.
                EXPECT_NEAR(out[i * 4 + k], expected[k] * 0.5f + 0.5f, 1e-3f) << "texel " << i << " channel " << k;
            }
            EXPECT_NEAR(out[i * 4 + 3], g[3], 1e-3f) << "alpha of texel " << i;
        }
        // Dropping the output after each case means the next Configure has to create one again.
        pass->Invalidate();
        EXPECT_EQ(pass->OutputImage(), VK_NULL_HANDLE);
    }
}

TEST_F(PassLavapipeNormalSpace, FailuresThrowAndLeaveNoOutput) {
    EffectPassBarrierExecution execution;
    // Not configured: nothing to dispatch.
    EXPECT_THROW(
        {
            try {
                pass->Execute(0, Identity(), execution);
            } catch (const std::runtime_error& error) {
                // EXPECT_THROW checks the type alone, so the message is compared in an inner catch
                // and the exception is thrown on for the outer check.
                EXPECT_STREQ(error.what(), "normal-space dispatch not configured");
                throw;
            }
        },
        std::runtime_error);
    pass->Initialize(context);
    const auto input = Keep(Image(kWidth, kHeight, VK_FORMAT_R32G32B32A32_SFLOAT));
    pass->Configure(kWidth, kHeight, input.image, VK_FORMAT_R32G32B32A32_SFLOAT);
    ASSERT_NE(pass->OutputImage(), VK_NULL_HANDLE);
    // A null input releases the previous output before it throws.
    for (const auto& [width, image] : {std::pair{kWidth, VkImage{VK_NULL_HANDLE}}, std::pair{0u, input.image}}) {
        EXPECT_THROW(
            {
                try {
                    pass->Configure(width, kHeight, image, VK_FORMAT_R32G32B32A32_SFLOAT);
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "normal-space input is unavailable");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(pass->OutputImage(), VK_NULL_HANDLE);
        // A failed Configure also undoes the earlier configuration, so Execute throws again
        // instead of using the old input.
        EXPECT_THROW(pass->Execute(0, Identity(), execution), std::runtime_error);
    }
    // These counters went through every failed Execute, so zero shows that a call that throws
    // counts no transition.
    EXPECT_EQ(execution.plannedPrivateTransitions, 0u);
}

}  // namespace
}  // namespace wexor::test
