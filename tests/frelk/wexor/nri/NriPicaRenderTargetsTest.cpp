// The image set of a native PICA render target: its validators, count and initial transition plan as pure
// functions, and on lavapipe (synchronisation validation and NRI validation on) the owner creating the set
// and the initialisation pass bringing every image to its initial state and contents, read back texel by
// texel. The switches of both are read in an isolated entry of their own.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriPicaRenderTargetInitPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"
#include "tests/frelk/wexor/nri/support/NriPicaPassFixture.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaAttachmentRequirements;
using Frelk::Wexor::NriPicaRenderTargetDesc;
using Frelk::Wexor::NriPicaRenderTargetImages;
using Frelk::Wexor::NriPicaRenderTargetInitDesc;
using Frelk::Wexor::NriPicaRenderTargetInitPass;
using Frelk::Wexor::NriPicaRenderTargetOwner;
using Frelk::Wexor::ResourceAccess;
using Images = NriPicaRenderTargetImages;

// A set with exactly the slots the sample count and requirements call for, with made-up handles.
Images FullSet(std::uint32_t sampleCount, std::uint8_t requirements) {
    // Which slots are filled is decided by the same predicate the library offers, so the result
    // fits the sample count and requirements by construction. Tests then break it on purpose by
    // adding or removing one slot.
    Images images;
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        if (Frelk::Wexor::NriPicaRenderTargetSlotPresent(slot, sampleCount, {requirements})) {
            // Slot 7 becomes 0x1007, for example: handles that are distinct and not null. They may
            // be compared but must not reach Vulkan.
            images[slot] = reinterpret_cast<VkImage>(static_cast<std::uintptr_t>(0x1000 + slot));
        }
    }
    return images;
}

TEST(NriPicaRenderTargetImagesTest, ValidatorsAcceptExactlyTheSlotsTheTargetCallsFor) {
    struct Row {
        const char* name;
        std::uint32_t samples;
        std::uint8_t requirements;
        int removeSlot;  // -1: none
        int addSlot;     // -1: none
        bool valid;
    };
    // The invalid rows each differ from a complete set by one slot. A single requirement bit, as
    // in the 0x01 row, calls for the whole group of guides.
    const std::vector<Row> rows = {
        {"colour only", 1, 0, -1, -1, true},
        {"guides", 1, 0x3f, -1, -1, true},
        {"guides multisampled", 4, 0x01, -1, -1, true},
        {"colour multisampled", 4, 0, -1, -1, true},
        {"multisampled slot at one sample", 1, 0, -1, Images::kMultisampledDepth, false},
        {"multisampled guide without guides", 4, 0, -1, Images::kFirstMultisampledGuide, false},
        {"one guide missing", 1, 0x3f, 4, -1, false},
        {"guide without requirements", 1, 0, -1, 2, false},
        {"shadow missing", 1, 0, Images::kShadow, -1, false},
        {"depth missing", 4, 0, Images::kDepth, -1, false},
        {"multisampled colour missing", 4, 0, Images::kMultisampledColor, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NriPicaRenderTargetInitDesc desc{
            0, 64, 32, VK_FORMAT_D32_SFLOAT, row.samples, {row.requirements}, FullSet(row.samples, row.requirements)};
        if (row.removeSlot >= 0) {
            desc.images[row.removeSlot] = VK_NULL_HANDLE;
        }
        if (row.addSlot >= 0) {
            desc.images[row.addSlot] = reinterpret_cast<VkImage>(std::uintptr_t{0x9999});
        }
        // Both validators are given the same set and must agree: the one for the description has
        // to refuse whatever the one for the images refuses.
        EXPECT_EQ(Frelk::Wexor::ValidateNriPicaRenderTargetImages(desc.images, row.samples, {row.requirements}),
                  row.valid);
        EXPECT_EQ(Frelk::Wexor::ValidateNriPicaRenderTargetInitDesc(desc), row.valid);
    }
    NriPicaRenderTargetInitDesc desc{0, 64, 32, VK_FORMAT_D32_SFLOAT, 1, {}, FullSet(1, 0)};
    desc.width = 0;
    EXPECT_FALSE(Frelk::Wexor::ValidateNriPicaRenderTargetInitDesc(desc));
    // The width is restored before the format is spoiled, so the second refusal has one possible
    // cause.
    desc.width = 64;
    desc.depthFormat = VK_FORMAT_UNDEFINED;
    EXPECT_FALSE(Frelk::Wexor::ValidateNriPicaRenderTargetInitDesc(desc));
}

TEST(NriPicaRenderTargetImagesTest, CountsAndInitialTransitionsFollowTheSet) {
    // A full set has 9 single-sampled images (colour, six guides, shadow, depth) and 8
    // multisampled ones, as the shadow has no multisampled twin. With one sample and no guides,
    // the colour, shadow and depth remain.
    EXPECT_EQ(Frelk::Wexor::CountNriPicaRenderTargetImages(FullSet(4, 0x3f)), 17u);
    EXPECT_EQ(Frelk::Wexor::CountNriPicaRenderTargetImages(FullSet(1, 0)), 3u);
    EXPECT_EQ(Frelk::Wexor::CountNriPicaRenderTargetImages(Images{}), 0u);

    struct Row {
        std::uint32_t samples;
        std::uint8_t requirements;
        std::uint32_t barriers;
    };
    // The last row needs multisampled integer images, which lavapipe cannot make: only here is it run.
    for (const Row& row : {Row{1, 0, 4}, Row{1, 0x3f, 10}, Row{4, 0, 6}, Row{4, 0x3f, 18}}) {
        SCOPED_TRACE(std::to_string(row.samples) + " samples, requirements " + std::to_string(row.requirements));
        const Images images = FullSet(row.samples, row.requirements);
        const auto plan = Frelk::Wexor::PlanNriPicaRenderTargetInitTransitions(images);
        EXPECT_EQ(plan.BarrierCount(), row.barriers);
        // The plan lists one transition per image, so its count is one below BarrierCount().
        EXPECT_EQ(plan.count, Frelk::Wexor::CountNriPicaRenderTargetImages(images));
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < plan.count; ++i) {
            const auto& transition = plan.transitions[i];
            EXPECT_NE(images[transition.slot], VK_NULL_HANDLE);
            // Strictly rising slots rule out duplicates. Together with the count and the null
            // check above, this means each image present gets exactly one transition. The first
            // entry is exempt because slot 0 is not greater than the starting value 0.
            EXPECT_TRUE(i == 0 || transition.slot > previous) << "slot order";
            previous = transition.slot;
            ResourceAccess expected = ResourceAccess::ColorAttachment;
            if (transition.slot == Images::kShadow) {
                // The shadow is cleared as a storage image and not as an attachment, so its first
                // state differs from that of the others.
                expected = ResourceAccess::StorageClear;
            } else if (transition.slot == Images::kDepth || transition.slot == Images::kMultisampledDepth) {
                expected = ResourceAccess::DepthStencilAttachment;
            }
            EXPECT_EQ(transition.after, expected) << "slot " << transition.slot;
        }
    }
}

