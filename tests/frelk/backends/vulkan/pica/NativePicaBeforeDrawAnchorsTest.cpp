// The anchors run before a draw on the backend on lavapipe (validation on, any message fails): shadow maps
// only before the draw their anchor names, once per sequence and target, never in a dependency flush; the
// pre-UI commit and snapshot only for UI draws outside native fidelity; the published world debug lines
// drawn into the target there; and the caster records looked up with the frame's index. The anchors are the
// ones the schedule compiles from the published sequences.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::Renderer::BuildExtensionPassSchedulePlan;
using Frelk::RendererDuomar::BuildPicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaCompositionStageAnchor;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::Wexor::NriDirectionalShadowExecuteDesc;
using Frelk::Wexor::NriPointShadowExecuteDesc;

class NativePicaBeforeDrawAnchorsTest : public NativePicaFrameTest {
protected:
    static constexpr std::uint8_t kOpaque = 1;
    static constexpr std::uint8_t kTransparent = 2;
    static constexpr std::uint8_t kUi = 4;

    // Draw views on one 400x240 colour buffer: scene draws of layers 1 to 3, UI draws of layer 4.
    static PicaDrawView DrawView(std::uint64_t drawId, std::uint8_t layer = kOpaque) {
        PicaDrawView view = TargetView(2, 0x18300000, 400, 240);
        view.drawId = drawId;
        view.domain = layer == kUi ? 2 : 1;
        view.layer = layer;
        view.provenance = 1;
        return view;
    }

    // Publishes the views as one sequence and returns their references.
    std::vector<PicaCompositionDrawReference> Publish(
        Backend& vulkan, const std::vector<PicaDrawView>& views, std::uint64_t id,
        PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation) {
        std::vector<PicaCompositionDrawReference> draws;
        for (const PicaDrawView& view : views) {
            draws.push_back(BuildPicaCompositionDrawReference(view));
        }
        const PicaCompositionSequenceView sequence{
            .schema = 5, .sequenceId = id, .draws = draws.data(), .drawCount = draws.size(), .purpose = purpose};
        std::string error;
        EXPECT_TRUE(vulkan.PublishPicaCompositionSequence(sequence, &error)) << error;
        return draws;
    }

    // Consumes the draw, then runs the anchors due before it, as the draw path does.
    static void Reach(Backend& vulkan, Target& target, const PicaDrawView& view,
                      const PicaCompositionDrawReference& reference) {
        Probe::RunBeforeDrawAnchors(vulkan, target, view);
        std::string error;
        ASSERT_TRUE(Probe::ConsumeScheduledDraw(vulkan, reference, &error)) << error;
    }

    // Counts the directional and point executions and keeps the sequences they were authorized for.
    void ScriptShadowPass(Backend& vulkan) {
        Probe::SetShadowSchedulePlans(vulkan, BuildExtensionPassSchedulePlan(101, 3, std::nullopt),
                                      BuildExtensionPassSchedulePlan(102, 3, 9));
        Probe::DirectionalShadows(vulkan).SetExecuteMapForTesting([this](const NriDirectionalShadowExecuteDesc& d) {
            directionalSequences_.push_back(d.authorization.sequenceId);
            return true;
        });
        Probe::DirectionalShadows(vulkan).SetExecutePointMapsForTesting([this](const NriPointShadowExecuteDesc& d) {
            pointSequences_.push_back(d.authorization.sequenceId);
            return true;
        });
    }

    std::vector<std::uint64_t> directionalSequences_;
    std::vector<std::uint64_t> pointSequences_;
};

