// The legacy combiner programs drawn full screen by the OpenGL rendering API on llvmpipe, read back through
// ReadFramebufferToCPU and compared with the CPU evaluation the Vulkan backend's draws are held to.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"
#include "tests/frelk/support/LegacyCombinerCases.h"

namespace wexor::test::opengl {
namespace {

using namespace wexor::test::combiner;

// Pixels of an RGBA5551 read-back more than one 5-bit step from the colour; alpha (one bit) when asked.
std::size_t PixelsOtherThan(const std::vector<std::uint16_t>& pixels, const CombinerColour& colour, bool with_alpha) {
    const auto five = [](double value) { return static_cast<int>(std::lround(value * 255.0)) >> 3; };
    std::size_t wrong = 0;
    for (const std::uint16_t pixel : pixels) {
        const int got[3] = {pixel >> 11, (pixel >> 6) & 31, (pixel >> 1) & 31};
        bool bad = false;
        for (int c = 0; c < 3; ++c) {
            bad = bad || std::abs(got[c] - five(colour[c])) > 1;
        }
        if (with_alpha) {
            bad = bad || ((pixel & 1) != 0) != (std::lround(colour[3] * 255.0) != 0);
        }
        wrong += bad ? 1 : 0;
    }
    return wrong;
}

class OpenGLBackendCombinerDraw_llvmpipe : public OpenGLBackendTest {};

TEST_F(OpenGLBackendCombinerDraw_llvmpipe, CombinerProgramsDrawWhatTheirFormulaComputes) {
    Backend().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Backend().SetUseAlpha(false);
    for (const CombinerDrawCase& c : CombinerDrawCases()) {
        SCOPED_TRACE(c.name);
        if (c.texel[3] == 0) {
            // An OpenGL texture without an image is incomplete and samples black; the backend leaves it so.
            continue;
        }
        SolidTexture(c.texel);
        CombinerColour texel;
        for (int k = 0; k < 4; ++k) {
            texel[k] = c.texel[k] / 255.0;
        }
        Backend().ClearFramebuffer(true, true);
        ASSERT_NE(Backend().CreateAndLoadNewShader(c.id0, c.id1), nullptr);
        // PICA-mode programs take their positions through the native transform; the others have none.
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Backend().SetWexorNativeTransform(kIdentity);
        FullScreen(c.vertexExtra);
        const std::vector<std::uint16_t> pixels = ReadBack(0, kWidth, kHeight);
        const CombinerColour want = c.expected(texel, c.vertexExtra);
        EXPECT_EQ(PixelsOtherThan(pixels, want, c.compareAlpha), 0u) << "first pixel " << pixels[0];
    }
}

}  // namespace
}  // namespace wexor::test::opengl
