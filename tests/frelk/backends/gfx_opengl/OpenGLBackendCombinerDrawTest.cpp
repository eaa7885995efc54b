// The legacy combiner programs drawn full screen by the OpenGL rendering API on llvmpipe, read back through
// ReadFramebufferToCPU and compared with the CPU evaluation the Vulkan backend's draws are held to; and the
// same draws against the Vulkan backend's on lavapipe, drawn by its own test binary in a child process.
#include <GL/glew.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"
#include "tests/frelk/support/CombinerPictureFile.h"
#include "tests/frelk/support/LegacyCombinerCases.h"
#include "tests/support/ScopedEnvironment.h"

extern char** environ;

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
        CombinerColour texel = {1.0, 1.0, 1.0, 1.0};
        if (c.texel[3] != 0) {
            SolidTexture(c.texel);
            for (int k = 0; k < 4; ++k) {
                texel[k] = c.texel[k] / 255.0;
            }
        } else {
            Backend().SelectTexture(0, Backend().NewTexture());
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

#if defined(WEXOR_FRELK_VULKAN_TESTS_PATH) && defined(WEXOR_LAVAPIPE_ICD_PATH)
// The Vulkan backend's combiner draw test, run as its isolated entry is, writing its pictures into `folder`;
// its exit status, or -1 when it could not start or ended by a signal.
int DrawOnLavapipe(const std::filesystem::path& folder) {
    ScopedEnvironment environment;
    environment.Set("WEXOR_ISOLATED", "frelk_vulkan_legacy");
    environment.Set("VK_ICD_FILENAMES", WEXOR_LAVAPIPE_ICD_PATH);
    environment.Set("MESA_SHADER_CACHE_DIR", WEXOR_LAVAPIPE_SHADER_CACHE_PATH);
    environment.Set("ASAN_OPTIONS", "detect_leaks=0");  // lavapipe keeps what it compiled per pipeline
    environment.Set(kCombinerPictureFolderVariable, folder.string());
    std::string program = WEXOR_FRELK_VULKAN_TESTS_PATH;
    std::string filter = "--gtest_filter=LegacyDrawTest.CombinerProgramsDrawWhatTheirFormulaComputes";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The default framebuffer's RGBA8 pixels, rows from the top.
CombinerPicture ReadWindow(unsigned int width, unsigned int height) {
    CombinerPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::vector<std::uint8_t> rows(picture.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (unsigned int y = 0; y < height; ++y) {
        std::copy_n(rows.data() + (height - 1 - y) * stride, stride, picture.rgba.data() + y * stride);
    }
    return picture;
}

TEST_F(OpenGLBackendCombinerDraw_llvmpipe, CombinerProgramsDrawAsOnLavapipeWithinOneStepPerChannel) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wexor-combiner-pictures-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(DrawOnLavapipe(folder), 0) << "the lavapipe draws of " << WEXOR_FRELK_VULKAN_TESTS_PATH;

    Backend().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Backend().SetUseAlpha(false);
    const std::vector<CombinerDrawCase> cases = CombinerDrawCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const CombinerDrawCase& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::optional<CombinerPicture> lavapipe = ReadCombinerPicture(folder, index);
        ASSERT_TRUE(lavapipe.has_value()) << CombinerPicturePath(folder, index);
        ASSERT_GT(lavapipe->width, 0u);
        ASSERT_GT(lavapipe->height, 0u);
        if (c.texel[3] != 0) {
            SolidTexture(c.texel);
        } else {
            Backend().SelectTexture(0, Backend().NewTexture());
        }
        Backend().ClearFramebuffer(true, true);
        ASSERT_NE(Backend().CreateAndLoadNewShader(c.id0, c.id1), nullptr);
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Backend().SetWexorNativeTransform(kIdentity);
        FullScreen(c.vertexExtra);
        const CombinerPicture llvmpipe = ReadWindow(kWidth, kHeight);
        // The pictures differ in size: each of ours is held to the lavapipe pixel at the same place. Alpha
        // is compared where the case's formula defines it.
        std::size_t different = 0;
        for (std::uint32_t y = 0; y < llvmpipe.height; ++y) {
            for (std::uint32_t x = 0; x < llvmpipe.width; ++x) {
                const std::uint8_t* ours = llvmpipe.At(x, y);
                const std::uint8_t* theirs = lavapipe->At((2 * x + 1) * lavapipe->width / (2 * llvmpipe.width),
                                                          (2 * y + 1) * lavapipe->height / (2 * llvmpipe.height));
                for (int k = 0; k < (c.compareAlpha ? 4 : 3); ++k) {
                    if (std::abs(int{ours[k]} - int{theirs[k]}) > 1) {
                        ++different;
                        break;
                    }
                }
            }
        }
        const std::uint8_t* first = llvmpipe.At(0, 0);
        const std::uint8_t* other = lavapipe->At(0, 0);
        EXPECT_EQ(different, 0u) << "llvmpipe " << int{first[0]} << "," << int{first[1]} << "," << int{first[2]} << ","
                                 << int{first[3]} << " lavapipe " << int{other[0]} << "," << int{other[1]} << ","
                                 << int{other[2]} << "," << int{other[3]};
    }
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace wexor::test::opengl