TEST_F(NativePicaBeforeDrawAnchorsTest, ShadowMapsRenderBeforeTheirDrawOncePerSequenceAndTarget) {
    Backend& vulkan = Start();
    ScriptShadowPass(vulkan);
    OpenFrame(0);
    Probe::OpenDiagnosticsFrame(vulkan, 3);
    Probe::SetFrameNumber(vulkan, 3);  // a scene view is never published for frame 0
    // The first opaque draw is draw 2: the shadow maps' stage-3 anchor stands before it.
    const std::vector<PicaDrawView> views = {DrawView(1, kTransparent), DrawView(2), DrawView(3)};
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, views[0]);

    for (const std::uint64_t sequence : {10ull, 11ull}) {
        SCOPED_TRACE(sequence);
        const auto draws = Publish(vulkan, views, sequence);
        const PicaCompositionStageAnchor* shadows =
            vulkan.CompositionSchedule().FindAnchor(3, BuildPicaCompositionDrawReference(views[0]).target);
        ASSERT_NE(shadows, nullptr);
        EXPECT_EQ(shadows->drawIdentity, 2u);
        Reach(vulkan, target, views[0], draws[0]);  // the anchors name draw 2: nothing for draw 1
        EXPECT_EQ(directionalSequences_.size(), sequence == 10 ? 0u : 1u);
        Probe::RunBeforeDrawAnchors(vulkan, target, views[1]);
        Probe::RunBeforeDrawAnchors(vulkan, target, views[1]);  // the same anchor reached again
        Reach(vulkan, target, views[1], draws[1]);
        Reach(vulkan, target, views[2], draws[2]);
    }
    // Each sequence got its own maps, each once, authorized for its own sequence.
    EXPECT_EQ(directionalSequences_, (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(pointSequences_, (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(Probe::RenderedShadowMapCount(vulkan, false), 2u);
    EXPECT_EQ(Probe::RenderedShadowMapCount(vulkan, true), 2u);
    const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
    // Authorized boundaries whose map was already rendered are duplicates: two maps scheduled.
    EXPECT_EQ(counts.nri_directional_shadow_schedule_authorized_count, 6u);
    EXPECT_EQ(counts.nri_directional_shadow_schedule_duplicate_count, 4u);
    EXPECT_EQ(counts.nri_directional_shadow_attempt_count, 2u);
    // The stage-3 anchor stands before the first opaque draw: both maps were ready before it.
    EXPECT_EQ(counts.nri_directional_shadow_prepared_map_count, 2u);
    EXPECT_EQ(counts.nri_directional_shadow_prepared_map_before_opaque_count, 2u);
    // The scripted execution reaches none of the pass's own stages.
    EXPECT_EQ(counts.nri_directional_shadow_execution_stage, 0u);
    EXPECT_EQ(counts.nri_directional_shadow_pass_count, 2u);
    EXPECT_EQ(counts.nri_point_shadow_map_count, 2u);

    // A frame start empties the sets: the same sequence renders again in the next frame.
    Probe::ResetPicaFrameState(vulkan);
    EXPECT_EQ(Probe::RenderedShadowMapCount(vulkan, false), 0u);
    EXPECT_EQ(Probe::RenderedShadowMapCount(vulkan, true), 0u);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaBeforeDrawAnchorsTest, NoAnchorRunsInADependencyFlushOrWhenUnauthorized) {
    Backend& vulkan = Start();
    ScriptShadowPass(vulkan);
    OpenFrame(0);
    Probe::OpenDiagnosticsFrame(vulkan, 3);
    Probe::SetFrameNumber(vulkan, 3);  // a scene view is never published for frame 0
    const std::vector<PicaDrawView> views = {DrawView(1, kTransparent), DrawView(2)};
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, views[0]);

    auto draws = Publish(vulkan, views, 20, PicaCompositionPurpose::DependencyFlush);
    ASSERT_NE(
        vulkan.CompositionSchedule().FindAnchorBeforeDraw(3, BuildPicaCompositionDrawReference(views[0]).target, 2),
        nullptr);
    Reach(vulkan, target, views[0], draws[0]);
    Reach(vulkan, target, views[1], draws[1]);
    EXPECT_TRUE(directionalSequences_.empty());
    EXPECT_TRUE(pointSequences_.empty());
    {
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(counts.nri_directional_shadow_schedule_boundary_count, 0u);
        EXPECT_EQ(counts.nri_directional_shadow_attempt_count, 0u);
        EXPECT_EQ(counts.nri_directional_shadow_pass_count, 0u);
        EXPECT_EQ(counts.nri_point_shadow_map_attempt_count, 0u);
        EXPECT_EQ(counts.scene_before_ui_snapshot_count + counts.scene_before_ui_transfer_count, 0u);
    }

    // A presentation whose anchor lies ahead of the consumed draws is not authorized (nor marked rendered),
    // and a target without opaque world draws has no anchor at all.
    draws = Publish(vulkan, views, 21);
    Probe::RunBeforeDrawAnchors(vulkan, target, views[1]);
    EXPECT_TRUE(directionalSequences_.empty());
    {
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(counts.nri_directional_shadow_schedule_rejected_count, 1u);
        EXPECT_EQ(counts.nri_directional_shadow_schedule_duplicate_count, 0u);
    }
    EXPECT_EQ(Probe::RenderedShadowMapCount(vulkan, false), 0u);
    Reach(vulkan, target, views[0], draws[0]);
    Reach(vulkan, target, views[1], draws[1]);
    EXPECT_EQ(directionalSequences_, (std::vector<std::uint64_t>{21}));

    const std::vector<PicaDrawView> transparent = {DrawView(1, kTransparent), DrawView(2, kTransparent)};
    draws = Publish(vulkan, transparent, 22);
    EXPECT_TRUE(vulkan.CompositionSchedule().Anchors().empty());
    Reach(vulkan, target, transparent[0], draws[0]);
    Reach(vulkan, target, transparent[1], draws[1]);
    EXPECT_EQ(directionalSequences_.size(), 1u);
    EXPECT_EQ(pointSequences_.size(), 1u);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaBeforeDrawAnchorsTest, ThePreUiCommitAndSnapshotFollowTheFramesFlags) {
    Backend& vulkan = Start();
    Probe::SetEffectsSettings(vulkan, {});  // every screen-space effect off
    ASSERT_TRUE(Probe::DisplayCopiesAvailable(vulkan));
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::OpenDiagnosticsFrame(vulkan, 3);
    Probe::SetFrameNumber(vulkan, 3);
    // The scene ends before the first UI draw: stages 0 and 9 stand before draw 2.
    const std::vector<PicaDrawView> views = {DrawView(1), DrawView(2, kUi), DrawView(3, kUi)};
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, views[0]);
    const PicaCompositionStageAnchor beforeUi{
        .stage = 9, .target = BuildPicaCompositionDrawReference(views[0]).target, .position = 1, .drawIdentity = 2};
    struct Case {
        const char* name;
        bool nativeFidelity;
        bool commit;
        bool snapshot;
        bool committed;
        bool snapshotTaken;
    };
    const Case cases[] = {
        {"no flags: nothing before the UI", false, false, true, false, false},
        {"native fidelity never commits", true, true, true, false, false},
        {"commit alone marks the scene", false, true, false, true, false},
        {"commit and snapshot", false, true, true, true, true},
    };
    std::uint64_t sequence = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe::SetNativeFidelity(vulkan, c.nativeFidelity);
        Probe::SetPreUiFlags(vulkan, c.commit, false);
        Probe::SetBeforeUiSnapshotWanted(vulkan, c.snapshot);
        target.contentSerial = 5;
        target.committedSceneSerial = 0;
        target.beforeUiSnapshotSerial = 0;
        Probe::TakeDiagnosticsFrame(vulkan);  // each case counts in a frame of its own
        const auto draws = Publish(vulkan, views, sequence++);
        ASSERT_NE(vulkan.CompositionSchedule().FindAnchorBeforeDraw(9, beforeUi.target, 2), nullptr);
        EXPECT_EQ(*vulkan.CompositionSchedule().FindAnchorBeforeDraw(9, beforeUi.target, 2), beforeUi);
        Reach(vulkan, target, views[0], draws[0]);
        Reach(vulkan, target, views[1], draws[1]);
        Reach(vulkan, target, views[2], draws[2]);  // a UI draw the anchor does not name
        EXPECT_EQ(target.committedSceneSerial, c.committed ? 5u : 0u);
        EXPECT_EQ(target.contentSerial, 5u) << "committing without a copy takes no new serial";
        EXPECT_EQ(target.beforeUiSnapshotSerial, c.snapshotTaken ? 5u : 0u);
        const Frelk::WexorVulkanFrameDiagnostics after = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(after.scene_before_ui_transfer_count, 0u);
        EXPECT_EQ(after.scene_before_ui_snapshot_count, c.snapshotTaken ? 1u : 0u);
        const auto snapshot = Probe::SceneBeforeUiSnapshots(vulkan).find({2, 0x18300000});
        ASSERT_EQ(snapshot != Probe::SceneBeforeUiSnapshots(vulkan).end(), c.snapshotTaken);
        if (c.snapshotTaken) {
            EXPECT_TRUE(snapshot->second.hasContent);
            EXPECT_EQ(snapshot->second.extent.width, target.width);
            EXPECT_EQ(snapshot->second.extent.height, target.height);
        }
    }
    CloseFrame();
    Finish();
}