TEST(NriPicaRenderTargetImagesTest, SlotsCarryTheirFormatsAndUsages) {
    using Frelk::Wexor::DescribeNriPicaRenderTargetSlot;
    // Slots 3 and 6 are guides with formats of their own, and 15 is the multisampled twin of 6, so
    // it shares the format and takes the sample count. Slot 7, the shadow, stays R32_UINT whatever
    // depth format is given, while slot 16 takes on that format.
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(3, VK_FORMAT_D32_SFLOAT, 4).format, VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(6, VK_FORMAT_D32_SFLOAT, 4).format, VK_FORMAT_R32G32B32A32_UINT);
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(15, VK_FORMAT_D32_SFLOAT, 4).format, VK_FORMAT_R32G32B32A32_UINT);
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(15, VK_FORMAT_D32_SFLOAT, 4).sampleCount, 4u);
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(7, VK_FORMAT_D32_SFLOAT, 4).format, VK_FORMAT_R32_UINT);
    EXPECT_EQ(DescribeNriPicaRenderTargetSlot(16, VK_FORMAT_D24_UNORM_S8_UINT, 2).format, VK_FORMAT_D24_UNORM_S8_UINT);
    // Every image a storage clear or a clear-by-rendering touches can be a transfer destination.
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        EXPECT_NE(
            DescribeNriPicaRenderTargetSlot(slot, VK_FORMAT_D32_SFLOAT, 4).usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT, 0u)
            << "slot " << slot;
    }
    EXPECT_NE(DescribeNriPicaRenderTargetSlot(0, VK_FORMAT_D32_SFLOAT, 1).usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 0u);
}

// The fixture initialises the owner and the pass but creates no images. Each test creates and
// destroys its own sets, so a test that creates one must also wait for the device before
// destroying it if work was submitted.
class NriPicaRenderTargetLavapipeTest : public NriPicaPassTest {
protected:
    void SetUp() override {
        SetUpDevice("frelk_nri_pica_render_targets_lavapipe");
        if (nri != nullptr) {
            ASSERT_TRUE(owner.Initialize(context)) << owner.UnavailableReason();
            ASSERT_TRUE(init.Initialize(context)) << init.UnavailableReason();
        }
    }
    void TearDown() override {
        if (nri != nullptr) {
            Submit();  // what the test left recorded runs before its objects go
            vkDeviceWaitIdle(nri->VulkanDevice());
            init.Shutdown();
            owner.Shutdown();
        }
        NriPicaPassTest::TearDown();
    }

