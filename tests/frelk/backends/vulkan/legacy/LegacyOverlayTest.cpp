// The overlay's Dear ImGui renderer through the backend's glue on lavapipe: a frame with a filled
// rectangle and images of two legacy textures reads back the right pixels, and GUI handles are
// cleared when the overlay goes down.
#include <imgui.h>

#include <gtest/gtest.h>

#include "tests/frelk/backends/vulkan/legacy/LegacyBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;

// Runs Dear ImGui without a platform layer and draws its output through the backend into a frame
// that is read back. The fixture creates the ImGui context before any backend exists and destroys
// it after the backend is gone. In between, the test uploads two textures, starts the renderer,
// fetches GUI handles for them and puts those into a draw list. Pixels at chosen points then show
// which shape landed where.
class LegacyOverlayTest : public LegacyBackendTest {
protected:
    void SetUp() override {
        LegacyBackendTest::SetUp();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Nothing else supplies the display size and time step, and ImGui::NewFrame needs valid
        // values for both.
        io.DisplaySize = ImVec2(640.0f, 480.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;  // no settings file left behind
    }
    void TearDown() override {
        // The backend goes first, while the ImGui context its renderer may still use exists. The
        // base TearDown then finds vulkan_ already empty and releases the settings runtime.
        vulkan_.reset();
        ImGui::DestroyContext();
        LegacyBackendTest::TearDown();
    }
};

TEST_F(LegacyOverlayTest, AFrameDrawsItsRectangleAndTheImagesOfTwoTextures) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_overlay");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const std::uint32_t red = SolidTexture(vulkan, {255, 0, 0, 255});
    const std::uint32_t green = SolidTexture(vulkan, {0, 255, 0, 255});
    EXPECT_EQ(vulkan.GetTextureById(12345), nullptr);
    ASSERT_TRUE(vulkan.InitImGuiBackend());
    // Fetched once the renderer is up. A second request for the same texture must return the same
    // handle.
    void* redHandle = vulkan.GetTextureById(static_cast<int>(red));
    void* greenHandle = vulkan.GetTextureById(static_cast<int>(green));
    ASSERT_NE(redHandle, nullptr);
    ASSERT_NE(greenHandle, nullptr);
    EXPECT_EQ(vulkan.GetTextureById(static_cast<int>(red)), redHandle) << "made once";

    const Picture picture = Frame(vulkan, [&] {
        // The order matters: the backend's new frame, ImGui's new frame, the shapes, then Render,
        // which completes the data that GetDrawData returns. Handing it over inside the callback
        // puts it in the image before the read-back.
        vulkan.NewImGuiFrame();
        ImGui::NewFrame();
        // The foreground list draws straight to the display, with no ImGui window needed.
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->AddRectFilled(ImVec2(0, 0), ImVec2(100, 100), IM_COL32(0, 0, 255, 255));
        list->AddImage(redHandle, ImVec2(200, 0), ImVec2(300, 100));
        list->AddImage(greenHandle, ImVec2(400, 0), ImVec2(500, 100));
        ImGui::Render();
        vulkan.RenderImGuiDrawData(ImGui::GetDrawData());
    });
    ASSERT_EQ(picture.pixels.size(), std::size_t{640} * 480 * 4);
    // Reads one pixel as red, green, blue whatever the swapchain's order. For (250, 50) the offset
    // is (50 * 640 + 250) * 4 = 129,000 bytes.
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
        return std::array<int, 3>{p[picture.bgra ? 2 : 0], p[1], p[picture.bgra ? 0 : 2]};
    };
    // The first three points are the centres of the 100-pixel squares; (600, 400) lies outside
    // them all and keeps the black clear colour.
    EXPECT_EQ(at(50, 50), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(250, 50), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(450, 50), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(600, 400), (std::array<int, 3>{0, 0, 0}));

    vulkan.ShutdownImGuiBackend();
    EXPECT_FALSE(VulkanBackendProbe::ImGuiBackendUp(vulkan));
    // The textures outlive the renderer, but their handles must be cleared, as they belonged to
    // the renderer that was shut down.
    EXPECT_EQ(VulkanBackendProbe::Texture(vulkan, red)->guiHandle, VK_NULL_HANDLE);
    EXPECT_EQ(VulkanBackendProbe::Texture(vulkan, green)->guiHandle, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace wexor::test::vulkan
