// The PICA dynamic rendering scope on lavapipe with synchronisation validation and NRI's validation on:
// both paths render into real targets and resolve them, the Vulkan path's rendering description is read
// through a recording entry point, refused targets record nothing, and the NRI scope switch is read from
// each entry's own environment.
#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/wexor/nri/support/NriInteropLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::PicaDynamicRenderingScope;
using Frelk::Wexor::PicaDynamicRenderingTarget;

// What the recording entry points saw.
struct RecordedRendering {
    // Counted rather than flagged, so that a refused Begin shows as 0 and a repeated one as 2.
    std::uint32_t begins = 0;
    std::uint32_t ends = 0;
    // A shallow copy: its pointers lead to memory of the caller and may dangle once the entry
    // point has returned. Read the attachments from colors and depth instead.
    VkRenderingInfoKHR info{};
    std::vector<VkRenderingAttachmentInfoKHR> colors;
    VkRenderingAttachmentInfoKHR depth{};
    // Compares addresses, not contents. It would also be true if both pointers were null, so read
    // it together with hasStencil.
    bool stencilIsDepth = false;
    bool hasStencil = false;
};
// A global, because a Vulkan entry point is a plain function with no place for user data. It
// outlives a single test, so it is cleared in SetUp and wherever a test starts counting afresh.
RecordedRendering recorded;

// Stands in for the driver's entry point and calls nothing further, which is what makes made-up
// view handles usable.
VKAPI_ATTR void VKAPI_CALL RecordBegin(VkCommandBuffer, const VkRenderingInfoKHR* info) {
    ++recorded.begins;
    recorded.info = *info;
    // The attachments are copied here, while the pointers are certain to be valid.
    recorded.colors.assign(info->pColorAttachments, info->pColorAttachments + info->colorAttachmentCount);
    recorded.depth = info->pDepthAttachment != nullptr ? *info->pDepthAttachment : VkRenderingAttachmentInfoKHR{};
    recorded.hasStencil = info->pStencilAttachment != nullptr;
    recorded.stencilIsDepth = info->pStencilAttachment == info->pDepthAttachment;
}

VKAPI_ATTR void VKAPI_CALL RecordEnd(VkCommandBuffer) {
    ++recorded.ends;
}