TEST_F(NativePicaBeforeDrawAnchorsTest, APublishedLineSetIsDrawnIntoTheTargetBeforeTheUiDraw) {
    Backend& vulkan = Start();
    Probe::SetEffectsSettings(vulkan, {});
    const std::vector<PicaDrawView> views = {DrawView(1), DrawView(2, kUi)};
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, views[0]);
    // A camera 10 units in front of a green line across the view.
    Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspectiveCamera(
        400, 240, -1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 100.0f, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
    Frelk::Wexor::WorldDebugLineSet set;
    set.lines = {{{-5.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}}};
    set.width = 36.0f;  // 12 pixels at 240 / 720
    set.hidden_opacity = 1.0f;
    Frelk::Wexor::WorldDebugLineRuntime::Instance().Publish(set);
    const auto greenTexels = [&] {
        const std::vector<std::uint32_t> texels =
            ReadTexels(target.color, target.width, target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
        return std::count_if(texels.begin(), texels.end(),
                             [](std::uint32_t texel) { return ((texel >> 8) & 0xff) == 0xff && (texel & 0xff) == 0; });
    };
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::SetFrameNumber(vulkan, 30);
    const auto draws = Publish(vulkan, views, 30);
    Reach(vulkan, target, views[0], draws[0]);
    Reach(vulkan, target, views[1], draws[1]);
    CloseFrame();
    Frelk::Wexor::WorldDebugLineRuntime::Instance().Clear();
    // 12 pixels wide over at least a hundred pixels of length: far more than this many texels.
    EXPECT_GT(greenTexels(), 400) << "the line reached the target";
    Finish();
}

TEST_F(NativePicaBeforeDrawAnchorsTest, WithAmbientOcclusionOnTheSceneIsComposedBeforeTheFirstUiDraw) {
    Backend& vulkan = Start();
    Frelk::Wexor::EffectsSettings effects;
    effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::GTAO;
    Probe::SetEffectsSettings(vulkan, effects);
    ASSERT_TRUE(Probe::DisplayCopiesAvailable(vulkan));
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::SetFrameNumber(vulkan, 3);
    // The commit is asked for too, so the scene is marked committed whether or not the effect pass could
    // give the composition a canvas of its own here.
    Probe::SetPreUiFlags(vulkan, true, false);
    const std::vector<PicaDrawView> views = {DrawView(1), DrawView(2), DrawView(3, kUi)};
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, views[0]);
    target.contentSerial = 5;
    target.committedSceneSerial = 0;
    const auto draws = Publish(vulkan, views, 40);
    Reach(vulkan, target, views[0], draws[0]);
    Reach(vulkan, target, views[1], draws[1]);
    EXPECT_EQ(target.committedSceneSerial, 0u) << "nothing is composed before the scene ends";
    Reach(vulkan, target, views[2], draws[2]);
    EXPECT_NE(target.committedSceneSerial, 0u) << "the scene was composed and committed before the UI draw";
    EXPECT_EQ(target.committedSceneSerial, target.contentSerial);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaBeforeDrawAnchorsTest, ACasterKeyLookedUpByTwoDrawsInOneFrameIsNeverReturnedAgain) {
    Backend& vulkan = Start();
    const Frelk::RendererDuomar::PicaTemporalIdentity identity{.owner = 1, .instance = 2, .part = 3, .lifetime = 4};
    Probe::SetFrameNumber(vulkan, 7);
    auto* record = Probe::ShadowCasterAnchor(vulkan, 0x55, identity, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->lastFrame, 7u);
    EXPECT_EQ(Probe::ShadowCasterAnchor(vulkan, 0x55, identity, 1), record);
    Probe::SetFrameNumber(vulkan, 8);
    EXPECT_EQ(Probe::ShadowCasterAnchor(vulkan, 0x55, identity, 2), record) << "a new draw id in a new frame";
    EXPECT_EQ(Probe::ShadowCasterAnchor(vulkan, 0x55, identity, 3), nullptr);
    Probe::SetFrameNumber(vulkan, 9);
    EXPECT_EQ(Probe::ShadowCasterAnchor(vulkan, 0x55, identity, 3), nullptr);
    EXPECT_EQ(Probe::ShadowCasterAnchor(vulkan, 0, identity, 3), nullptr);
    EXPECT_EQ(Probe::ShadowCasterAnchors(vulkan).size(), 1u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
