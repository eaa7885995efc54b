#pragma once
// The legacy rendering API's tests on lavapipe: a backend initialised over the fixture's window with
// its own settings runtime, frames whose rendered image is read back before the present, and the
// comparison of a read-back picture with one colour.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {

using Colour = std::array<double, 4>;  // red, green, blue, alpha in 0..1

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bgra = false;
    std::vector<std::uint8_t> pixels;

    // Pixels whose channels differ from the colour by more than one step; alpha only when asked.
    std::size_t PixelsOtherThan(const Colour& colour, bool withAlpha) const {
        std::size_t wrong = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const std::array<int, 4> rgba = {pixels[i + (bgra ? 2 : 0)], pixels[i + 1], pixels[i + (bgra ? 0 : 2)],
                                             pixels[i + 3]};
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
                if (std::abs(rgba[c] - std::lround(colour[c] * 255.0)) > 1) {
                    ++wrong;
                    break;
                }
            }
        }
        return wrong;
    }
};

// Two triangles over the whole clip space at depth z; `extra` follows the position in every vertex.
inline std::vector<float> FullScreen(const std::vector<float>& extra, float z = 0.0f) {
    std::vector<float> floats;
    for (const auto& [x, y] :
         {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        floats.insert(floats.end(), {x, y, z, 1.0f});
        floats.insert(floats.end(), extra.begin(), extra.end());
    }
    return floats;
}

class LegacyBackendTest : public VulkanBackendTest {
protected:
    Frelk::GfxRenderingAPIVulkan& Backend() {
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{1000}; }, nullptr);
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Output.Width = 640;
        settings.Output.Height = 480;
        runtime_->Apply(settings, false);
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        Frelk::VulkanBackendProbe::SetSettingsRuntime(vulkan, runtime_.get());
        vulkan.Init();
        return vulkan;
    }

    // One frame: the draws, then the read-back of the rendered image, then the present.
    Picture Frame(Frelk::GfxRenderingAPIVulkan& vulkan, const std::function<void()>& draws) {
        vulkan.StartFrame();
        EXPECT_TRUE(vulkan.HasActiveFrame());
        draws();
        Picture picture;
        picture.pixels = vulkan.ReadSwapchainRgba8(&picture.width, &picture.height, &picture.bgra);
        vulkan.FinishRender();
        return picture;
    }

    // A texture of one texel in slot 0.
    static std::uint32_t SolidTexture(Frelk::GfxRenderingAPIVulkan& vulkan, std::array<std::uint8_t, 4> rgba) {
        const std::uint32_t id = vulkan.NewTexture();
        vulkan.SelectTexture(0, id);
        vulkan.UploadTexture(rgba.data(), 1, 1);
        return id;
    }

    static void Draw(Frelk::GfxRenderingAPIVulkan& vulkan, std::vector<float> floats) {
        vulkan.DrawTriangles(floats.data(), floats.size(), 2);
    }

    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        VulkanBackendTest::TearDown();
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
};

}  // namespace wexor::test::vulkan
