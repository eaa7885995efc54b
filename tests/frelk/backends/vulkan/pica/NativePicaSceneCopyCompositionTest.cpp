// The scene composition for copies on lavapipe (validation on, any message fails): the frame state it
// needs, and a pre-UI anchor that is not the schedule's reached anchor for the draw, refused before any
// pass runs, with the import left empty; composition mode 2 hands over the target's own colour; and
// scripted plans whose composition pass is missing, reads an unbound guide or asks for the canvas.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::GpuTextureCopySourceImport;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaCompositionStageAnchor;
using Frelk::RendererDuomar::PicaCompositionTargetReference;

constexpr std::uint64_t kNamespace = 2;
constexpr std::uint32_t kColor = 0x18300000;
constexpr PicaCompositionTargetReference kReference{kNamespace, kColor, kColor + 0x100000, 40, 24, 0, 3};
// Starts at 0x18500000, clear of the 0x18300000 and 0x18400000 that kReference names, so the
// schedule cannot take the two for one target.
constexpr PicaCompositionTargetReference kOther{kNamespace, kColor + 0x200000, 0, 40, 24, 0, 3};

// An opaque world draw, or with `ui` a UI draw.
PicaCompositionDrawReference Draw(std::uint64_t drawId, const PicaCompositionTargetReference& target, bool ui = false) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    draw.target = target;
    // Domain and layer change together. The step from a world draw to a UI draw on one target is
    // what gives the anchor test its pre-UI anchors.
    draw.domain = ui ? 2 : 1;
    draw.layer = ui ? 4 : 1;
    draw.provenance = 1;
    return draw;
}

// An import that is anything but empty, so a refusal visibly resets it.
GpuTextureCopySourceImport Filled(VkImage image) {
    // Every field set here differs from what ExpectEmpty wants, for example width 7 against 0 and
    // encoding 1 against 2. A field that a refusal forgot to reset would therefore show.
    GpuTextureCopySourceImport import;
    import.image = image;
    import.format = VK_FORMAT_B8G8R8A8_UNORM;
    import.width = 7;
    import.height = 9;
    import.sourceShaderRead = true;
    import.encoding = 1;
    import.sceneEffects = true;
    return import;
}

// Empty does not mean all zero: the format goes back to RGBA8 and the encoding to 2, so an import
// merely cleared to zero bytes would fail here.
void ExpectEmpty(const GpuTextureCopySourceImport& import) {
    EXPECT_EQ(import.image, VK_NULL_HANDLE);
    EXPECT_EQ(import.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(import.width, 0u);
    EXPECT_EQ(import.height, 0u);
    EXPECT_FALSE(import.sourceShaderRead);
    EXPECT_EQ(import.encoding, 2);
    EXPECT_FALSE(import.sceneEffects);
}

// The check the composition canvas's device wait goes through: success passes, any other result (a
// positive status too) names the call and the signed result.
TEST(NativeVkCheckTest, NamesTheCallAndTheSignedResult) {
    EXPECT_NO_THROW(Probe::CheckNativeVk(VK_SUCCESS, "vkDeviceWaitIdle(native scene composition canvas)"));
    // The two rows guard both signs. Printed as unsigned, -4 would read 4294967292, and a check
    // for negative results alone would let VK_INCOMPLETE, which is 5, pass.
    for (const auto& [result, message] : {
             std::pair{VK_ERROR_DEVICE_LOST,
                       "vkDeviceWaitIdle(native scene composition canvas) failed with VkResult -4"},
             std::pair{VK_INCOMPLETE, "vkDeviceWaitIdle(native scene composition canvas) failed with VkResult 5"},
         }) {
        try {
            Probe::CheckNativeVk(result, "vkDeviceWaitIdle(native scene composition canvas)");
            // Reached only when the call returned without throwing. The macro records the failure
            // and the loop goes on to the next row.
            ADD_FAILURE() << "accepted " << result;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), message);
        }
    }
}

class NativePicaSceneCopyCompositionTest : public NativePicaFrameTest {};

