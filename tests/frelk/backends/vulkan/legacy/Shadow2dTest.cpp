// Shadow 2D on lavapipe with the validation layer on: the refresh rules of R32_UINT targets, the texels
// of a fresh target and of clip-space triangles encoded at known depths (read back from the GPU and
// compared with the CPU encoding), when the encode pass may take the frame from the legacy pass and what
// it gives back, and mode -3 receivers shaded like a CPU evaluation of the four-tap filter over the
// read-back texels. One process (lavapipe.cmake).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "tests/frelk/support/CombinerIds.h"
#include "tests/frelk/backends/vulkan/legacy/LegacyBackendFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::GfxFramebufferColorFormat;
using Frelk::VulkanBackendProbe;
using Frelk::Renderer::EncodeShadow2dDepth;
using namespace wexor::test::combiner;

// Drives the shadow 2D path from target creation to the shaded receiver. Refresh shapes an
// R32_UINT target, Encode draws depth triangles into it between the start and the end of an encode
// pass, and ReadTarget fetches the resulting texels. ReferenceShadow then filters those texels on
// the CPU to predict the colour a receiver draw must give. The encode pass needs an open frame
// whose legacy pass has not drawn yet, and a receiver draw needs a target bound to this unit
// beforehand.
constexpr unsigned int kShadowUnit = 6;

// Two clip-space triangles over the rectangle (x0, y0)-(x1, y1) at depth z, four floats a vertex.
std::vector<float> Quad(float x0, float y0, float x1, float y1, float z) {
    std::vector<float> floats;
    // Six corners, with the diagonal from (x0, y0) to (x1, y1) shared by both triangles. Since w
    // is 1, the perspective divide leaves z as it was given.
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
        floats.insert(floats.end(), {x, y, z, 1.0f});
    }
    return floats;
}

bool Encode(Frelk::GfxRenderingAPIVulkan& vulkan, std::vector<float> floats) {
    // A triangle is three vertices of four floats, hence the 12; the 24 floats of one Quad make 2
    // triangles.
    return vulkan.DrawWexorShadow2dDepthEncodedTriangles(floats.data(), floats.size(), floats.size() / 12);
}

// The target's texels, rows top to bottom, fetched by a compute shader as a receiver would sample them.
std::vector<std::uint32_t> ReadTarget(Frelk::GfxRenderingAPIVulkan& vulkan, int id) {
    const Frelk::OffscreenFramebufferRecord& record = VulkanBackendProbe::Shadow2dRecord(vulkan, id);
    const std::vector<std::uint8_t> bytes =
        SampleImageLevel(vulkan, record.colorView, true, record.width, record.height, 0);
    std::vector<std::uint32_t> texels;
    for (std::size_t i = 0; i + 16 <= bytes.size(); i += 16) {  // four words a texel, red first
        std::uint32_t red = 0;
        // The stored word is read from the first four of the texel's sixteen bytes. Copying it
        // avoids reading a byte buffer through a pointer of another type.
        std::memcpy(&red, bytes.data() + i, sizeof(red));
        texels.push_back(red);
    }
    return texels;
}

// The defaults describe a target that is accepted, so a test can change a single argument and know
// which one caused a refusal.
bool Refresh(Frelk::GfxRenderingAPIVulkan& vulkan, int id, unsigned int width, unsigned int height,
             unsigned int msaa = 1, bool renderTarget = true, bool hasDepth = true) {
    return vulkan.UpdateFramebufferParametersWithColorFormat(id, width, height, msaa, false, renderTarget, hasDepth,
                                                             false, GfxFramebufferColorFormat::R32Uint);
}

// The receiver's fragment filter on the CPU: four nearest texels compared with the reference depth,
// mixed bilinearly.
struct Receiver {
    // The divisor w is also the reference depth, in the orthographic mode too, where u and v are
    // used undivided.
    float u, v, w;
    // Counted in steps of the 24-bit depth: 900000 is about 0.054 of the full range.
    unsigned int bias;
    bool orthographic;
    bool invert;
};

