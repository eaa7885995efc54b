// The guide barriers around the effect passes: which of the depth and guide images each builder moves, the
// access, layout, aspect and stage masks of each barrier, and the counts of wanted and missing images.
#include "frelk/wexor/nri/PicaGuideBarriers.h"

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::Wexor::CompiledEffectPass;
using Frelk::Wexor::DisplayEffectResourceTable;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;

// The enumerator's value is the bit position, so a resource with value 5 gives 0x20. The 1 is
// widened to 64 bits before the shift because a 32-bit shift could not reach values of 32 and
// above.
std::uint64_t Bit(EffectResource resource) {
    return std::uint64_t{1} << static_cast<std::uint32_t>(resource);
}

// Binds the scene depth and two guides and leaves the fog guide unbound, which the attachment test
// relies on. The handles are plain numbers, since nothing here calls Vulkan with them. The checks
// are EXPECT because gtest's ASSERT macros need a function that returns void.
DisplayEffectResourceTable BoundTable() {
    DisplayEffectResourceTable table;
    const Frelk::Wexor::SceneColorEncoding none{};
    EXPECT_TRUE(table.BindImage(EffectResource::SceneDepth, 0x100, 0x101, VK_FORMAT_D32_SFLOAT, 64, 32, 1, none));
    EXPECT_TRUE(table.BindImage(EffectResource::NormalGuide, 0x200, 0x201, VK_FORMAT_R8G8B8A8_UNORM, 64, 32, 1, none));
    EXPECT_TRUE(
        table.BindImage(EffectResource::MaterialGuide, 0x300, 0x301, VK_FORMAT_R8G8B8A8_UNORM, 64, 32, 1, none));
    return table;
}

// Mixes the cases the sampling builder has to tell apart: plain reads, a ReadWrite use, write-only
// uses, and a read of SceneView, which is neither the depth nor a guide.
CompiledEffectPass Reflections() {
    CompiledEffectPass pass;
    pass.name = "Reflections";
    pass.uses = {{EffectResource::SceneView, EffectResourceAccess::Read},
                 {EffectResource::SceneDepth, EffectResourceAccess::Read},
                 {EffectResource::NormalGuide, EffectResourceAccess::ReadWrite},
                 {EffectResource::MaterialGuide, EffectResourceAccess::Read},
                 {EffectResource::FogGuide, EffectResourceAccess::Write},
                 {EffectResource::Reflections, EffectResourceAccess::Write}};
    return pass;
}