TEST_F(NativePicaSceneCopyCompositionTest, RefusesWithoutAFrameOrAValidScheduleAndResetsTheImport) {
    Backend& vulkan = Start();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kColor, 40, 24), 40, 24);
    GpuTextureCopySourceImport import = Filled(target.color.image);
    std::string error;
    EXPECT_FALSE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error)) << "outside a frame";
    EXPECT_EQ(error, "native scene boundary has no composable frame state");
    ExpectEmpty(import);

    OpenFrame(0);
    // The frame stays open here, so the schedule is the only thing lacking. The first half of the
    // test lacked the frame itself.
    Probe::CompositionSchedule(vulkan).Reset();
    import = Filled(target.color.image);
    // Both halves expect the same text, so a message left over from the first would satisfy the
    // second check even if the call wrote none.
    error.clear();
    EXPECT_FALSE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error)) << "no valid schedule";
    EXPECT_EQ(error, "native scene boundary has no composable frame state");
    ExpectEmpty(import);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaSceneCopyCompositionTest, APreUiAnchorMustBeTheReachedScheduleAnchorOfTheDraw) {
    Backend& vulkan = Start();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kColor, 40, 24), 40, 24);
    OpenFrame(0);
    // Each target's scene ends before its UI draw: the pre-UI anchors stand before draws 2 and 4.
    const std::vector<PicaCompositionDrawReference> draws = {Draw(1, kReference), Draw(2, kReference, true),
                                                             Draw(3, kOther), Draw(4, kOther, true)};
    // The view holds only a pointer and a count, so the vector has to stay alive while the view is
    // in use.
    const PicaCompositionSequenceView sequence{
        .schema = 5, .sequenceId = 1, .draws = draws.data(), .drawCount = draws.size()};
    std::string error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(sequence, &error)) << error;
    auto& schedule = Probe::CompositionSchedule(vulkan);
    // Both lookups return pointers into the schedule. The cases below depend on which object is
    // pointed at, not only on its contents.
    const PicaCompositionStageAnchor* beforeTwo = schedule.FindAnchorBeforeDraw(9, kReference, 2);
    const PicaCompositionStageAnchor* beforeFour = schedule.FindAnchorBeforeDraw(9, kOther, 4);
    ASSERT_NE(beforeTwo, nullptr);
    ASSERT_NE(beforeFour, nullptr);
    // One draw, draw 1, stands ahead of this anchor, so it counts as unreached with 0 draws
    // consumed and as reached with 1.
    EXPECT_EQ(beforeTwo->position, 1u);
    const PicaCompositionStageAnchor lookalike = *beforeTwo;  // equal, but not the schedule's own

    struct Case {
        const char* name;
        // A running total, not a step. Consumption only goes up, so the row with 0 has to come
        // first.
        std::uint64_t consumed;  // draws consumed before the copy
        std::uint64_t drawId;
        const PicaCompositionStageAnchor* anchor;
    };
    for (const Case& row :
         {Case{"an anchor not yet reached", 0, 2, beforeTwo}, Case{"another target's anchor", 1, 2, beforeFour},
          Case{"a copy of the anchor", 1, 2, &lookalike}}) {
        SCOPED_TRACE(row.name);
        // The consumed count is also the index of the next draw. The second row goes from 0 to 1
        // by consuming draws[0], which is draw 1, and the third finds 1 already and consumes
        // nothing. In both, the anchor before draw 2 is reached, so only the pointer handed in is
        // wrong.
        while (schedule.ConsumedDrawCount() < row.consumed) {
            ASSERT_TRUE(Probe::ConsumeScheduledDraw(vulkan, draws[schedule.ConsumedDrawCount()], &error)) << error;
        }
        GpuTextureCopySourceImport import = Filled(target.color.image);
        error.clear();
        EXPECT_FALSE(vulkan.ComposeNativePicaSceneForCopy(target, row.drawId, import, &error, row.anchor));
        EXPECT_EQ(error, "native pre-UI composition has no reached schedule anchor");
        ExpectEmpty(import);
    }
    // The 1 is the draw the loop itself consumed; three refused copies added nothing to it.
    EXPECT_EQ(schedule.ConsumedDrawCount(), 1u) << "a refusal consumes nothing";
    CloseFrame();
    Finish();
}