double ReferenceShadow(const std::vector<std::uint32_t>& texels, int width, int height, const Receiver& r) {
    float u = r.u;
    float v = r.v;
    // With u 0.275, v 0.25 and w 0.5 the divide gives (0.55, 0.5), the point the orthographic
    // cases name directly.
    if (!r.orthographic) {
        u /= r.w;
        v /= r.w;
    }
    // Scales the depth to 24 bits, so 0.5 becomes 8388607 after truncation. The subtraction is
    // signed and clamped at 0, because a bias larger than the depth would otherwise wrap round to
    // a very far reference.
    const auto z = static_cast<std::uint32_t>(
        std::max(0, static_cast<int>(std::min(std::fabs(r.w), 1.0f) * 16777215.0f) - static_cast<int>(r.bias)));
    const auto tap = [&](int x, int y) {
        // Taps beyond the edge count as lit. For u = 1.5 on a target 4 texels wide the columns are
        // 5 and 6, so all four taps return 1.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 1.0;
        }
        const std::uint32_t pixel = texels[static_cast<std::size_t>(y) * width + x];
        // The upper 24 bits hold the depth and the low byte the light that passes when the stored
        // depth is farther than the reference. Equal depths count as shadowed, so even a texel of
        // 0xFFFFFFFF gives 0 at w = 1 without bias.
        return (pixel >> 8) <= z ? 0.0 : (pixel & 0xFF) / 255.0;
    };
    // Subtracting a half puts texel centres on whole numbers. With u = 0.55 and a width of 4, cx
    // is 1.7: column 1 gets the weight 0.3 and column 2 gets 0.7.
    const double cx = width * u - 0.5;
    const double cy = height * v - 0.5;
    // Rounding must go downwards, not towards zero: near the left edge cx can be -0.3, which has
    // to select column -1 with a fraction of 0.7.
    const int bx = static_cast<int>(std::floor(cx));
    const int by = static_cast<int>(std::floor(cy));
    const double fx = cx - bx;
    const double fy = cy - by;
    const double left = tap(bx, by) + (tap(bx, by + 1) - tap(bx, by)) * fy;
    const double right = tap(bx + 1, by) + (tap(bx + 1, by + 1) - tap(bx + 1, by)) * fy;
    const double value = left + (right - left) * fx;
    return r.invert ? 1.0 - value : value;
}

class Shadow2dTest : public LegacyBackendTest {};

TEST_F(Shadow2dTest, TargetsAreRebuiltOnlyWhenTheirShapeChanges) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_shadow2d");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    ASSERT_TRUE(vulkan.SupportsWexorShadow2dR32uiPipeline());
    const int id = vulkan.CreateFramebuffer();
    struct Refused {
        const char* name;
        int id;
        unsigned int msaa;
        bool renderTarget;
        bool hasDepth;
    };
    // Each entry departs from an accepted request in one respect. The record of id is checked
    // after each of them, so a refusal that had built an image or a framebuffer would show.
    for (const Refused& r :
         {Refused{"multisampled", id, 4, true, true}, Refused{"not a render target", id, 1, false, true},
          Refused{"framebuffer 0", 0, 1, true, true}, Refused{"unknown id", id + 7, 1, true, true},
          Refused{"without depth", id, 1, true, false}}) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Refresh(vulkan, r.id, 4, 4, r.msaa, r.renderTarget, r.hasDepth));
        EXPECT_EQ(VulkanBackendProbe::Shadow2dRecord(vulkan, id).colorImage, VK_NULL_HANDLE);
        EXPECT_EQ(VulkanBackendProbe::Shadow2dRecord(vulkan, id).framebuffer, VK_NULL_HANDLE);
    }
    EXPECT_FALSE(vulkan.BindWexorShadow2dTexture(id, kShadowUnit));  // marked, but without resources
    // An ordinary colour format is refused for this id as well, although the remaining arguments
    // are those a shadow target accepts.
    EXPECT_FALSE(vulkan.UpdateFramebufferParametersWithColorFormat(id, 4, 4, 1, false, true, true, false,
                                                                   GfxFramebufferColorFormat::Default));

    ASSERT_TRUE(Refresh(vulkan, id, 0, 0));
    // A reference rather than a copy, so the checks further down see what later refreshes do to
    // the same record.
    const Frelk::OffscreenFramebufferRecord& record = VulkanBackendProbe::Shadow2dRecord(vulkan, id);
    EXPECT_EQ(record.width, 1u);
    EXPECT_EQ(record.height, 1u);
    const VkFramebuffer built = record.framebuffer;
    // Taken after the first build, so the comparisons below count just the rebuilds that follow.
    const std::uint64_t refreshes = VulkanBackendProbe::Shadow2dTargetRefreshes(vulkan);
    EXPECT_TRUE(Refresh(vulkan, id, 0, 0));
    EXPECT_TRUE(Refresh(vulkan, id, 1, 1));  // the same size once 0 became 1
    EXPECT_EQ(VulkanBackendProbe::Shadow2dTargetRefreshes(vulkan), refreshes);
    EXPECT_EQ(record.framebuffer, built);

    EXPECT_TRUE(Refresh(vulkan, id, 8, 4));
    EXPECT_EQ(VulkanBackendProbe::Shadow2dTargetRefreshes(vulkan), refreshes + 1);
    EXPECT_EQ(record.width, 8u);
    EXPECT_EQ(record.height, 4u);

    // The target is complete by now, so the first refusal comes from the unit and the second from
    // the id.
    EXPECT_FALSE(vulkan.BindWexorShadow2dTexture(id, 5));
    EXPECT_FALSE(vulkan.BindWexorShadow2dTexture(id + 7, kShadowUnit));
    EXPECT_TRUE(vulkan.BindWexorShadow2dTexture(id, kShadowUnit));
    // Refusing a target that already exists also releases it: its image handle is null afterwards,
    // instead of the 8 x 4 image staying in use.
    EXPECT_FALSE(Refresh(vulkan, id, 8, 4, 1, true, false));
    EXPECT_EQ(record.colorImage, VK_NULL_HANDLE);
}