// A use is wanted when it reads the depth or a guide, and it becomes a barrier when its bit is not
// in the mask passed last. Access and layout are set per barrier, while the whole plan shares one
// pair of stage masks.
TEST(PicaGuideBarriersTest, SamplingMovesWhatThePassReadsAndIsNotSampledYet) {
    const DisplayEffectResourceTable table = BoundTable();
    // A null pass is valid input and gives an empty plan, even with all three images bound.
    const auto none = Frelk::Wexor::BuildPicaGuideSamplingBarriers(nullptr, table, 0);
    EXPECT_EQ(none.barrierCount, 0u);
    EXPECT_EQ(none.wantedCount, 0u) << "no pass wants nothing";

    const CompiledEffectPass pass = Reflections();
    const auto plan = Frelk::Wexor::BuildPicaGuideSamplingBarriers(&pass, table, 0);
    // Fatal, because the checks below index into the barriers and mean nothing if the count is
    // wrong.
    ASSERT_EQ(plan.barrierCount, 3u);
    // Of the six uses, SceneDepth, NormalGuide and MaterialGuide count. ReadWrite counts as a
    // read, and SceneView is left out although it is read.
    EXPECT_EQ(plan.wantedCount, 3u) << "the fog guide is only written";
    EXPECT_EQ(plan.missingCount, 0u);
    EXPECT_EQ(plan.movedMask,
              Bit(EffectResource::SceneDepth) | Bit(EffectResource::NormalGuide) | Bit(EffectResource::MaterialGuide));
    EXPECT_EQ(plan.sourceStageMask, 0x700u);
    EXPECT_EQ(plan.destinationStageMask, 0x880u);
    // The depth comes first and the normal guide second; the checks below depend on that order.
    const VkImageMemoryBarrier& depth = plan.barriers[0];
    EXPECT_EQ(depth.image, reinterpret_cast<VkImage>(std::uintptr_t{0x100}));
    EXPECT_EQ(depth.srcAccessMask, 0x600u);
    EXPECT_EQ(depth.dstAccessMask, 0x20u);
    EXPECT_EQ(depth.oldLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(depth.newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The aspect has to match the format: D32_SFLOAT holds no stencil, so the depth bit stands
    // alone even though the old layout names depth and stencil.
    EXPECT_EQ(depth.subresourceRange.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);
    // Ignored queue families make this a plain layout and access change with no transfer of
    // ownership between queues.
    EXPECT_EQ(depth.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    EXPECT_EQ(depth.subresourceRange.levelCount, 1u);
    EXPECT_EQ(depth.subresourceRange.layerCount, 1u);
    const VkImageMemoryBarrier& normal = plan.barriers[1];
    EXPECT_EQ(normal.srcAccessMask, 0x180u);
    EXPECT_EQ(normal.oldLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(normal.subresourceRange.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);

    // A guide already sampled is not moved again.
    const auto again = Frelk::Wexor::BuildPicaGuideSamplingBarriers(&pass, table, Bit(EffectResource::NormalGuide));
    EXPECT_EQ(again.barrierCount, 2u);
    // The moved mask reports this plan's moves only; bits passed in as already sampled are not
    // copied into it.
    EXPECT_EQ(again.movedMask & Bit(EffectResource::NormalGuide), 0u);
}

TEST(PicaGuideBarriersTest, UnboundImagesAreCountedAsMissing) {
    DisplayEffectResourceTable table = BoundTable();
    // Two different ways to have no image: the material guide loses its binding, while SceneDepth
    // stays bound, but to an object.
    table.Unbind(EffectResource::MaterialGuide);
    const int object = 0;
    ASSERT_TRUE(table.BindSemanticObject(EffectResource::SceneDepth, &object, sizeof(object), 1));
    const CompiledEffectPass pass = Reflections();
    const auto plan = Frelk::Wexor::BuildPicaGuideSamplingBarriers(&pass, table, 0);
    EXPECT_EQ(plan.wantedCount, 3u);
    EXPECT_EQ(plan.missingCount, 2u) << "a semantic binding is not an image";
    // Missing images do not stop the others from moving: 3 wanted less 2 missing leaves the normal
    // guide's barrier.
    EXPECT_EQ(plan.barrierCount, 1u);
    EXPECT_EQ(plan.movedMask, Bit(EffectResource::NormalGuide));
}

TEST(PicaGuideBarriersTest, AttachmentBarriersReverseEverySampledImage) {
    DisplayEffectResourceTable table = BoundTable();
    // Four bits go in and three are wanted, because Reflections is not a guide. The fog guide is
    // wanted but unbound, so two barriers remain, the depth and then the material guide.
    const auto plan = Frelk::Wexor::BuildPicaGuideAttachmentBarriers(
        table, Bit(EffectResource::SceneDepth) | Bit(EffectResource::MaterialGuide) | Bit(EffectResource::FogGuide) |
                   Bit(EffectResource::Reflections));
    EXPECT_EQ(plan.wantedCount, 3u) << "only the depth and the guides are this builder's";
    EXPECT_EQ(plan.missingCount, 1u) << "the fog guide is not bound";
    ASSERT_EQ(plan.barrierCount, 2u);
    // The stage masks are those of the sampling plan with source and destination swapped, and so
    // are the access masks and layouts below.
    EXPECT_EQ(plan.sourceStageMask, 0x880u);
    EXPECT_EQ(plan.destinationStageMask, 0x700u);
    EXPECT_EQ(plan.barriers[0].srcAccessMask, 0x20u);
    EXPECT_EQ(plan.barriers[0].dstAccessMask, 0x600u);
    EXPECT_EQ(plan.barriers[0].newLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(plan.barriers[1].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(plan.barriers[1].newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(plan.barriers[1].dstAccessMask, 0x180u);
    // An empty mask means nothing was sampled, so nothing is wanted even though images are bound.
    EXPECT_EQ(Frelk::Wexor::BuildPicaGuideAttachmentBarriers(table, 0).wantedCount, 0u);
}

}  // namespace
}  // namespace wexor::test