// Handles that only the recording entry points see.
template <typename Handle>
Handle Fake(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

// The handle values differ by kind and index, so a swapped view is noticed, and so are swapped
// sides of the 64x32 extent. Resolve views are filled in even for one sample, which lets a test
// see that they are ignored. Images and formats keep their defaults. The colors argument indexes
// the target's arrays, so it must not go past their length.
PicaDynamicRenderingTarget FakeTarget(std::uint32_t colors, VkSampleCountFlagBits samples) {
    PicaDynamicRenderingTarget target;
    for (std::uint32_t i = 0; i < colors; ++i) {
        target.colorViews[i] = Fake<VkImageView>(0x100 + i);
        target.colorResolveViews[i] = Fake<VkImageView>(0x200 + i);
    }
    target.depthView = Fake<VkImageView>(0x300);
    target.depthResolveView = Fake<VkImageView>(0x301);
    target.colorAttachmentCount = colors;
    target.width = 64;
    target.height = 32;
    target.sampleCount = samples;
    return target;
}

class PicaDynamicRenderingScopeTest : public NriInteropLavapipeTest {
protected:
    void SetUp() override {
        const char* entry = std::getenv("WEXOR_ISOLATED");
        // 26 is the length of the prefix, so the entries may differ in what follows it. The tests
        // depend on the environment of their own process, and elsewhere they skip before a device
        // is made.
        if (entry == nullptr || std::strncmp(entry, "frelk_pica_rendering_scope", 26) != 0) {
            GTEST_SKIP() << "runs in its own processes as frelk_pica_rendering_scope*";
        }
        SetUpDevice();
        recorded = {};
    }

    VkDevice Device() { return nri->VulkanDevice(); }
    VkCommandBuffer CommandBuffer() { return nri->VulkanCommandBuffer(); }

    // A real target of one colour attachment (RGBA16F) and D32 depth, with resolve targets when
    // multisampled, all moved to their attachment layouts on slot 0.
    struct RealTarget {
        PicaDynamicRenderingTarget target;
        // The target above holds copies of the handles in these textures and does not keep them
        // alive. The two resolve textures stay empty with one sample. The test destroys the
        // textures through the context when it is done.
        NriOwnedTexture2D color, colorResolve, depth, depthResolve;
    };
    RealTarget MakeRealTarget(VkSampleCountFlagBits samples) {
        RealTarget real;
        const auto make = [&](VkFormat format, std::uint32_t usage, VkSampleCountFlagBits count) {
            NriOwnedTexture2D texture;
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value. After a failure the test goes on with whatever the texture
            // holds.
            EXPECT_TRUE(context.CreateOwnedTexture2D({8, 8, format, usage, 1, 1, count, false}, texture));
            return texture;
        };
        // The transfer source bit is there because the colour is copied out at the end. Depth is
        // not read back and goes without it.
        const std::uint32_t colorUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        real.color = make(VK_FORMAT_R16G16B16A16_SFLOAT, colorUsage, samples);
        real.depth = make(VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, samples);
        PicaDynamicRenderingTarget& target = real.target;
        target.colorViews[0] = real.color.colorAttachmentView;
        target.colorImages[0] = real.color.image;
        target.colorFormats[0] = VK_FORMAT_R16G16B16A16_SFLOAT;
        target.depthView = real.depth.depthAttachmentView;
        target.depthImage = real.depth.image;
        target.depthFormat = VK_FORMAT_D32_SFLOAT;
        target.colorAttachmentCount = 1;
        target.width = 8;
        target.height = 8;
        target.sampleCount = samples;
        // Dynamic rendering does not change image layouts by itself, so the images must be in
        // their attachment layouts before Begin. Undefined as the old state drops the contents,
        // which costs nothing for new images.
        std::vector<Frelk::Wexor::NriTextureTransitionDesc> moves = {
            {real.color.image, Move(real.color.image, ResourceAccess::Undefined, ResourceAccess::ColorAttachment)},
            {real.depth.image,
             Move(real.depth.image, ResourceAccess::Undefined, ResourceAccess::DepthStencilAttachment)}};
        // The resolve targets have one sample, as Vulkan requires of the image a resolve writes
        // to. With a single-sample target there is nothing to resolve and they are not made.
        if (samples != VK_SAMPLE_COUNT_1_BIT) {
            real.colorResolve = make(VK_FORMAT_R16G16B16A16_SFLOAT, colorUsage, VK_SAMPLE_COUNT_1_BIT);
            real.depthResolve =
                make(VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT);
            target.colorResolveViews[0] = real.colorResolve.colorAttachmentView;
            target.colorResolveImages[0] = real.colorResolve.image;
            target.depthResolveView = real.depthResolve.depthAttachmentView;
            target.depthResolveImage = real.depthResolve.image;
            moves.push_back({real.colorResolve.image, Move(real.colorResolve.image, ResourceAccess::Undefined,
                                                           ResourceAccess::ColorAttachment)});
            moves.push_back({real.depthResolve.image, Move(real.depthResolve.image, ResourceAccess::Undefined,
                                                           ResourceAccess::DepthStencilAttachment)});
        }
        // One call for two or four images. It comes after the last push_back because growing the
        // vector may move its data.
        EXPECT_TRUE(
            NriInteropAccess::CmdTextureBarriers(context, 0, moves.data(), static_cast<std::uint32_t>(moves.size())));
        return real;
    }

    // Clears the open rendering's colour attachment, ends it and reads back the (resolved) colour texels.
    std::vector<std::uint8_t> ClearEndAndRead(PicaDynamicRenderingScope& scope, const RealTarget& real) {
        // vkCmdClearAttachments is valid only inside an open rendering, so the clear has to come
        // before End. It also stands in for a draw: no pipeline is needed to get a known colour
        // into the attachment.
        const VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {.color = {{0.25f, 0.5f, 0.75f, 1.0f}}}};
        const VkClearRect rect{{{0, 0}, {8, 8}}, 0, 1};
        vkCmdClearAttachments(CommandBuffer(), 1, &clear, 1, &rect);
        scope.End(0, CommandBuffer());
        // With several samples the result is in the resolve image, written when the rendering
        // ends. A multisampled image could not be copied to a buffer anyway.
        const VkImage shown =
            real.target.sampleCount == VK_SAMPLE_COUNT_1_BIT ? real.color.image : real.colorResolve.image;
        // The resolve counts as a colour attachment write, so the same old state is right for both
        // images. Without this barrier the copy could read before the writes are visible.
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(
            context, 0, shown, Move(shown, ResourceAccess::ColorAttachment, ResourceAccess::CopySource)));
        return nri->ReadTexture(*NriInteropAccess::Texture(context, shown), 0, 8, 8, 1, 8);
    }
};

