// The UI renderer through its rendering-API backend on the Vulkan backend, on lavapipe with the validation
// layer on (any message fails the case): solid, textured, rotated and saturated primitives drawn on the
// Fill canvas over a 640 × 480 output and read back from the swapchain image. The pixels show the y
// orientation, the texel order of upright and rotated textures, clamp-to-edge past the texture border,
// and the saturated program's clamp where the ordinary one wraps. The three combiner programs' GLSL is
// compiled with shaderc and checked by spirv-val as well.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "tests/frelk/backends/vulkan/legacy/LegacyBackendFixture.h"
#include "tests/game/ui/support/RecordingUiRenderBackend.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test::vulkan {
namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};

ui::UiTexturePixels Texels(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& colours) {
    ui::UiTexturePixels pixels;
    pixels.width = width;
    pixels.height = height;
    for (const Rgb& c : colours) {
        pixels.rgba.insert(pixels.rgba.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                               static_cast<std::uint8_t>(c[2]), 255});
    }
    return pixels;
}

ui::UiPrimitive Primitive(float x, float y, float w, float h, std::string texture = {}) {
    ui::UiPrimitive p;
    p.destination = {x, y, w, h};
    p.uv = {0.0f, 0.0f, 1.0f, 1.0f};
    p.texture.key = std::move(texture);
    return p;
}

class OrbinUiLavapipeTest : public LegacyBackendTest {};

TEST(OrbinUiShaderSourceTest, TheThreeUiProgramsCompileToValidSpirv) {
    const std::uint64_t saturated = ui::OrbinUiShaderId1() | ui::kOrbinUiSaturatedShaderBits;
    struct Case {
        const char* name;
        std::uint64_t id0, id1;
    };
    for (const Case& c : {Case{"solid", ui::OrbinUiSolidShaderId0(), ui::OrbinUiShaderId1()},
                          Case{"textured", ui::OrbinUiTexturedShaderId0(), ui::OrbinUiShaderId1()},
                          Case{"saturated", ui::OrbinUiTexturedShaderId0(), saturated}}) {
        SCOPED_TRACE(c.name);
        const Frelk::VulkanShaderProgram program = Frelk::BuildShaderProgram(c.id0, c.id1);
        EXPECT_EQ(program.vertexStride, c.id0 == ui::OrbinUiSolidShaderId0() ? 32u : 40u) << "8 or 10 floats";
        EXPECT_TRUE(CompilesToValidSpirv(Frelk::BuildVertexShaderSource(program), ShaderStage::Vertex, c.name));
        for (const bool srgb : {false, true}) {
            EXPECT_TRUE(CompilesToValidSpirv(Frelk::BuildFragmentShaderSource(c.id0, c.id1, srgb),
                                             ShaderStage::Fragment, c.name));
        }
    }
}