    NriPicaRenderTargetOwner owner;
    NriPicaRenderTargetInitPass init;
};

// The initial contents of each single-sampled slot as the readback sees them.
void ExpectInitialContents(std::uint32_t slot, const std::vector<TexelWords>& texels) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    // Without this check an empty readback would pass, as the loop would compare nothing.
    ASSERT_FALSE(texels.empty());
    for (const TexelWords& texel : texels) {
        if (slot == Images::kShadow) {
            ASSERT_EQ(texel[0], 0xFFFFFFFFu);
        } else if (slot == 6) {
            // The unsigned-integer geometry guide receives float bits: alpha holds 1.0f's pattern.
            ASSERT_EQ(texel, (TexelWords{0, 0, 0, 0x3F800000u}));
        } else if (slot == Images::kDepth) {
            ASSERT_EQ(FloatOf(texel[0]), 1.0f);
        } else {
            // Indexed by slot for 0 to 5. The geometry guide, the shadow and the depth are handled
            // by the branches above, so the table is not read past its end.
            static const float kExpected[6][4] = {{0, 0, 0, 0}, {0.5f, 0.5f, 1, 0}, {0, 0, 0, 0},
                                                  {0, 0, 0, 0}, {1, 1, 1, 0},       {0, 0, 0, 1}};
            // 128/255 is 0.5/255 away from 0.5, which fits the tolerance of 0.6/255. A channel
            // meant to be 0 or 1 that is off by a whole step of 1/255 still fails.
            for (int c = 0; c < 4; ++c) {
                // RGBA8 stores 0.5 as 128/255.
                ASSERT_NEAR(FloatOf(texel[c]), kExpected[slot][c], 0.6 / 255.0) << "component " << c;
            }
        }
    }
}

TEST_F(NriPicaRenderTargetLavapipeTest, CreatedTargetsStartWithTheirInitialContents) {
    struct Row {
        std::uint32_t samples;
        std::uint8_t requirements;
        VkFormat depth;
        std::uint32_t barriers;
        std::uint32_t images;
    };
    // The multisampled row leaves the guides out because lavapipe cannot make multisampled integer
    // images. The last row gets the same 9 images from one bit as the second row gets from six.
    for (const Row& row : {Row{1, 0, VK_FORMAT_D32_SFLOAT, 4, 3}, Row{1, 0x3f, VK_FORMAT_D32_SFLOAT, 10, 9},
                           Row{4, 0, VK_FORMAT_D32_SFLOAT, 6, 5}, Row{1, 0x01, VK_FORMAT_D32_SFLOAT_S8_UINT, 10, 9}}) {
        SCOPED_TRACE(std::to_string(row.samples) + " samples, requirements " + std::to_string(row.requirements));
        const std::uint32_t width = 20;
        const std::uint32_t height = 12;
        Images images;
        ASSERT_TRUE(owner.Create({width, height, row.depth, row.samples, {row.requirements}}, images));
        EXPECT_EQ(Frelk::Wexor::CountNriPicaRenderTargetImages(images), row.images);
        for (const VkImage image : images.slots) {
            // Slots the target does not call for stay null. Every handle that is present must be
            // known to the context as one of its textures.
            EXPECT_TRUE(image == VK_NULL_HANDLE || context.OwnsTexture(image));
        }
        ASSERT_TRUE(init.Execute({0, width, height, row.depth, row.samples, {row.requirements}, images}));
        EXPECT_EQ(init.LastBarrierCount(), row.barriers);
        // The count covers the multisampled images too: with four samples, 5 images are cleared
        // although only three of them are read back below.
        EXPECT_EQ(init.LastClearedImageCount(), row.images);
        Submit();
        for (std::uint32_t slot = 0; slot <= Images::kDepth; ++slot) {
            // The loop ends at the depth slot because Vulkan cannot copy a multisampled image
            // straight to a buffer. A depth format with stencil is left out of the readback as
            // well, so for that row the depth is covered by the counts alone.
            if (images[slot] == VK_NULL_HANDLE || (slot == Images::kDepth && row.depth != VK_FORMAT_D32_SFLOAT)) {
                continue;
            }
            // These are the states the pass must leave behind. The shadow is expected in shader
            // storage, although its clear ran in another state.
            const ResourceAccess state = slot == Images::kShadow  ? ResourceAccess::ShaderStorage
                                         : slot == Images::kDepth ? ResourceAccess::DepthStencilAttachment
                                                                  : ResourceAccess::ColorAttachment;
            const bool integer = slot == 6 || slot == Images::kShadow;
            ExpectInitialContents(slot, Fetch(images[slot], state, width, height, integer));
        }
        // The GPU may still be using the images after the readback, and they must not be destroyed
        // until it has finished.
        vkDeviceWaitIdle(nri->VulkanDevice());
        owner.Destroy(images);
        for (const VkImage image : images.slots) {
            // Passes whether Destroy nulls the handles or leaves them in place, as long as the
            // context no longer owns them.
            EXPECT_FALSE(image != VK_NULL_HANDLE && context.OwnsTexture(image));
        }
    }
}