// Half floats of the clear colour (0.25, 0.5, 0.75, 1), little-endian.
const std::vector<std::uint8_t> kClearTexel = {0x00, 0x34, 0x00, 0x38, 0x00, 0x3A, 0x00, 0x3C};

void ExpectEveryTexel(const std::vector<std::uint8_t>& texels, const std::vector<std::uint8_t>& expected) {
    // Each step below takes a full texel, 8 bytes here, so a size that is no multiple of it would
    // send the last range past the end.
    ASSERT_EQ(texels.size() % expected.size(), 0u);
    for (std::size_t offset = 0; offset < texels.size(); offset += expected.size()) {
        // The assertion leaves the helper at the first wrong texel, so one bad image gives one
        // message instead of 64.
        ASSERT_EQ(std::vector<std::uint8_t>(texels.begin() + offset, texels.begin() + offset + expected.size()),
                  expected)
            << "texel " << offset / expected.size();
    }
}

TEST_F(PicaDynamicRenderingScopeTest, RendersAndResolvesAFourSampleFloatTargetOnBothPaths) {
    for (const bool throughNri : {true, false}) {
        SCOPED_TRACE(throughNri ? "NRI path" : "Vulkan path");
        PicaDynamicRenderingScope scope;
        // Passing no context is what selects the Vulkan path here; the other arguments are the
        // same for both.
        ASSERT_TRUE(scope.Initialize(Device(), throughNri ? &context : nullptr, VK_FORMAT_D32_SFLOAT,
                                     VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true))
            << scope.UnavailableReason();
        // A new target for each round, as reading back leaves the shown image in the copy source
        // state and the textures are destroyed at the end.
        const RealTarget real = MakeRealTarget(VK_SAMPLE_COUNT_4_BIT);
        ASSERT_TRUE(scope.Begin(0, CommandBuffer(), real.target));
        EXPECT_TRUE(scope.Active());
        EXPECT_EQ(scope.ActiveOwnedByNri(), throughNri);
        // The four samples hold the same cleared colour, so resolving them must give back exactly
        // that colour.
        ExpectEveryTexel(ClearEndAndRead(scope, real), kClearTexel);
        EXPECT_FALSE(scope.Active());
        // Read after End. Without a context there is nothing to send barriers through NRI with, so
        // the count stays 0.
        EXPECT_EQ(scope.LastNriGlobalBarrierCount(), throughNri ? 2u : 0u);
        for (const NriOwnedTexture2D* texture : {&real.color, &real.colorResolve, &real.depth, &real.depthResolve}) {
            context.DestroyOwnedTexture(texture->image);
        }
    }
}

TEST_F(PicaDynamicRenderingScopeTest, CountsTwoNriBarriersOnlyWhileTheyAreAllowed) {
    for (const char* barriers : {"1", "0"}) {
        SCOPED_TRACE(std::string("WEXOR_GRAPHICS_NRI_PICA_BARRIERS=") + barriers);
        vulkan::ScopedEnvironment environment;
        // Set before the scope is created and initialised, so the value is in place whenever the
        // scope looks at it.
        environment.Set("WEXOR_GRAPHICS_NRI_PICA_BARRIERS", barriers);
        PicaDynamicRenderingScope scope;
        ASSERT_TRUE(scope.Initialize(Device(), &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true));
        const RealTarget real = MakeRealTarget(VK_SAMPLE_COUNT_1_BIT);
        ASSERT_TRUE(scope.Begin(0, CommandBuffer(), real.target));
        // This switch affects the barriers alone: the rendering is still opened through NRI when
        // it is "0".
        EXPECT_TRUE(scope.ActiveOwnedByNri());
        ExpectEveryTexel(ClearEndAndRead(scope, real), kClearTexel);
        // strcmp, because == would compare the addresses of the two strings.
        EXPECT_EQ(scope.LastNriGlobalBarrierCount(), std::strcmp(barriers, "1") == 0 ? 2u : 0u);
        // With one sample no resolve textures were made, so these two are all there is to destroy.
        context.DestroyOwnedTexture(real.color.image);
        context.DestroyOwnedTexture(real.depth.image);
    }
}