TEST_F(OrbinUiLavapipeTest, PrimitivesLandUprightTexturesClampAndTheSaturatedDrawClamps) {
    WEXOR_REQUIRE_ISOLATED("game_ui_lavapipe");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    ui::RastelUiRenderBackend backend(vulkan);
    ASSERT_TRUE(backend.IsUiFramebufferYInverted());
    TableUiTextureProvider provider;
    provider.textures["orbin/quad"] = Texels(2, 2, {kRed, kGreen, kBlue, kWhite});
    provider.textures["orbin/strip"] = Texels(2, 1, {kBlue, kGreen});
    provider.textures["orbin/grey"] = Texels(1, 1, {{128, 128, 128}});
    ui::OrbinUiRastelRenderer renderer(backend, &provider);

    // The Fill canvas (400 × 240) over 640 × 480: 1.6 pixels per unit across, 2 down.
    ui::UiPrimitive solid = Primitive(0, 0, 100, 60);
    solid.color = {1.0f, 0.0f, 0.0f, 1.0f};
    ui::UiPrimitive upright = Primitive(200, 0, 100, 120, "orbin/quad");
    ui::UiPrimitive rotated = Primitive(300, 0, 100, 120, "orbin/quad");
    rotated.uv_rotated = true;
    ui::UiPrimitive strip = Primitive(0, 120, 200, 120, "orbin/strip");
    strip.uv = {0.0f, 0.0f, 2.0f, 1.0f};  // the right half lies past the texture's border
    ui::UiPrimitive bright = Primitive(200, 120, 100, 120, "orbin/grey");
    bright.intensity = 2.0f;
    const std::vector<ui::UiPrimitive> list = {solid, upright, rotated, strip, bright};

    std::vector<ui::PreparedUiTexture> prepared = renderer.PrepareTextures(list);
    ASSERT_EQ(prepared.size(), 3u);
    std::string error;
    std::uint32_t ordinaryTexture = 0;
    const Picture picture = Frame(vulkan, [&] {
        ASSERT_TRUE(renderer.Render(list, 640, 480, ui::OrbinUiCanvasMode::Fill, std::move(prepared), &error)) << error;
        // The ordinary textured program with the same doubled alpha: 2 wraps to nothing, so the clear
        // colour stays where the saturated draw shows the texel.
        const std::vector<std::uint8_t> grey = {128, 128, 128, 255};
        ordinaryTexture = backend.CreateUiTexture(grey, 1, 1, &error);
        ASSERT_NE(ordinaryTexture, 0u) << error;
        std::vector<Wexor::Renderer::UiOverlayVertex> vertices;
        for (const auto& [x, y] :
             {std::pair{0.5f, 0.0f}, {0.5f, -1.0f}, {1.0f, -1.0f}, {0.5f, 0.0f}, {1.0f, -1.0f}, {1.0f, 0.0f}}) {
            vertices.push_back({x, -y, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 2.0f});
        }
        ASSERT_TRUE(backend.DrawUiTriangles(vertices, ordinaryTexture, &error)) << error;
    });
    // Deleted once the frame is done: the backend destroys a texture at once, not with its frame slot.
    backend.DeleteUiTexture(ordinaryTexture);
    EXPECT_EQ(renderer.Stats().textured_draws, 4u);
    EXPECT_EQ(renderer.Stats().texture_uploads, 3u);
    ASSERT_EQ(picture.pixels.size(), std::size_t{640} * 480 * 4);

    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
        return Rgb{p[picture.bgra ? 2 : 0], p[1], p[picture.bgra ? 0 : 2]};
    };
    const auto near = [](const Rgb& got, const Rgb& want) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(got[c] - want[c]) > 3) {
                return ::testing::AssertionFailure()
                       << "(" << got[0] << "," << got[1] << "," << got[2] << ") instead of (" << want[0] << ","
                       << want[1] << "," << want[2] << ")";
            }
        }
        return ::testing::AssertionSuccess();
    };
    struct Probe {
        const char* what;
        std::uint32_t x, y;
        Rgb colour;
    };
    const Probe probes[] = {
        {"the solid rectangle at the top left", 80, 60, kRed},
        {"nothing below it", 80, 200, kBlack},
        {"upright: top-left texel", 360, 60, kRed},
        {"upright: top-right texel", 440, 60, kGreen},
        {"upright: bottom-left texel", 360, 180, kBlue},
        {"upright: bottom-right texel", 440, 180, kWhite},
        {"rotated clockwise: top left shows the bottom-left texel", 520, 60, kBlue},
        {"rotated clockwise: top right shows the top-left texel", 600, 60, kRed},
        {"rotated clockwise: bottom left shows the bottom-right texel", 520, 180, kWhite},
        {"rotated clockwise: bottom right shows the top-right texel", 600, 180, kGreen},
        {"strip inside the texture", 40, 360, kBlue},
        {"strip past the border clamps to the edge texel", 200, 360, kGreen},
        {"strip far past the border", 310, 360, kGreen},
        {"saturated: alpha 2 clamps to 1", 400, 360, {128, 128, 128}},
        {"ordinary: alpha 2 wraps away", 560, 360, kBlack},
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(near(at(probe.x, probe.y), probe.colour)) << probe.what;
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