TEST_F(NriPicaRenderTargetLavapipeTest, RefusalsLeaveNothingBehind) {
    Images images;
    // A leftover handle is planted so that the count below proves a refused Create empties the set
    // it was given.
    images[0] = reinterpret_cast<VkImage>(std::uintptr_t{0x42});
    EXPECT_FALSE(owner.Create({16, 16, VK_FORMAT_UNDEFINED, 1, {}}, images));
    EXPECT_EQ(Frelk::Wexor::CountNriPicaRenderTargetImages(images), 0u);
    EXPECT_FALSE(owner.Create({0, 16, VK_FORMAT_D32_SFLOAT, 1, {}}, images));

    // The diffuse albedo guide has no slot: the set is valid, the eighth attachment never exists.
    for (const std::uint8_t requirements : {std::uint8_t{0x40}, std::uint8_t{0x7f}}) {
        ASSERT_TRUE(owner.Create({16, 16, VK_FORMAT_D32_SFLOAT, 1, {requirements}}, images));
        EXPECT_FALSE(init.Execute({0, 16, 16, VK_FORMAT_D32_SFLOAT, 1, {requirements}, images}));
        // Zero in both counters shows that the refusal came before any barrier or clear.
        EXPECT_EQ(init.LastBarrierCount(), 0u);
        EXPECT_EQ(init.LastClearedImageCount(), 0u);
        owner.Destroy(images);
    }
    ASSERT_TRUE(owner.Create({16, 16, VK_FORMAT_D32_SFLOAT, 1, {}}, images));
    EXPECT_FALSE(init.Execute({1, 16, 16, VK_FORMAT_D32_SFLOAT, 1, {}, images})) << "slot 1 has no command buffer";
    // The set was made for one sample and has no multisampled slots, so a description asking for
    // four does not match it.
    EXPECT_FALSE(init.Execute({0, 16, 16, VK_FORMAT_D32_SFLOAT, 4, {}, images})) << "sample count and set differ";
    owner.Destroy(images);
    Submit();  // nothing was recorded: the command buffer is still empty and valid

    // Neither object is initialised, so their reasons are the ones they start with, and Create
    // must refuse without a context.
    NriPicaRenderTargetInitPass fresh;
    NriPicaRenderTargetOwner freshOwner;
    EXPECT_EQ(fresh.UnavailableReason(), "NRI PICA render-target initialization is not initialized");
    EXPECT_EQ(freshOwner.UnavailableReason(), "NRI PICA render-target ownership is not initialized");
    EXPECT_FALSE(freshOwner.Create({16, 16, VK_FORMAT_D32_SFLOAT, 1, {}}, images));
    // The pass returns to its starting reason. TearDown shuts it down once more, so a second
    // Shutdown has to be harmless.
    init.Shutdown();
    EXPECT_FALSE(init.Available());
    EXPECT_EQ(init.UnavailableReason(), "NRI PICA render-target initialization is not initialized");
}

// Runs in its own entry with both switches set to "0".
TEST(NriPicaRenderTargetSwitchTest, ZeroTurnsOwnershipAndInitializationOff) {
    // The variable is checked for null before a std::string is built from it. In a process of any
    // other name the switches may be unset, and the test is skipped.
    if (std::getenv("WEXOR_ISOLATED") == nullptr ||
        std::string(std::getenv("WEXOR_ISOLATED")) != "frelk_nri_pica_render_targets_switched_off") {
        GTEST_SKIP() << "runs in its own process as frelk_nri_pica_render_targets_switched_off";
    }
    Frelk::Wexor::NriInteropContext context;  // never initialised: the switch is read first
    NriPicaRenderTargetOwner owner;
    NriPicaRenderTargetInitPass init;
    // The owner and the pass report reasons of their own, so each is checked separately.
    EXPECT_FALSE(owner.Initialize(context));
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA render-target ownership disabled by environment");
    EXPECT_FALSE(init.Initialize(context));
    EXPECT_EQ(init.UnavailableReason(), "NRI PICA render-target initialization disabled by environment");
}

}  // namespace
}  // namespace wexor::test