TEST_F(Shadow2dTest, FreshTargetsReadFarthestAndEncodedTrianglesTheirDepth) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_shadow2d");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const int id = vulkan.CreateFramebuffer();
    ASSERT_TRUE(Refresh(vulkan, id, 8, 8));
    EXPECT_THAT(ReadTarget(vulkan, id), testing::Each(0xFFFFFFFFu));

    // Differs from the 0xFFFFFFFF of a fresh target, so untouched texels show that the pass
    // cleared to the value it was given.
    constexpr std::uint32_t kClear = 0x12345678u;
    Frame(vulkan, [&] {
        // A failed assertion in here leaves just the lambda, not the test body.
        ASSERT_TRUE(vulkan.StartWexorShadow2dDepthEncodePass(id, kClear));
        EXPECT_TRUE(Encode(vulkan, Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.3f)));  // left half
        // Drawn second and farther away, so the top left quarter must keep 0.3; the nearer depth
        // wins, not the later draw. Negative y is the upper half in Vulkan's clip space.
        EXPECT_TRUE(Encode(vulkan, Quad(-1.0f, -1.0f, 1.0f, 0.0f, 0.6f)));  // top half, behind on the left
        std::vector<float> eleven(11, 0.0f);
        // One triangle needs 12 floats, so a buffer of 11 must be turned down by its length.
        EXPECT_FALSE(vulkan.DrawWexorShadow2dDepthEncodedTriangles(eleven.data(), eleven.size(), 1));
        vulkan.EndWexorShadow2dDepthEncodePass();
        std::vector<float> late = Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.1f);
        EXPECT_FALSE(Encode(vulkan, late));  // the pass is closed
    });
    const std::vector<std::uint32_t> texels = ReadTarget(vulkan, id);
    ASSERT_EQ(texels.size(), 64u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            // The left half holds the near depth in both rows of quarters, the top right quarter
            // the far one, and the bottom right quarter was covered by neither quad.
            const std::uint32_t expected =
                x < 4 ? EncodeShadow2dDepth(0.3f) : (y < 4 ? EncodeShadow2dDepth(0.6f) : kClear);
            EXPECT_EQ(texels[y * 8 + x], expected);
        }
    }
}

