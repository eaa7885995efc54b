/*
 * Puts a VulkanFrameSettings into a known state through its own fields, feeds it one input and
 * compares both the returned flags and what it stored. The rendering settings and the environment
 * lighting are judged against the values taken before, so each is also taken a second time
 * unchanged to show that it was stored. The temporal state follows from the frame's decisions
 * instead, and the last test covers the bookkeeping of resets and invalidations.
 */
#include "frelk/backends/vulkan/core/VulkanFrameSettings.h"

#include <functional>

#include <gtest/gtest.h>

namespace Frelk {
namespace {

using Wexor::GraphicsSettings;

// What the frame start's settings steps store and which histories they hand back to be voided; the
// classifications themselves are FrameEffectDecisions' (FrameEffectDecisionsTest).

TEST(VulkanFrameSettingsTest, RenderingSettingsVoidHistoriesButTheFirstNeverRestartsTheTemporalOne) {
    struct Case {
        const char* name;
        std::uint64_t storedRevision;  // 0: no settings were taken yet
        // Edits a copy of the settings the object already stores, so a row differs from them in
        // the named field alone, or not at all.
        std::function<void(GraphicsSettings&)> change;
        bool shadows;
        bool temporal;
    };
    // Grass quality affects the temporal history only, point shadows the shadow history only, and
    // surface lighting both. With stored revision 0 the temporal column is false throughout, while
    // surface lighting still voids the shadow history.
    const Case cases[] = {
        {"first, unchanged", 0, [](GraphicsSettings&) {}, false, false},
        {"first, grass quality", 0, [](auto& s) { s.Grass.Quality = Wexor::GrassQuality::High; }, false, false},
        {"first, surface lighting", 0,
         [](auto& s) { s.Effects.SurfaceLighting = Wexor::SurfaceLightingMode::PerPixel; }, true, false},
        {"later, unchanged", 5, [](GraphicsSettings&) {}, false, false},
        {"later, grass quality", 5, [](auto& s) { s.Grass.Quality = Wexor::GrassQuality::High; }, false, true},
        {"later, surface lighting", 5,
         [](auto& s) { s.Effects.SurfaceLighting = Wexor::SurfaceLightingMode::PerPixel; }, true, true},
        {"later, point shadows", 5, [](auto& s) { s.Effects.PointShadows.Mode = Wexor::PointShadowMode::CubeMaps; },
         true, false},
    };
    for (const Case& c : cases) {
        VulkanFrameSettings settings;
        settings.settingsRevision_ = c.storedRevision;
        GraphicsSettings next = settings.renderingSettings_;
        c.change(next);
        // Revision 9 differs from both stored values, 0 and 5, yet the unchanged rows expect no
        // reset: a new revision alone voids nothing, only a changed setting does.
        const FrameHistoryResets resets = settings.TakeRenderingSettings(next, 9);
        EXPECT_EQ(resets.invalidateShadowHistory, c.shadows) << c.name;
        EXPECT_EQ(resets.resetTemporalHistory, c.temporal) << c.name;
        EXPECT_EQ(settings.settingsRevision_, 9u) << c.name;
        EXPECT_EQ(settings.renderingSettings_.Grass.Quality, next.Grass.Quality) << c.name;
        EXPECT_EQ(settings.renderingSettings_.Effects.SurfaceLighting, next.Effects.SurfaceLighting) << c.name;
        // Taken again, the same settings void nothing.
        const FrameHistoryResets again = settings.TakeRenderingSettings(next, 10);
        EXPECT_FALSE(again.invalidateShadowHistory || again.resetTemporalHistory) << c.name;
    }
}

TEST(VulkanFrameSettingsTest, EnvironmentLightingIsStoredSoOnlyAChangeVoidsHistories) {
    VulkanFrameSettings settings;
    RendererDuomar::PicaEnvironmentLighting lighting;
    lighting.scopeIdentity = 0x5CE4E;
    lighting.revision = 3;
    lighting.enabled = true;
    // Unlike the first rendering settings, the first lighting restarts the temporal history as
    // well.
    const FrameHistoryResets first = settings.TakeEnvironmentLighting(lighting);
    EXPECT_TRUE(first.resetTemporalHistory);
    EXPECT_TRUE(first.invalidateShadowHistory);
    const FrameHistoryResets same = settings.TakeEnvironmentLighting(lighting);
    EXPECT_FALSE(same.resetTemporalHistory || same.invalidateShadowHistory);
    // Only the identity changes while the revision stays at 3, so a different scope must count as
    // a change even when the revisions happen to match.
    lighting.scopeIdentity = 0x5CE4F;
    const FrameHistoryResets otherScene = settings.TakeEnvironmentLighting(lighting);
    EXPECT_TRUE(otherScene.resetTemporalHistory);
    EXPECT_TRUE(otherScene.invalidateShadowHistory);
    EXPECT_EQ(settings.environmentLighting_.scopeIdentity, 0x5CE4Fu);
}

TEST(VulkanFrameSettingsTest, TemporalStateOfTheFrameDecisions) {
    // The first four values after the name are inputs, the last three the expected outcome. The
    // motion history is cleared exactly when no motion vectors are requested, the temporal history
    // is reset exactly when jitter is off, and the AO flag is lost only when the mode is Off.
    struct Case {
        const char* name;
        bool motion;
        bool jitter;
        bool fxaa;
        Wexor::AmbientOcclusionMode ao;
        bool clearMotionHistory;
        bool resetTemporalHistory;
        bool aoFlagKept;
    };
    using Wexor::AmbientOcclusionMode;
    const Case cases[] = {
        {"temporal frame", true, true, false, AmbientOcclusionMode::MXAO, false, false, true},
        {"motion without jitter", true, false, false, AmbientOcclusionMode::MXAO, false, true, true},
        {"jitter without motion", false, true, true, AmbientOcclusionMode::MXAO, true, false, true},
        {"neither, AO off", false, false, true, AmbientOcclusionMode::Off, true, true, false},
    };
    for (const Case& c : cases) {
        VulkanFrameSettings settings;
        settings.renderingSettings_.Effects.AO.Mode = c.ao;
        // Starts out true so that the row with AO off can show it being cleared.
        settings.frameEffects_.aoFlag = true;
        // Starts out nonzero so that a frame without jitter has to write zeros; an offset left
        // from an earlier frame would fail the comparison below.
        settings.frameEffects_.jitter = {0.25f, 0.25f};
        FrameEffectDecisions decisions;
        decisions.motionVectorsRequested = c.motion;
        decisions.jitterEnabled = c.jitter;
        decisions.fxaaActive = c.fxaa;
        decisions.jitterPhaseCount = 8;
        const FrameTemporalChange change = settings.ApplyTemporalState(decisions);
        EXPECT_EQ(change.clearMotionHistory, c.clearMotionHistory) << c.name;
        EXPECT_EQ(change.resetTemporalHistory, c.resetTemporalHistory) << c.name;
        EXPECT_EQ(settings.frameEffects_.aoFlag, c.aoFlagKept) << c.name;
        EXPECT_EQ(settings.fxaaActive_, c.fxaa) << c.name;
        // With jitter on, the offset must be that of frame 0 in a cycle of 8 phases, matching
        // jitterPhaseCount above; with jitter off, both components must be exactly zero.
        const std::array<float, 2> expected =
            c.jitter ? Wexor::TemporalJitterForFrame(0, 8) : std::array<float, 2>{0.0f, 0.0f};
        EXPECT_EQ(settings.frameEffects_.jitter, expected) << c.name;
    }
}

TEST(VulkanFrameSettingsTest, AResetTemporalHistoryIsCountedAndVoidsItsValidity) {
    VulkanFrameSettings settings;
    // Set beforehand, because the test could not tell a cleared flag from one that was never set.
    settings.frameEffects_.historyValid = true;
    settings.NoteTemporalHistoryReset();
    // One temporal reset against two shadow invalidations gives counts of 1 and 2, so mixed-up
    // counters would fail. Repeated invalidations are counted one by one, not merged.
    settings.NoteShadowHistoryInvalidation();
    settings.NoteShadowHistoryInvalidation();
    EXPECT_FALSE(settings.frameEffects_.historyValid);
    EXPECT_EQ(settings.taaHistoryResets_, 1u);
    EXPECT_EQ(settings.shadowHistoryInvalidations_, 2u);
}

}  // namespace
}  // namespace Frelk