TEST_F(NativePicaSceneCopyCompositionTest, ModeTwoHandsOverTheTargetsOwnColour) {
    Backend& vulkan = Start();
    // The target is made at 80×48 for a 40×24 view, so the size checks below tell the real image
    // size from the view's size.
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kColor, 40, 24), 80, 48);
    OpenFrame(0);
    const PicaCompositionSequenceView empty{.schema = 5, .sequenceId = 1};
    std::string error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(empty, &error)) << error;
    // The image starts as null here, so finding the target's image afterwards proves that the call
    // wrote it.
    GpuTextureCopySourceImport import = Filled(VK_NULL_HANDLE);
    // Draw 4 is not in the empty sequence and no anchor is passed; the copy succeeds all the same.
    ASSERT_TRUE(vulkan.ComposeNativePicaSceneForCopy(target, 4, import, &error)) << error;
    EXPECT_EQ(import.image, target.color.image);
    EXPECT_EQ(import.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(import.width, 80u);
    EXPECT_EQ(import.height, 48u);
    EXPECT_FALSE(import.sourceShaderRead) << "the target's colour is no canvas and stays a colour attachment";
    EXPECT_EQ(import.encoding, 2);
    EXPECT_FALSE(import.sceneEffects) << "the scene was never resolved through the effects";
    CloseFrame();
    Finish();
}

// Which scripted change the plan hook makes.
int planEdit = 0;

// The hook receives only the plan and its input, so the test chooses the edit through planEdit,
// which must be set before the composition is asked for.
void EditPlan(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput&) {
    using Frelk::Wexor::DisplayEffectPass;
    using Frelk::Wexor::EffectResource;
    using Frelk::Wexor::EffectResourceAccess;
    switch (planEdit) {
        case 1:
            plan.graph.passes.clear();
            break;
        case 2:
            // FogGuide is the read this edit has beyond case 3, and nothing in the test draws into
            // the target to fill it.
            Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::SceneComposition,
                                                {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                                                 {EffectResource::FogGuide, EffectResourceAccess::Read}});
            break;
        case 3:  // a canvas composition whose pass does not write the canvas: its barrier plan has no output
            plan.outputResource = EffectResource::ComposedScene;
            Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::SceneComposition,
                                                {{EffectResource::DisplaySource, EffectResourceAccess::Read}});
            break;
        // With planEdit at 0 the plan passes through unchanged, even while the hook is installed.
        default:
            break;
    }
}

TEST_F(NativePicaSceneCopyCompositionTest, ScriptedPlansThatCannotComposeFailWithAnEmptyImport) {
    Backend& vulkan = Start();
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kColor, 40, 24), 40, 24);
    OpenFrame(0);
    const PicaCompositionSequenceView empty{.schema = 5, .sequenceId = 1};
    std::string error;
    ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(empty, &error)) << error;
    // The hook is set through a free function, not on this backend, so it would outlast the test
    // if it were not taken out. It goes in after the last ASSERT, which could otherwise return
    // early and leave it behind.
    Frelk::Wexor::SetDisplayEffectPlanTestHook(&EditPlan);
    struct Case {
        int edit;
        const char* message;
    };
    // The loop checks with EXPECT only, so a failing row still reaches the lines below that remove
    // the hook.
    for (const Case& row : {Case{1, "native scene boundary has no declared composition pass"},
                            Case{2, "display effect pass has unresolved declared reads: SceneComposition"},
                            Case{3, "native scene composition pass is unavailable"}}) {
        SCOPED_TRACE(row.message);
        planEdit = row.edit;
        // Refilled for each row, since the refusal before it left the import empty and a second
        // reset would go unseen.
        GpuTextureCopySourceImport import = Filled(target.color.image);
        error.clear();
        EXPECT_FALSE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error));
        EXPECT_EQ(error, row.message);
        ExpectEmpty(import);
    }
    Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
    planEdit = 0;
    CloseFrame();
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