TEST_F(Shadow2dTest, TheEncodePassTakesOnlyAnUnusedLegacyPassAndGivesTheFrameBack) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_shadow2d");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const int id = vulkan.CreateFramebuffer();
    ASSERT_TRUE(Refresh(vulkan, id, 4, 4));
    vulkan.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const std::uint64_t input = Cycle(0, {1, 0, 12, 0, 0, 0, 0, 0});
    const auto fill = [&](float r, float g, float b) { Draw(vulkan, FullScreen({r, g, b})); };

    const Picture restored = Frame(vulkan, [&] {
        // Viewport and scissor are set once, before the encode pass switches to its 4 x 4 target.
        // The green fill after that pass relies on their being put back.
        vulkan.SetViewport(0, 0, 640, 480);
        vulkan.SetScissor(0, 0, 640, 480);
        vulkan.CreateAndLoadNewShader(input, 0);
        // The clear opens the legacy pass without counting as a draw, which is the state in which
        // the encode pass may still take over.
        vulkan.ClearFramebuffer(true, true);
        ASSERT_TRUE(VulkanBackendProbe::LegacyRenderPassOpen(vulkan));
        EXPECT_TRUE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));
        EXPECT_FALSE(VulkanBackendProbe::LegacyRenderPassOpen(vulkan));
        EXPECT_FALSE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));  // already open
        // The count is compared around the red fill alone, so the check does not depend on what
        // was drawn earlier.
        const std::uint32_t draws = VulkanBackendProbe::LegacyDrawCount(vulkan);
        fill(1.0f, 0.0f, 0.0f);  // dropped while the encode pass is open
        EXPECT_EQ(VulkanBackendProbe::LegacyDrawCount(vulkan), draws);
        vulkan.EndWexorShadow2dDepthEncodePass();
        fill(0.0f, 1.0f, 0.0f);
    });
    // The whole image: the swapchain framebuffer, its viewport and its scissor are back.
    ASSERT_EQ(restored.pixels.size(), std::size_t{640} * 480 * 4);
    // An all-green picture shows that the later fill reached every pixel with the earlier viewport
    // and scissor in force.
    EXPECT_EQ(restored.PixelsOtherThan({0.0, 1.0, 0.0, 1.0}, false), 0u);

    const Picture drawnFirst = Frame(vulkan, [&] {
        // One draw is enough to make the legacy pass unavailable; the refused start must leave
        // this blue picture as it is.
        fill(0.0f, 0.0f, 1.0f);
        EXPECT_FALSE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));
    });
    EXPECT_EQ(drawnFirst.PixelsOtherThan({0.0, 0.0, 1.0, 1.0}, false), 0u);

    // Earlier frames drew, so the run-long draw count is not 0; this frame's pass has not drawn. The pass
    // is left open for the frame end to close (the read-back refuses while it is open).
    const Picture leftOpen = Frame(vulkan, [&] {
        vulkan.ClearFramebuffer(true, true);
        EXPECT_TRUE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool bgra = false;
        EXPECT_TRUE(vulkan.ReadSwapchainRgba8(&width, &height, &bgra).empty());
        // Ends the frame with the encode pass still open. The picture must then show the clear
        // colour, opaque black, as nothing was drawn.
        vulkan.EndFrame();
    });
    ASSERT_EQ(leftOpen.pixels.size(), std::size_t{640} * 480 * 4);
    EXPECT_EQ(leftOpen.PixelsOtherThan({0.0, 0.0, 0.0, 1.0}, false), 0u);
    // A further frame can open and close the pass normally, so the one left open above has not
    // blocked later ones.
    Frame(vulkan, [&] {
        EXPECT_TRUE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));
        vulkan.EndWexorShadow2dDepthEncodePass();
    });
    EXPECT_FALSE(vulkan.StartWexorShadow2dDepthEncodePass(id, 0));  // outside a frame
}