TEST_F(PicaDynamicRenderingScopeTest, VulkanPathResolvesTheGeometryGuideBySampleZeroAndStencilOnlyWithItsAspect) {
    struct Row {
        VkFormat depthFormat;
        VkSampleCountFlagBits samples;
        bool stencil;
    };
    for (const Row& row : {Row{VK_FORMAT_D24_UNORM_S8_UINT, VK_SAMPLE_COUNT_4_BIT, true},
                           Row{VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_4_BIT, false},
                           Row{VK_FORMAT_D32_SFLOAT_S8_UINT, VK_SAMPLE_COUNT_1_BIT, true}}) {
        SCOPED_TRACE(row.depthFormat);
        recorded = {};
        PicaDynamicRenderingScope scope;
        // The null context forces the Vulkan path. MIN differs from both modes used for colour, so
        // finding it in the depth attachment shows that it came from this argument.
        ASSERT_TRUE(scope.Initialize(Device(), nullptr, row.depthFormat, VK_RESOLVE_MODE_MIN_BIT, true));
        // Replaced before the first Begin, because the views of the target are made-up numbers
        // that the driver must not see.
        scope.ReplaceRenderingEntryPoints(RecordBegin, RecordEnd);
        ASSERT_TRUE(scope.Begin(0, CommandBuffer(), FakeTarget(8, row.samples)));
        // Fatal, since the checks below read what the entry point recorded.
        ASSERT_EQ(recorded.begins, 1u);
        EXPECT_EQ(recorded.info.renderArea.offset.x, 0);
        EXPECT_EQ(recorded.info.renderArea.offset.y, 0);
        EXPECT_EQ(recorded.info.renderArea.extent.width, 64u);
        EXPECT_EQ(recorded.info.renderArea.extent.height, 32u);
        EXPECT_EQ(recorded.info.layerCount, 1u);
        EXPECT_EQ(recorded.info.viewMask, 0u);
        ASSERT_EQ(recorded.colors.size(), 8u);
        const bool multisampled = row.samples != VK_SAMPLE_COUNT_1_BIT;
        for (std::uint32_t i = 0; i < 8; ++i) {
            const VkRenderingAttachmentInfoKHR& color = recorded.colors[i];
            EXPECT_EQ(color.imageView, Fake<VkImageView>(0x100 + i));
            EXPECT_EQ(color.imageLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            // Loading keeps what the attachment already holds; a rendering must not wipe the
            // results of the one before it.
            EXPECT_EQ(color.loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
            EXPECT_EQ(color.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
            // Attachment 6 takes sample zero while the other seven are averaged. An average could
            // produce a value that none of the samples held.
            const VkResolveModeFlagBits mode = !multisampled ? VK_RESOLVE_MODE_NONE
                                               : i == 6      ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                                             : VK_RESOLVE_MODE_AVERAGE_BIT;
            EXPECT_EQ(color.resolveMode, mode) << "attachment " << i;
            // The target carries resolve views in the single-sample row too, so null here shows
            // that they are left out on purpose.
            EXPECT_EQ(color.resolveImageView, multisampled ? Fake<VkImageView>(0x200 + i) : VK_NULL_HANDLE);
        }
        EXPECT_EQ(recorded.depth.imageView, Fake<VkImageView>(0x300));
        EXPECT_EQ(recorded.depth.imageLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        EXPECT_EQ(recorded.depth.resolveMode, multisampled ? VK_RESOLVE_MODE_MIN_BIT : VK_RESOLVE_MODE_NONE);
        EXPECT_EQ(recorded.depth.resolveImageView, multisampled ? Fake<VkImageView>(0x301) : VK_NULL_HANDLE);
        EXPECT_EQ(recorded.hasStencil, row.stencil);
        // A format with stencil uses the same attachment description for both aspects. For D32 the
        // stencil pointer is null and the depth pointer is not, so the comparison is false.
        EXPECT_EQ(recorded.stencilIsDepth, row.stencil);
        EXPECT_FALSE(scope.ActiveOwnedByNri());
        scope.End(0, CommandBuffer());
        EXPECT_EQ(recorded.ends, 1u);
    }
}

TEST_F(PicaDynamicRenderingScopeTest, RefusedBeginsRecordNothing) {
    PicaDynamicRenderingScope noResolve;
    ASSERT_TRUE(noResolve.Initialize(Device(), nullptr, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_NONE, true));
    noResolve.ReplaceRenderingEntryPoints(RecordBegin, RecordEnd);
    EXPECT_FALSE(noResolve.Begin(0, CommandBuffer(), FakeTarget(2, VK_SAMPLE_COUNT_4_BIT)))
        << "a multisampled target needs a depth resolve mode";
    // The same scope accepts one sample, so the refusal above was about the sample count and the
    // absent resolve mode.
    EXPECT_TRUE(noResolve.Begin(0, CommandBuffer(), FakeTarget(2, VK_SAMPLE_COUNT_1_BIT)));
    noResolve.End(0, CommandBuffer());
    // Clears the begin and end just counted, so the checks below can expect 0.
    recorded = {};

    PicaDynamicRenderingScope scope;
    ASSERT_TRUE(scope.Initialize(Device(), &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true));
    scope.ReplaceRenderingEntryPoints(RecordBegin, RecordEnd);
    struct Row {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*spoil)(PicaDynamicRenderingTarget&);
    };
    const Row rows[] = {
        {"width 0", [](PicaDynamicRenderingTarget& t) { t.width = 0; }},
        {"height 0", [](PicaDynamicRenderingTarget& t) { t.height = 0; }},
        {"no depth view", [](PicaDynamicRenderingTarget& t) { t.depthView = VK_NULL_HANDLE; }},
        {"no colour attachment", [](PicaDynamicRenderingTarget& t) { t.colorAttachmentCount = 0; }},
        {"nine colour attachments", [](PicaDynamicRenderingTarget& t) { t.colorAttachmentCount = 9; }},
        {"a missing colour view", [](PicaDynamicRenderingTarget& t) { t.colorViews[2] = VK_NULL_HANDLE; }},
        {"a missing colour resolve view", [](PicaDynamicRenderingTarget& t) { t.colorResolveViews[1] = {}; }},
        {"no depth resolve view", [](PicaDynamicRenderingTarget& t) { t.depthResolveView = VK_NULL_HANDLE; }},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh, acceptable target and spoils one thing. Three colours put
        // the spoiled views 1 and 2 within the attachment count, and four samples make the resolve
        // views necessary.
        PicaDynamicRenderingTarget target = FakeTarget(3, VK_SAMPLE_COUNT_4_BIT);
        row.spoil(target);
        EXPECT_FALSE(scope.Begin(0, CommandBuffer(), target)) << row.name;
    }
    // The target is acceptable here, so it is the null command buffer that is refused.
    EXPECT_FALSE(scope.Begin(0, VK_NULL_HANDLE, FakeTarget(3, VK_SAMPLE_COUNT_4_BIT)));
    EXPECT_EQ(recorded.begins, 0u);
    EXPECT_FALSE(scope.Active());
    scope.End(0, CommandBuffer());  // nothing open: nothing happens
    EXPECT_EQ(recorded.ends, 0u);

    // The fake target has no images, so it takes the Vulkan path; a second Begin is refused while open.
    ASSERT_TRUE(scope.Begin(0, CommandBuffer(), FakeTarget(3, VK_SAMPLE_COUNT_4_BIT)));
    // The refusal must leave the open rendering as it was: no second begin is recorded, and the
    // End below still closes the first one.
    EXPECT_FALSE(scope.Begin(0, CommandBuffer(), FakeTarget(3, VK_SAMPLE_COUNT_4_BIT)));
    EXPECT_EQ(recorded.begins, 1u);
    EXPECT_EQ(scope.LastNriGlobalBarrierCount(), 0u) << "the refused Begin left the open rendering's count";
    scope.End(0, CommandBuffer());
    EXPECT_EQ(recorded.ends, 1u);
    // The count was 0 while the rendering was open and is 2 after End, so it has to be read after
    // End. Global barriers name no image, which is why made-up views do no harm in the real
    // command buffer.
    EXPECT_EQ(scope.LastNriGlobalBarrierCount(), 2u) << "barriers through NRI also around a Vulkan-path rendering";
}

TEST_F(PicaDynamicRenderingScopeTest, InitializeRefusesWithItsReasons) {
    PicaDynamicRenderingScope scope;
    EXPECT_FALSE(scope.Available());
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering is not initialized");
    // The last argument says whether the extension is there. The device and format are valid, so
    // it alone causes the refusal.
    EXPECT_FALSE(scope.Initialize(Device(), &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_NONE, false));
    EXPECT_EQ(scope.UnavailableReason(), "VK_KHR_dynamic_rendering is unavailable");
    EXPECT_FALSE(scope.Initialize(VK_NULL_HANDLE, &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_NONE, true));
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering received an invalid device");
    // An undefined depth format shares its message with a null device, so the text does not tell
    // the two apart.
    EXPECT_FALSE(scope.Initialize(Device(), &context, VK_FORMAT_UNDEFINED, VK_RESOLVE_MODE_NONE, true));
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering received an invalid device");
    // After a failed Initialize the scope refuses to begin, even with a target it would otherwise
    // take.
    EXPECT_FALSE(scope.Begin(0, CommandBuffer(), FakeTarget(1, VK_SAMPLE_COUNT_1_BIT)));
    // Earlier refusals do not spoil the object. A resolve mode of NONE is accepted here and
    // matters only when a multisampled target arrives.
    ASSERT_TRUE(scope.Initialize(Device(), &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_NONE, true));
    EXPECT_TRUE(scope.Available());
    EXPECT_EQ(scope.UnavailableReason(), "");
    // Shutdown returns the scope to the state and the reason it was created with.
    scope.Shutdown();
    EXPECT_FALSE(scope.Available());
    EXPECT_EQ(scope.UnavailableReason(), "PICA dynamic rendering is not initialized");
}

// WEXOR_TEST_EXPECT_NRI_SCOPE says whether the entry's WEXOR_GRAPHICS_NRI_PICA_SCOPE leaves the NRI path on.
class PicaDynamicRenderingScopeSwitchTest : public PicaDynamicRenderingScopeTest {};

TEST_F(PicaDynamicRenderingScopeSwitchTest, TurnsTheNriPathOffOnlyForZero) {
    const char* expected = std::getenv("WEXOR_TEST_EXPECT_NRI_SCOPE");
    // Checked before the value is turned into a std::string, which must not be built from a null
    // pointer.
    ASSERT_NE(expected, nullptr);
    PicaDynamicRenderingScope scope;
    ASSERT_TRUE(scope.Initialize(Device(), &context, VK_FORMAT_D32_SFLOAT, VK_RESOLVE_MODE_SAMPLE_ZERO_BIT, true));
    // One sample is enough here, since the switch chooses the path and resolving is covered above.
    const RealTarget real = MakeRealTarget(VK_SAMPLE_COUNT_1_BIT);
    ASSERT_TRUE(scope.Begin(0, CommandBuffer(), real.target));
    // Only the text "1" counts as expecting the NRI path; any other value expects the Vulkan path.
    EXPECT_EQ(scope.ActiveOwnedByNri(), std::string(expected) == "1");
    ExpectEveryTexel(ClearEndAndRead(scope, real), kClearTexel);
    // The barriers go through NRI on either path because the scope has a context, so the count is
    // 2 whatever the switch says.
    EXPECT_EQ(scope.LastNriGlobalBarrierCount(), 2u);
}

}  // namespace
}  // namespace wexor::test
