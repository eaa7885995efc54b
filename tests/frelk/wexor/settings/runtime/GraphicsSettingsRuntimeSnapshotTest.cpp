// What the renderer gets: the rendering snapshot's filters and scene environment, and the values the
// renderer publishes for the panels.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace Frelk::Wexor {
namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;
using Frelk::RendererDuomar::PicaRimLightSettings;
using Frelk::RendererDuomar::ShadowCasterFaces;
using Testing::RuntimeUnderTest;
using Capability = GraphicsCapability;

// Every effect the filters touch switched on, as validation leaves it when every capability is there:
// restored through the preference path, the runtime holds it although the renderer reported less.
GraphicsSettings Everything(SurfaceLightingMode lighting, GlobalIlluminationMode gi, AmbientOcclusionMode ao) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.SurfaceLighting = lighting;
    settings.Effects.GlobalIllumination.Mode = gi;
    settings.Effects.AO.Mode = ao;
    // Shadows are switched on in both kinds, since the filter has to drop directional and point
    // shadows together.
    settings.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    settings.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    settings.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    settings.Effects.Toon.OutlineEnabled = true;
    settings.Grass.Quality = GrassQuality::High;
    // The validator sees the full set of capabilities here, so it does not remove what the
    // individual cases want the runtime to filter later.
    return GraphicsSettingsService::Validate(settings, AllAvailableGraphicsCapabilities()).Settings;
}

// What the rendering snapshot should hold. One flag stands for both shadow modes, and another for
// the group of effects that only the native override changes.
struct Filtered {
    GlobalIlluminationMode gi;
    AmbientOcclusionMode ao;
    bool shadows;
    bool nativeLook;  // native surface lighting, and grass, toon, outline and reflections off
};

struct FilterCase {
    const char* name;
    SurfaceLightingMode lighting;
    GlobalIlluminationMode gi;
    AmbientOcclusionMode ao;
    // The capabilities reported as available. Those left out are simply never reported, which
    // counts as not available.
    std::vector<Capability> capabilities;
    bool nativeOverride;
    Filtered expected;
};