TEST_F(Shadow2dTest, ReceiversAreShadedByTheFourTapFilterOfTheBoundTarget) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_shadow2d");
    Frelk::GfxRenderingAPIVulkan& vulkan = Backend();
    const std::uint64_t receiverId0 = Cycle(0, {1, 0, 12, 0, 0, 0, 0, 0});
    const std::uint64_t receiverId1 = Mode(-3);
    // The vertex colour is white, so the shadow factor appears unchanged in red, green and blue.
    // All vertices carry the same u, v and w, which makes the whole picture one colour.
    const auto receive = [&](const Receiver& r) { Draw(vulkan, FullScreen({1.0f, 1.0f, 1.0f, r.u, r.v, r.w})); };

    Frame(vulkan, [&] {
        vulkan.CreateAndLoadNewShader(receiverId0, receiverId1);
        // No target has been bound at this point, and the draw must throw with exactly this
        // message rather than sample an empty unit.
        EXPECT_THAT(
            [&] {
                receive({0.5f, 0.5f, 0.5f, 0, true, false});
            },
            testing::ThrowsMessage<std::runtime_error>(
                testing::StrEq("WEXOR Vulkan Shadow2D shader has no bound R32UI shadow target")));
    });

    const int fresh = vulkan.CreateFramebuffer();
    const int encoded = vulkan.CreateFramebuffer();
    ASSERT_TRUE(Refresh(vulkan, fresh, 4, 4));
    ASSERT_TRUE(Refresh(vulkan, encoded, 4, 4));
    Frame(vulkan, [&] {
        // After this pass columns 0 and 1 hold depth 0.25 and columns 2 and 3 hold 0.75, over all
        // four rows. The orthographic cases at u = 0.55 sample columns 1 and 2, one from each
        // half.
        ASSERT_TRUE(vulkan.StartWexorShadow2dDepthEncodePass(encoded, 0xFFFFFFFFu));
        EXPECT_TRUE(Encode(vulkan, Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.25f)));
        EXPECT_TRUE(Encode(vulkan, Quad(0.0f, -1.0f, 1.0f, 1.0f, 0.75f)));
        vulkan.EndWexorShadow2dDepthEncodePass();
    });
    const std::vector<std::uint32_t> freshTexels = ReadTarget(vulkan, fresh);
    const std::vector<std::uint32_t> encodedTexels = ReadTarget(vulkan, encoded);

    struct Case {
        const char* name;
        int target;
        Receiver receiver;
        double expected;  // a hand value the CPU filter must agree with
    };
    // At reference 0.5 the near column is shadowed and the far one lit, giving 0.3 x 0 + 0.7 x 1 =
    // 0.7, or 0.3 inverted. At 0.8 both are shadowed. The bias of 900000 lowers 0.8 to about
    // 0.746, just in front of 0.75, so the far column is lit again.
    const std::vector<Case> cases = {
        {"a fresh target leaves everything lit", fresh, {0.3f, 0.6f, 0.9f, 0, false, false}, 1.0},
        {"orthographic between the halves", encoded, {0.55f, 0.5f, 0.5f, 0, true, false}, 0.7},
        {"inverted", encoded, {0.55f, 0.5f, 0.5f, 0, true, true}, 0.3},
        {"perspective divide", encoded, {0.275f, 0.25f, 0.5f, 0, false, false}, 0.7},
        {"both halves in front of the reference", encoded, {0.55f, 0.5f, 0.8f, 0, true, false}, 0.0},
        {"bias moves the reference in front of the far half", encoded, {0.55f, 0.5f, 0.8f, 900000, true, false}, 0.7},
        {"outside the target", encoded, {1.5f, 0.5f, 0.5f, 0, true, false}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t>& texels = c.target == fresh ? freshTexels : encodedTexels;
        // The CPU filter is first held against the hand value and then serves as the expected
        // colour, so an error shared by the filter and the shader would still be caught.
        const double value = ReferenceShadow(texels, 4, 4, c.receiver);
        EXPECT_NEAR(value, c.expected, 1e-5);
        const Picture picture = Frame(vulkan, [&] {
            ASSERT_TRUE(vulkan.BindWexorShadow2dTexture(c.target, kShadowUnit));
            // The program was created in the first frame and is just looked up here. It has to be
            // current before the parameters are set, because they are refused while another kind
            // of program is loaded.
            vulkan.LoadShader(vulkan.LookupShader(receiverId0, receiverId1));
            ASSERT_TRUE(
                vulkan.SetWexorShadow2dShaderParameters(c.receiver.bias, c.receiver.orthographic, c.receiver.invert));
            receive(c.receiver);
        });
        ASSERT_EQ(picture.pixels.size(), std::size_t{640} * 480 * 4);
        EXPECT_EQ(picture.PixelsOtherThan({value, value, value, 1.0}, false), 0u);
    }
    vulkan.CreateAndLoadNewShader(Cycle(0, {1, 0, 12, 0, 0, 0, 0, 0}), 0);
    EXPECT_FALSE(vulkan.SetWexorShadow2dShaderParameters(1, true, true));  // not a mode -3 program
}

}  // namespace
}  // namespace wexor::test::vulkan
