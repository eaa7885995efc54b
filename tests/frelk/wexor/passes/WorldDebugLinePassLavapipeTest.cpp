// The world debug line pass on lavapipe, drawing into a colour target over a depth image that holds a plane
// at depth 0.5, with dynamic rendering and with one- and seven-attachment render passes: the part of a line
// in front of the plane solid in its colour, the part behind dashed at the hidden opacity; the width rules;
// the eight-attachment variant without dynamic rendering; a second draw of one frame that no longer fits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/WorldDebugLinePass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaAttachmentRequirements;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::WorldDebugLine;
using Frelk::Wexor::WorldDebugLinePass;
using Frelk::Wexor::WorldDebugLineSet;

// Renders debug lines with the pass and compares single texels of the first colour attachment with
// positions and brightnesses worked out by hand. A rendering test makes its target with
// MakeTarget, hands matching settings to Initialize, and lets Render clear the target, record the
// draws inside the open rendering and read the texels back; Submit follows before the next
// rendering. The fixture keeps the current target in color and depth, while the images, render
// passes and framebuffers made along the way collect in lists that TearDown destroys.
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
// The value the depth image is cleared to, midway between the end depths 0.25 and 0.75 of
// AcrossThePlane, so that line crosses it exactly in its middle.
constexpr float kPlaneDepth = 0.5f;
// The dynamic-rendering colour formats of the line pipelines, in attachment order.
constexpr std::array<VkFormat, 8> kColorFormats = {
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

// Clip space is world space (w 1); the pass turns it a quarter: screen x is world y, screen y is −world x.
const std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A horizontal line across the middle row from screen x −0.75 to 0.75, in front of the plane on the left
// (depth 0.25) and behind it on the right (0.75).
WorldDebugLine AcrossThePlane(std::array<float, 4> color) {
    // World y −0.75 lands at pixel (−0.75 + 1) / 2 × 64 = 8 of a 64-pixel target and 0.75 at pixel
    // 56; world x 0 is the middle, y 32. The depth reaches 0.5 at world y 0, so the crossing lies
    // at pixel x 32, and the pixel ranges in the tests rely on that.
    return {{0.0f, -0.75f, 0.25f}, {0.0f, 0.75f, 0.75f}, color};
}

class PassLavapipeWorldDebugLines : public PassLavapipeTest {
protected:
    // How Render opens the target. It has to agree with the dynamicRendering flag given to
    // Initialize, because a Vulkan pipeline is made either for dynamic rendering or for a render
    // pass.
    enum class Target { DynamicRendering, RenderPass };

    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before nri is used.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(nri->Vulkan().DynamicRendering());
        // The KHR entry points come from the device; vkGetDeviceProcAddr gives null for a command
        // the device does not offer, hence the two checks below.
        beginRendering =
            reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetDeviceProcAddr(Device(), "vkCmdBeginRenderingKHR"));
        endRendering =
            reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(Device(), "vkCmdEndRenderingKHR"));
        ASSERT_NE(beginRendering, nullptr);
        ASSERT_NE(endRendering, nullptr);
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp failed fatally, so nri may still be null here.
        if (nri != nullptr) {
            // Submitted work may still use the objects below, so the device is drained first. The
            // framebuffers then go before the images whose views they hold.
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
            for (VkFramebuffer framebuffer : framebuffers) {
                vkDestroyFramebuffer(Device(), framebuffer, nullptr);
            }
            for (VkRenderPass renderPass : renderPasses) {
                vkDestroyRenderPass(Device(), renderPass, nullptr);
            }
            for (VkImage image : images) {
                context.DestroyOwnedTexture(image);
            }
        }
        PassLavapipeTest::TearDown();
    }

    // Makes one single-sampled texture of the current side length and notes its image for
    // TearDown. The check is an EXPECT because GoogleTest's ASSERT macros need a function that
    // returns void.
    NriOwnedTexture2D Attachment(VkFormat format, std::uint32_t usage) {
        NriOwnedTexture2D texture;
        EXPECT_TRUE(
            context.CreateOwnedTexture2D({side, side, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture));
        images.push_back(texture.image);
        return texture;
    }

    // The target's colour attachments (the first one read back) and its depth.
    void MakeTarget(std::uint32_t colors) {
        // Drops just the handles of the previous target; its images stay in `images` until
        // TearDown, so a test may make several targets in turn.
        color.clear();
        // `colors` may be at most 8, the length of kColorFormats.
        for (std::uint32_t i = 0; i < colors; ++i) {
            color.push_back(Attachment(kColorFormats[i], VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                                             VK_IMAGE_USAGE_SAMPLED_BIT));
        }
        depth = Attachment(kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        // Laid out for drawing once; every read back returns the colour there.
        for (const NriOwnedTexture2D& c : color) {
            EXPECT_TRUE(Barrier(c.image, ResourceAccess::Undefined, ResourceAccess::ColorAttachment));
        }
        EXPECT_TRUE(Barrier(depth.image, ResourceAccess::Undefined, ResourceAccess::DepthStencilAttachment));
    }

    // Colour and depth cleared on load (black, the plane), both stored.
    VkRenderPass RenderPass(std::uint32_t colors) {
        std::vector<VkAttachmentDescription> attachments;
        std::vector<VkAttachmentReference> references;
        // Index `colors` is the depth attachment, placed after the colours. With 7 colours the
        // loop makes eight descriptions, 0 to 6 for colour and 7 for depth; Render lists its clear
        // values and views in the same order.
        for (std::uint32_t i = 0; i <= colors; ++i) {
            const bool isDepth = i == colors;
            VkAttachmentDescription a{};
            a.format = isDepth ? kDepthFormat : kColorFormats[i];
            a.samples = VK_SAMPLE_COUNT_1_BIT;
            a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // The pass starts in the layouts that MakeTarget's barriers left and ends in the same
            // ones, so it changes no layout and the next rendering can begin from there.
            a.initialLayout =
                isDepth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            a.finalLayout = a.initialLayout;
            attachments.push_back(a);
            references.push_back({i, a.initialLayout});
        }
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = colors;
        subpass.pColorAttachments = references.data();
        // The pointers into `references` are taken after the last push_back, which could have
        // moved the elements. The colour count leaves the last entry, the depth, out of the colour
        // references.
        subpass.pDepthStencilAttachment = &references.back();
        VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateRenderPass(Device(), &info, nullptr, &renderPass), VK_SUCCESS);
        // Two calls with the same count give distinct handles that are compatible by Vulkan's
        // rules, so a pipeline made with one can draw inside the other. The tests depend on this:
        // the render pass they open is not the one given to the pass.
        renderPasses.push_back(renderPass);
        return renderPass;
    }

    // Tests call this again on a pass that is already initialised, without a Shutdown between, and
    // expect the new settings to take over.
    void Initialize(bool dynamicRendering, VkRenderPass primary, VkRenderPass multi) {
        pass.Initialize(PhysicalDevice(), Device(), context.passShaderCompiler, primary, multi, VK_SAMPLE_COUNT_1_BIT,
                        dynamicRendering, kDepthFormat, VK_NULL_HANDLE);
    }

    // Opens the target (clearing it), runs `draw`, closes it and returns the first colour attachment's RGBA8
    // texels.
    template <class DrawLines>
    std::vector<std::uint8_t> Render(Target target, VkRenderPass renderPass, DrawLines draw) {
        const VkCommandBuffer commandBuffer = nri->VulkanCommandBuffer();
        std::vector<VkClearValue> clears(color.size() + 1);
        for (std::size_t i = 0; i < color.size(); ++i) {
            // The alpha of 1 reads back as 255. Attachment 6 has an unsigned integer format, for
            // which Vulkan takes the bits of this union as integers, so its last component becomes
            // 0x3f800000; the checks read attachment 0 alone.
            clears[i].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        }
        clears.back().depthStencil = {kPlaneDepth, 0};
        if (target == Target::DynamicRendering) {
            std::vector<VkRenderingAttachmentInfo> attachments(color.size());
            for (std::size_t i = 0; i < color.size(); ++i) {
                attachments[i] = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
                attachments[i].imageView = color[i].colorAttachmentView;
                attachments[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                attachments[i].clearValue = clears[i];
            }
            VkRenderingAttachmentInfo depthAttachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            depthAttachment.imageView = depth.depthAttachmentView;
            depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            depthAttachment.clearValue = clears.back();
            VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
            info.renderArea = {{0, 0}, {side, side}};
            info.layerCount = 1;
            info.colorAttachmentCount = static_cast<std::uint32_t>(attachments.size());
            info.pColorAttachments = attachments.data();
            // No stencil attachment is given, since D32_SFLOAT has no stencil part.
            info.pDepthAttachment = &depthAttachment;
            beginRendering(commandBuffer, &info);
            // The rendering is open here and is closed after the callback, so the callback must
            // neither begin nor end one.
            draw(commandBuffer);
            endRendering(commandBuffer);
        } else {
            std::vector<VkImageView> views;
            for (const NriOwnedTexture2D& c : color) {
                views.push_back(c.colorAttachmentView);
            }
            // The depth view goes last to match the render pass. `renderPass` must therefore come
            // from RenderPass with the colour count of the current target.
            views.push_back(depth.depthAttachmentView);
            VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
            fb.renderPass = renderPass;
            fb.attachmentCount = static_cast<std::uint32_t>(views.size());
            fb.pAttachments = views.data();
            fb.width = side;
            fb.height = side;
            fb.layers = 1;
            VkFramebuffer framebuffer = VK_NULL_HANDLE;
            EXPECT_EQ(vkCreateFramebuffer(Device(), &fb, nullptr, &framebuffer), VK_SUCCESS);
            // The recorded commands refer to the framebuffer after this function returns, so it is
            // destroyed in TearDown and not here.
            framebuffers.push_back(framebuffer);
            VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
            begin.renderPass = renderPass;
            begin.framebuffer = framebuffer;
            begin.renderArea = {{0, 0}, {side, side}};
            begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
            begin.pClearValues = clears.data();
            vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
            draw(commandBuffer);
            vkCmdEndRenderPass(commandBuffer);
        }
        return Read(color[0].image, ResourceAccess::ColorAttachment, side, side, 4);
    }

    // Draws one set in slot 0 and stores Draw's result in *drawn. Render runs the lambda before it
    // returns, so the captured references need to live no longer than this call. Draws with an
    // equal serial share the slot's vertex memory.
    std::vector<std::uint8_t> RenderSet(Target target, VkRenderPass renderPass, const WorldDebugLineSet& set,
                                        std::uint8_t flags, bool* drawn, std::uint64_t serial = 1) {
        return Render(target, renderPass, [&](VkCommandBuffer commandBuffer) {
            *drawn = pass.Draw(commandBuffer, 0, serial, side, side, set, kIdentity, {0.0f, 0.0f},
                               PicaAttachmentRequirements{flags});
        });
    }

    std::uint8_t Red(const std::vector<std::uint8_t>& texels, std::uint32_t x, std::uint32_t y) {
        // Rows are packed without padding: texel (16, 32) of a 64-pixel target starts at byte (32
        // × 64 + 16) × 4 = 8256, and red is its first byte.
        return texels[(std::size_t{y} * side + x) * 4];
    }
    // How many rows of column x hold some red.
    std::uint32_t CoveredRows(const std::vector<std::uint8_t>& texels, std::uint32_t x) {
        std::uint32_t rows = 0;
        for (std::uint32_t y = 0; y < side; ++y) {
            // Half-bright dashes count too, so the width checks use a column in front of the
            // plane, where the line has no gaps.
            rows += Red(texels, x, y) != 0 ? 1 : 0;
        }
        return rows;
    }

    // The attachments, the render area and the size given to Draw all follow this value, so a test
    // that changes it has to make a new target afterwards.
    std::uint32_t side = 64;  // of the square target
    WorldDebugLinePass pass;
    std::vector<NriOwnedTexture2D> color;
    NriOwnedTexture2D depth;
    std::vector<VkImage> images;
    std::vector<VkRenderPass> renderPasses;
    std::vector<VkFramebuffer> framebuffers;
    PFN_vkCmdBeginRenderingKHR beginRendering = nullptr;
    PFN_vkCmdEndRenderingKHR endRendering = nullptr;
};

TEST_F(PassLavapipeWorldDebugLines, ShaderTextsCompileForTheirStages) {
    namespace vk = wexor::test::vulkan;
    // Compiled apart from any pipeline, so that a mistake in a shader text shows up here under its
    // own name and not just as a refused draw.
    EXPECT_TRUE(vk::CompilesToValidSpirv(Frelk::Wexor::BuildWorldDebugLineVertexShader(), vk::ShaderStage::Vertex,
                                         Frelk::Wexor::kWorldDebugLineVertexShaderName, nullptr,
                                         vk::TargetEnvironment::Vulkan1_2));
    EXPECT_TRUE(vk::CompilesToValidSpirv(Frelk::Wexor::BuildWorldDebugLineFragmentShader(), vk::ShaderStage::Fragment,
                                         Frelk::Wexor::kWorldDebugLineFragmentShaderName, nullptr,
                                         vk::TargetEnvironment::Vulkan1_2));
}

TEST_F(PassLavapipeWorldDebugLines, TheFrontPartIsSolidAndThePartBehindDashedAtTheHiddenOpacity) {
    struct Case {
        const char* name;
        Target target;
        std::uint32_t colors;
        std::uint8_t flags;
    };
    // The flags have to go with the number of attachments: 0 with one, 0x3f with seven and 0x7f
    // with eight. Eight appear with dynamic rendering alone, because the render-pass mode has no
    // such variant.
    for (const Case& c : {Case{"dynamic rendering, one attachment", Target::DynamicRendering, 1, 0},
                          Case{"dynamic rendering, seven attachments", Target::DynamicRendering, 7, 0x3f},
                          Case{"dynamic rendering, eight attachments", Target::DynamicRendering, 8, 0x7f},
                          Case{"render pass, one attachment", Target::RenderPass, 1, 0},
                          Case{"render pass, seven attachments", Target::RenderPass, 7, 0x3f}}) {
        SCOPED_TRACE(c.name);
        MakeTarget(c.colors);
        const bool dynamic = c.target == Target::DynamicRendering;
        const VkRenderPass renderPass = dynamic ? VK_NULL_HANDLE : RenderPass(c.colors);
        Initialize(dynamic, dynamic ? VK_NULL_HANDLE : RenderPass(1), dynamic ? VK_NULL_HANDLE : RenderPass(7));
        WorldDebugLineSet set;
        set.lines = {AcrossThePlane({1.0f, 0.0f, 0.0f, 1.0f})};
        set.width = 90.0f;  // 8 pixels at 64 / 720
        set.hidden_opacity = 0.5f;
        bool drawn = false;
        const std::vector<std::uint8_t> texels = RenderSet(c.target, renderPass, set, c.flags, &drawn);
        ASSERT_TRUE(drawn) << pass.UnavailableReason();
        EXPECT_TRUE(pass.UnavailableReason().empty());
        // The line spans screen x 8..56 (plus the 4-pixel caps) and rows 28..35; it meets the plane at x 32.
        std::uint32_t solid = 0, dashed = 0, gaps = 0;
        // Columns 6 to 57 lie inside the line with its caps, which reach from 4 to 60. Columns 30
        // to 34 around the crossing are left unchecked, which leaves 24 columns in front (6 to 29)
        // and 23 behind (35 to 57).
        for (std::uint32_t x = 6; x < 58; ++x) {
            const std::uint8_t red = Red(texels, x, 32);
            if (x < 30) {
                EXPECT_EQ(red, 255) << "in front at x " << x;
                solid += red == 255 ? 1 : 0;
            } else if (x > 34) {
                // A dash is full red at opacity 0.5 over black, 0.5 × 255 = 127.5, with a little
                // room for rounding; a gap keeps the cleared 0.
                EXPECT_TRUE(red == 0 || (red >= 126 && red <= 129)) << "behind at x " << x << ": " << int{red};
                dashed += red != 0 ? 1 : 0;
                gaps += red == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(solid, 24u);
        // Of the 23 hidden columns at least seven must be dash and seven gap, which shows a
        // pattern without fixing where it starts.
        EXPECT_GT(dashed, 6u);
        EXPECT_GT(gaps, 6u);
        EXPECT_EQ(CoveredRows(texels, 16), 8u) << "8 pixels wide";
        EXPECT_EQ(texels[(32 * side + 16) * 4 + 3], 255) << "the target's alpha stays";
        EXPECT_EQ(Red(texels, 2, 32), 0) << "nothing past the caps";
        EXPECT_EQ(Red(texels, 16, 10), 0);
        Submit();
    }
}

TEST_F(PassLavapipeWorldDebugLines, WidthAndHiddenOpacityRules) {
    MakeTarget(1);
    Initialize(true, VK_NULL_HANDLE, VK_NULL_HANDLE);
    struct Case {
        const char* name;
        float width;
        float hiddenOpacity;
        std::uint32_t rows;      // covered rows of a column in front of the plane
        std::uint8_t hiddenMax;  // the brightest hidden pixel
    };
    // At 64 pixels a width of 45 gives 45 × 64 / 720 = 4 rows, and a width of 0 is raised to one.
    // The hidden opacity is limited to 0..1: 2 gives 255, −1 gives 0, and 0.5 gives 127.5, which
    // the tolerance of 1 below lets round either way.
    for (const Case& c : {Case{"width 0 is still one pixel", 0.0f, 0.5f, 1, 128},
                          Case{"hidden opacity 2 acts as 1", 45.0f, 2.0f, 4, 255},
                          Case{"negative hidden opacity hides", 45.0f, -1.0f, 4, 0}}) {
        SCOPED_TRACE(c.name);
        WorldDebugLineSet set;
        set.lines = {AcrossThePlane({1.0f, 0.0f, 0.0f, 1.0f})};
        set.width = c.width;
        set.hidden_opacity = c.hiddenOpacity;
        bool drawn = false;
        // These three draws and the dot below use serial 1 with no new Initialize between them. At
        // 384 bytes of vertices per line the four need 1,536 bytes together, far below the slot's
        // 64 KiB.
        const std::vector<std::uint8_t> texels = RenderSet(Target::DynamicRendering, VK_NULL_HANDLE, set, 0, &drawn);
        ASSERT_TRUE(drawn) << pass.UnavailableReason();
        EXPECT_EQ(CoveredRows(texels, 16), c.rows);
        std::uint8_t hiddenMax = 0;
        // The maximum over 20 columns behind the plane finds the dashes without knowing where the
        // pattern starts, and rows 28 to 35 take in more than the 4 rows of the widest case.
        for (std::uint32_t x = 36; x < 56; ++x) {
            for (std::uint32_t y = 28; y < 36; ++y) {
                hiddenMax = std::max(hiddenMax, Red(texels, x, y));
            }
        }
        EXPECT_NEAR(hiddenMax, c.hiddenMax, 1);
        Submit();
    }
    // A zero-length segment in front of the plane: a square of the line's width.
    WorldDebugLineSet dot;
    dot.lines = {{{0.0f, 0.0f, 0.25f}, {0.0f, 0.0f, 0.25f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
    dot.width = 90.0f;
    bool drawn = false;
    const std::vector<std::uint8_t> texels = RenderSet(Target::DynamicRendering, VK_NULL_HANDLE, dot, 0, &drawn);
    ASSERT_TRUE(drawn) << pass.UnavailableReason();
    std::uint32_t covered = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // The caps reach 4 pixels to either side of the point at (32, 32), so 8 × 8 = 64
            // texels turn fully red. The point's depth of 0.25 keeps it in front, where nothing is
            // dashed.
            covered += Red(texels, x, y) == 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(covered, 64u) << "8 x 8 pixels";
    EXPECT_EQ(Red(texels, 32, 32), 255);
    Submit();
}

TEST_F(PassLavapipeWorldDebugLines, RefusedDrawsRecordNothing) {
    MakeTarget(1);
    // Without dynamic rendering there is no eight-attachment variant.
    Initialize(false, RenderPass(1), RenderPass(7));
    const VkRenderPass renderPass = RenderPass(1);
    WorldDebugLineSet set;
    set.lines = {AcrossThePlane({1.0f, 0.0f, 0.0f, 1.0f})};
    // Starts true, so the false expected below has to come from Draw.
    bool drawn = true;
    // Flag 0x40 asks for the eight-attachment variant. That the target has one attachment does not
    // matter, because the refused draw records nothing.
    std::vector<std::uint8_t> texels = RenderSet(Target::RenderPass, renderPass, set, 0x40, &drawn);
    EXPECT_FALSE(drawn);
    // A refusal is not an error of the pass, so the reason stays empty, unlike after a failed
    // pipeline.
    EXPECT_TRUE(pass.UnavailableReason().empty());
    EXPECT_EQ(CoveredRows(texels, 16), 0u);
    Submit();

    // A second draw of one frame serial that no longer fits the slot's 64 KiB is refused; the first stays.
    Initialize(true, VK_NULL_HANDLE, VK_NULL_HANDLE);
    WorldDebugLineSet many;
    many.width = 45.0f;
    // At 384 bytes a line, two such draws would need 76,800 bytes, more than the 65,536 of the
    // slot.
    for (int i = 0; i < 100; ++i) {  // 38,400 bytes of vertices
        many.lines.push_back({{0.0f, -0.75f, 0.25f}, {0.0f, 0.0f, 0.25f}, {1.0f, 0.0f, 0.0f, 1.0f}});
    }
    WorldDebugLineSet other = many;
    // World x 0.5 becomes screen y −0.5, pixel row (−0.5 + 1) / 2 × 64 = 16, so the refused lines
    // would show on a row of their own, away from the first draw's middle row.
    for (WorldDebugLine& line : other.lines) {
        line.from = {0.5f, -0.75f, 0.25f};
        line.to = {0.5f, 0.0f, 0.25f};
    }
    bool first = false, second = true;
    texels = Render(Target::DynamicRendering, VK_NULL_HANDLE, [&](VkCommandBuffer commandBuffer) {
        // Both draws take slot 0 and serial 7; the equal serial puts the second behind the first
        // instead of starting the slot over.
        first = pass.Draw(commandBuffer, 0, 7, side, side, many, kIdentity, {0.0f, 0.0f}, {});
        second = pass.Draw(commandBuffer, 0, 7, side, side, other, kIdentity, {0.0f, 0.0f}, {});
    });
    EXPECT_TRUE(first) << pass.UnavailableReason();
    EXPECT_FALSE(second);
    EXPECT_TRUE(pass.UnavailableReason().empty());
    EXPECT_EQ(CoveredRows(texels, 16), 4u) << "the first draw's line";
    EXPECT_EQ(Red(texels, 16, 16), 0) << "the refused draw's line (screen y 16) is absent";
    Submit();
    // The next serial starts the slot over and grows it.
    texels = Render(Target::DynamicRendering, VK_NULL_HANDLE, [&](VkCommandBuffer commandBuffer) {
        first = pass.Draw(commandBuffer, 0, 8, side, side, many, kIdentity, {0.0f, 0.0f}, {});
    });
    EXPECT_TRUE(first);
    Submit();

    // An empty set records nothing and leaves no reason.
    EXPECT_FALSE(pass.Draw(nri->VulkanCommandBuffer(), 0, 9, side, side, {}, kIdentity, {0.0f, 0.0f}, {}));
    EXPECT_TRUE(pass.UnavailableReason().empty());
    // Before Initialize (or after Shutdown) nothing is drawn.
    pass.Shutdown();
    EXPECT_FALSE(pass.Draw(nri->VulkanCommandBuffer(), 0, 10, side, side, many, kIdentity, {0.0f, 0.0f}, {}));
}

TEST_F(PassLavapipeWorldDebugLines, APipelineErrorSticksUntilTheNextInitialize) {
    MakeTarget(1);
    WorldDebugLineSet set;
    set.lines = {AcrossThePlane({1.0f, 0.0f, 0.0f, 1.0f})};
    struct Case {
        const char* name;
        bool dynamicRendering;
        VkFormat depthFormat;
        const char* reason;
    };
    // Each case takes away what its mode needs to make a pipeline: the depth format for dynamic
    // rendering, the render passes for the other mode.
    for (const Case& c :
         {Case{"dynamic rendering without a depth format", true, VK_FORMAT_UNDEFINED,
               "world debug lines: dynamic depth format is invalid"},
          Case{"no render passes", false, kDepthFormat, "world debug lines: render pass is unavailable"}}) {
        SCOPED_TRACE(c.name);
        pass.Initialize(PhysicalDevice(), Device(), context.passShaderCompiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                        VK_SAMPLE_COUNT_1_BIT, c.dynamicRendering, c.depthFormat, VK_NULL_HANDLE);
        // Initialize reports nothing itself, since the pipelines are made by the first draw. In
        // the second case this also shows that Initialize cleared the reason left by the first.
        EXPECT_TRUE(pass.UnavailableReason().empty());
        const VkCommandBuffer commandBuffer = nri->VulkanCommandBuffer();
        EXPECT_FALSE(pass.Draw(commandBuffer, 0, 1, side, side, set, kIdentity, {0.0f, 0.0f}, {}));
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        // A later serial makes no difference: the error belongs to the pass and not to one frame.
        EXPECT_FALSE(pass.Draw(commandBuffer, 0, 2, side, side, set, kIdentity, {0.0f, 0.0f}, {}));
        EXPECT_EQ(pass.UnavailableReason(), c.reason) << "the reason sticks";
        pass.Shutdown();
        EXPECT_EQ(pass.UnavailableReason(), c.reason) << "Shutdown keeps it";
    }
    // A new Initialize clears the reason and the next draw builds the pipelines.
    Initialize(true, VK_NULL_HANDLE, VK_NULL_HANDLE);
    EXPECT_TRUE(pass.UnavailableReason().empty());
    bool drawn = false;
    const std::vector<std::uint8_t> texels = RenderSet(Target::DynamicRendering, VK_NULL_HANDLE, set, 0, &drawn);
    EXPECT_TRUE(drawn) << pass.UnavailableReason();
    // The set keeps the default width of 2, which at 64 pixels scales to about 0.18 and is raised
    // to one pixel, so some covered row must appear.
    EXPECT_GT(CoveredRows(texels, 16), 0u);
    Submit();
}

TEST_F(PassLavapipeWorldDebugLines, TheWidthScalesWithTheSmallerSideOver720Pixels) {
    for (const auto& [targetSide, rows] : {std::pair{720u, 2u}, std::pair{1440u, 4u}}) {
        SCOPED_TRACE(targetSide);
        side = targetSide;
        MakeTarget(1);
        Initialize(true, VK_NULL_HANDLE, VK_NULL_HANDLE);
        WorldDebugLineSet set;  // the record's width of 2 pixels at 720
        set.lines = {AcrossThePlane({1.0f, 0.0f, 0.0f, 1.0f})};
        bool drawn = false;
        const std::vector<std::uint8_t> texels = RenderSet(Target::DynamicRendering, VK_NULL_HANDLE, set, 0, &drawn);
        ASSERT_TRUE(drawn) << pass.UnavailableReason();
        // A quarter of the side lies in front of the plane at both sizes: at 720 the line starts
        // at pixel 90 and crosses at 360, and column 180 is read. The rows are 2 × 720 / 720 = 2
        // and 2 × 1440 / 720 = 4.
        EXPECT_EQ(CoveredRows(texels, side / 4), rows);
        Submit();
    }
}

}  // namespace
}  // namespace wexor::test