TEST(GraphicsSettingsRuntimeSnapshotTest, RenderingSnapshotsDropWhatCannotRun) {
    using L = SurfaceLightingMode;
    using G = GlobalIlluminationMode;
    using A = AmbientOcclusionMode;
    const std::vector<Capability> all = {Capability::BrixelizerGi, Capability::ScreenSpaceGi, Capability::Mxao,
                                         Capability::Cacao};
    // The cases separate three causes. Missing capabilities remove only the GI or AO mode that
    // needs them, and shadows stay. Native lighting removes shadows and GI but keeps an AO mode
    // that can run: with all reported, MXAO stays. The override removes all of it, even GTAO,
    // which runs with no capability reported.
    const std::vector<FilterCase> cases = {
        {"per pixel, all there",
         L::PerPixel,
         G::BrixelizerGI,
         A::MXAO,
         all,
         false,
         {G::BrixelizerGI, A::MXAO, true, false}},
        {"per pixel PBR, nothing there",
         L::PerPixelPBR,
         G::BrixelizerGI,
         A::MXAO,
         {},
         false,
         {G::Off, A::Off, true, false}},
        {"screen-space GI needs its own capability",
         L::PerPixelPBR,
         G::ScreenSpaceGI,
         A::CACAO,
         {Capability::BrixelizerGi, Capability::Mxao},
         false,
         {G::Off, A::Off, true, false}},
        {"screen-space GI and CACAO there",
         L::PerPixelPBR,
         G::ScreenSpaceGI,
         A::CACAO,
         {Capability::ScreenSpaceGi, Capability::Cacao},
         false,
         {G::ScreenSpaceGI, A::CACAO, true, false}},
        {"GTAO needs nothing", L::PerPixelPBR, G::Off, A::GTAO, {}, false, {G::Off, A::GTAO, true, false}},
        {"native lighting has no shadows or GI",
         L::Native,
         G::BrixelizerGI,
         A::MXAO,
         all,
         false,
         {G::Off, A::MXAO, false, false}},
        {"native PBR likewise", L::NativePBR, G::ScreenSpaceGI, A::CACAO, {}, false, {G::Off, A::Off, false, false}},
        {"native override", L::PerPixelPBR, G::BrixelizerGI, A::GTAO, all, true, {G::Off, A::Off, false, true}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case, so that capabilities and the override do not carry over.
        RuntimeUnderTest subject(nullptr);
        GraphicsSettingsRuntime& runtime = subject.runtime;
        for (const Capability capability : c.capabilities) {
            runtime.SetCapability(capability, true, "");
        }
        const GraphicsSettings chosen = Everything(c.lighting, c.gi, c.ao);
        // These two stop the case if validation altered the requested modes, since it would then
        // be testing another combination than its name says.
        ASSERT_EQ(chosen.Effects.GlobalIllumination.Mode, c.gi);
        ASSERT_EQ(chosen.Effects.AO.Mode, c.ao);
        // Apply would validate against the reported capabilities and switch the effects off in the
        // stored settings, leaving the rendering filter nothing to do. Restoring keeps them.
        runtime.RestorePreferences(chosen, false);
        if (c.nativeOverride) {
            runtime.ToggleNativePresentationOverride();
        }
        const VersionedGraphicsSettings snapshot = runtime.SnapshotForRendering();
        const EffectsSettings& effects = snapshot.settings.Effects;
        const bool native = c.expected.nativeLook;
        // Lighting is replaced only by the override. A case that merely lacks capabilities keeps
        // the chosen mode, for example PerPixelPBR with GI off.
        EXPECT_EQ(effects.SurfaceLighting, native ? L::Native : chosen.Effects.SurfaceLighting);
        EXPECT_EQ(effects.GlobalIllumination.Mode, c.expected.gi);
        EXPECT_EQ(effects.AO.Mode, c.expected.ao);
        EXPECT_EQ(effects.DirectionalShadows.Mode,
                  c.expected.shadows ? DirectionalShadowMode::VirtualShadowMaps : DirectionalShadowMode::Off);
        EXPECT_EQ(effects.PointShadows.Mode, c.expected.shadows ? PointShadowMode::CubeMaps : PointShadowMode::Off);
        // Grass, toon, outline and reflections stay on under native lighting as well; only the
        // override takes them away.
        EXPECT_EQ(snapshot.settings.Grass.Quality, native ? GrassQuality::Off : GrassQuality::High);
        EXPECT_EQ(effects.Toon.Mode, native ? ToonMode::Off : ToonMode::PostProcessPreview);
        EXPECT_EQ(effects.Toon.OutlineEnabled, !native);
        EXPECT_EQ(effects.Reflections.Mode, native ? ReflectionMode::Off : ReflectionMode::HiZ);
        // The stored settings keep the user's choices.
        EXPECT_TRUE(Testing::SameWrittenSettings(runtime.Snapshot(), chosen));
        // Filtering makes a changed copy but is no change of the settings, so both snapshots carry
        // the same revision.
        EXPECT_EQ(snapshot.revision, runtime.SnapshotWithRevision().revision);
    }
}

// Fills members in different parts of the structure, so that one lost or wrongly passed on shows
// up in the comparison. The two flags are the ones that decide how much the runtime lets through.
PicaEnvironmentLighting SceneEnvironment(bool enabled, bool rim) {
    PicaEnvironmentLighting environment;
    environment.scopeIdentity = 0x5CE4E;
    environment.enabled = enabled;
    environment.pointLights[2].intensity = 3.0f;
    environment.pointLights[3].enabled = false;
    environment.rimLight.enabled = rim;
    environment.rimLight.intensity = 6.0f;
    environment.rimLight.color = {0.1f, 0.2f, 0.3f};
    environment.shadowCasterFaces = ShadowCasterFaces::InteriorShells;
    return environment;
}

// The expected environment is a function of the published one, so that a case can say which part
// survives without repeating the values.
struct EnvironmentCase {
    const char* name;
    PicaEnvironmentLighting published;
    GraphicsPreset preset;
    SurfaceLightingMode lighting;
    bool nativeOverride;
    std::function<PicaEnvironmentLighting(const PicaEnvironmentLighting&)> expected;
};

TEST(GraphicsSettingsRuntimeSnapshotTest, TheSceneEnvironmentReachesOnlyModernLighting) {
    const auto none = [](const PicaEnvironmentLighting&) { return PicaEnvironmentLighting{}; };
    const auto whole = [](const PicaEnvironmentLighting& published) { return published; };
    // A rim light that is off goes back to its defaults as a whole: the intensity of 6 and the
    // colour must not travel along with the cleared flag.
    const auto withoutRim = [](const PicaEnvironmentLighting& published) {
        PicaEnvironmentLighting expected = published;
        expected.rimLight = PicaRimLightSettings{};
        return expected;
    };
    // Built up from an empty environment, so only the three members copied here may survive. The
    // rim light is dropped although that case publishes it as enabled.
    const auto identityOnly = [](const PicaEnvironmentLighting& published) {
        PicaEnvironmentLighting expected;
        expected.scopeIdentity = published.scopeIdentity;
        expected.pointLights = published.pointLights;
        expected.shadowCasterFaces = published.shadowCasterFaces;
        return expected;
    };
    using L = SurfaceLightingMode;
    // The checks are layered: native lighting or the override blocks everything, then a disabled
    // environment is cut down to its scene members, and only an enabled one has its rim light
    // looked at.
    const std::vector<EnvironmentCase> cases = {
        {"enabled goes whole", SceneEnvironment(true, true), GraphicsPreset::Custom, L::PerPixelPBR, false, whole},
        {"a disabled rim is reset", SceneEnvironment(true, false), GraphicsPreset::Enhanced, L::PerPixelPBR, false,
         withoutRim},
        {"disabled passes its scene only", SceneEnvironment(false, true), GraphicsPreset::Custom, L::PerPixelPBR, false,
         identityOnly},
        {"native lighting", SceneEnvironment(true, true), GraphicsPreset::Custom, L::NativePBR, false, none},
        {"native override", SceneEnvironment(true, true), GraphicsPreset::Custom, L::PerPixelPBR, true, none},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeUnderTest subject(nullptr);
        GraphicsSettingsRuntime& runtime = subject.runtime;
        GraphicsSettings settings;
        settings.Preset = c.preset;
        settings.Effects.SurfaceLighting = c.lighting;
        runtime.RestorePreferences(settings, false);
        // Restoring validates too. If the preset or the lighting had been changed on the way, the
        // case would not reach the branch it is named for.
        ASSERT_EQ(runtime.Snapshot().Preset, c.preset);
        ASSERT_EQ(runtime.Snapshot().Effects.SurfaceLighting, c.lighting);
        runtime.PublishSceneEnvironment(c.published);
        if (c.nativeOverride) {
            runtime.ToggleNativePresentationOverride();
        }
        // Read after the override is switched, so the filter is shown to work on the environment
        // when the snapshot is taken, not when it is published.
        EXPECT_TRUE(runtime.SnapshotForRendering().environment == c.expected(c.published));
        // The plain snapshot never carries the environment, not even in the case where rendering
        // gets it whole.
        EXPECT_TRUE(runtime.SnapshotWithRevision().environment == PicaEnvironmentLighting{});
    }
}

TEST(GraphicsSettingsRuntimeSnapshotTest, TheNativeOverrideIsARevision) {
    RuntimeUnderTest subject(nullptr);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    // In place before the first toggle, because the last check compares the full text and a missed
    // line would fail it.
    VuriTest::LogCapture log;
    EXPECT_FALSE(runtime.NativePresentationOverrideActive());
    runtime.ToggleNativePresentationOverride();
    EXPECT_TRUE(runtime.NativePresentationOverrideActive());
    // A runtime starts at revision 1, so each toggle raises it by one, to 2 and then 3. Whoever
    // compares revisions thus notices the override although the settings stay the same.
    EXPECT_EQ(runtime.SnapshotWithRevision().revision, 2u);
    runtime.ToggleNativePresentationOverride();
    EXPECT_FALSE(runtime.NativePresentationOverrideActive());
    EXPECT_EQ(runtime.SnapshotForRendering().revision, 3u);
    // An exact comparison: one line per toggle and nothing else.
    EXPECT_EQ(log.Text(), "[info] F2 native presentation override: on\n[info] F2 native presentation override: off\n");
}

TEST(GraphicsSettingsRuntimeSnapshotTest, DisplayMetricsKeepTheSceneExtentWhileTheOutputStays) {
    RuntimeUnderTest subject(nullptr);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    const GraphicsDisplayMetrics start = runtime.DisplayMetrics();
    // What a panel reads before anything is published: a neutral scale and an output size of zero.
    EXPECT_EQ(start.renderScale, 1.0f);
    EXPECT_EQ(start.windowMode, WindowMode::Windowed);
    EXPECT_EQ(start.outputWidth, 0u);

    runtime.PublishDisplayMetrics({1280, 720, 1280, 720, 1.0f, WindowMode::Windowed});
    // The extent the renderer really uses replaces the 1280 by 720 that came with the metrics.
    runtime.PublishSceneExtent(640, 360);
    // Output size and render scale are as before, so the 1 by 1 scene extent in this call is
    // ignored and 640 by 360 stays. The window mode is taken over all the same.
    runtime.PublishDisplayMetrics({1280, 720, 1, 1, 1.0f, WindowMode::Borderless});
    GraphicsDisplayMetrics metrics = runtime.DisplayMetrics();
    EXPECT_EQ(metrics.sceneWidth, 640u);
    EXPECT_EQ(metrics.sceneHeight, 360u);
    EXPECT_EQ(metrics.windowMode, WindowMode::Borderless);

    struct Change {
        const char* name;
        GraphicsDisplayMetrics published;
    };
    // Each entry builds on the one before: the width goes from 1280 to 1920, then the height from
    // 720 to 1080, then the scale from 1.0 to 0.5. Reordering them would change more than one
    // value per step. The first also returns to Windowed, which the check above has shown not to
    // matter by itself.
    const Change changes[] = {
        {"width", {1920, 720, 1920, 720, 1.0f, WindowMode::Windowed}},
        {"height", {1920, 1080, 1920, 1080, 1.0f, WindowMode::Windowed}},
        {"render scale", {1920, 1080, 960, 540, 0.5f, WindowMode::Windowed}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A value that no published entry uses, so an extent that was wrongly kept is easy to
        // tell. In the last step 7 by 7 must give way to 960 by 540.
        runtime.PublishSceneExtent(7, 7);
        runtime.PublishDisplayMetrics(change.published);
        metrics = runtime.DisplayMetrics();
        EXPECT_EQ(metrics.sceneWidth, change.published.sceneWidth);
        EXPECT_EQ(metrics.sceneHeight, change.published.sceneHeight);
    }
}

TEST(GraphicsSettingsRuntimeSnapshotTest, PublishedStatusAndCapabilitiesReadBackAsCopies) {
    RuntimeUnderTest subject(nullptr);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    // Before the renderer publishes anything, the status reads as off and not ready.
    EXPECT_EQ(runtime.GlobalIlluminationStatus().mode, GlobalIlluminationMode::Off);
    EXPECT_FALSE(runtime.GlobalIlluminationStatus().ready);
    runtime.PublishGlobalIlluminationStatus({GlobalIlluminationMode::ScreenSpaceGI, false, "warming up"});
    EXPECT_EQ(runtime.GlobalIlluminationStatus().mode, GlobalIlluminationMode::ScreenSpaceGI);
    EXPECT_EQ(runtime.GlobalIlluminationStatus().reason, "warming up");

    // A capability nobody has reported still has a reason to show, and it differs from one
    // reported as unavailable, whose own reason is kept below.
    EXPECT_EQ(runtime.Capabilities().Get(Capability::Mxao).reason, "capability not reported");
    runtime.SetCapability(Capability::Mxao, false, "module missing");
    GraphicsCapabilities copy = runtime.Capabilities();
    // Changes only the copy. If the runtime handed out its own object, a panel could switch a
    // capability on here and the next check would fail.
    copy.Set(Capability::Mxao, true, "");
    EXPECT_FALSE(runtime.Capabilities().Has(Capability::Mxao));
    EXPECT_EQ(runtime.Capabilities().Get(Capability::Mxao).reason, "module missing");
}

}  // namespace
}  // namespace Frelk::Wexor
