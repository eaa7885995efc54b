// The screen-space GI provider without a device: the state before Initialize, the work factor, the pass
// settings and surface bytes it derives from the user's settings, and the test hooks the display graph's tests
// script the provider with.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

namespace {

using namespace Frelk::Wexor;

// Valid plan with one managed output that moves from compute storage to shader read. The hook test
// reads the two transitions per execution back through the barrier counters, so changing that
// number here changes what it must expect.
EffectPassBarrierPlan GiPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::GlobalIlluminationDiffuse, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

// Null handles and default structures go into each call, so no Vulkan device is needed, and the
// refusals have to come before any of them is used.
TEST(ScreenSpaceGiProvider, BeforeInitializeNothingRunsAndNothingIsRecorded) {
    ScreenSpaceGiProvider provider;
    // Read before the first Prepare, which shows that the text comes from construction and not
    // from a refused call.
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_FALSE(provider.Prepare());
    EXPECT_FALSE(provider.Available());
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    const ScreenSpaceGiFrame frame;
    const GlobalIlluminationSettings settings;
    const NriEffectGraphTransientImageBinding output;
    // Execute asks Prepare first, whose answer stands.
    EXPECT_FALSE(provider.Execute(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_FALSE(provider.ClearOutput(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    // Execute and ClearOutput were both handed a plan that asks for two transitions, so zero here
    // shows that they refused before emitting a barrier.
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    EXPECT_EQ(provider.SampledDepthView(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, 4, 4), VK_NULL_HANDLE);
    // A reset is counted with no instance; invalidation and shutdown are safe in any state.
    provider.ResetHistory();
    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 2u);
    provider.InvalidateScreenResources();
    // The second call finds nothing left to release; it must disturb neither the reason nor the
    // counters checked below.
    provider.Shutdown();
    provider.Shutdown();
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_EQ(provider.Stats().historyResets, 2u);  // counters outlive a shutdown
}

TEST(ScreenSpaceGiProvider, SupportedForwardsThePassCheckForANullDevice) {
    // The starting text makes an untouched reason visible: the check has to overwrite it. The
    // direct call to the pass check then has to give the same words, so the provider adds no
    // wording of its own.
    std::string reason = "unchanged";
    EXPECT_FALSE(ScreenSpaceGiProvider::Supported(VK_NULL_HANDLE, reason));
    EXPECT_EQ(reason, "no Vulkan device");
    std::string passReason;
    EXPECT_FALSE(Frelk::Renderer::DiffuseGi::DiffuseGiPassSupported(VK_NULL_HANDLE, passReason));
    EXPECT_EQ(passReason, reason);
}

TEST(ScreenSpaceGiProvider, WorkFactorIsFourForAQuarterAndTwoOtherwise) {
    EXPECT_EQ(ScreenSpaceGiWorkFactor(GlobalIlluminationResolution::Quarter), 4u);
    EXPECT_EQ(ScreenSpaceGiWorkFactor(GlobalIlluminationResolution::Half), 2u);
    // A value cast from 7 takes the same factor as Half, so an unexpected setting still gives a
    // usable factor and not 0.
    EXPECT_EQ(ScreenSpaceGiWorkFactor(static_cast<GlobalIlluminationResolution>(7)), 2u);
}

namespace DiffuseGi = Frelk::Renderer::DiffuseGi;

TEST(ScreenSpaceGiProvider, PassSettingsFollowTheUsersScreenSpaceSettings) {
    GlobalIlluminationSettings settings;
    // A reference into settings, so the writes further down, the loop's included, change what the
    // next conversion reads.
    ScreenSpaceGlobalIlluminationSettings& ssgi = settings.ScreenSpace;
    // The integer settings all differ from one another (3, 24, 32, 5), so two fields swapped in
    // the conversion would fail the checks.
    ssgi.Sections = 3;
    ssgi.RadialCandidates = 24;
    ssgi.Sectors = 32;
    // 120.5 and 12.25 are exact in binary, so widening float to double loses nothing and plain
    // equality holds.
    ssgi.Radius = 120.5f;
    ssgi.Thickness = 12.25f;
    ssgi.Temporal = false;
    ssgi.FilterLevels = 5;
    const DiffuseGi::PassSettings pass = ScreenSpaceGiPassSettings(settings);
    DiffuseGi::PassSettings expected = DiffuseGi::DefaultPassSettings();
    // One call turns shading normals on for the expected settings. The gather, upsample, temporal
    // and filter flags are compared one by one below, so a single stage left behind is caught.
    DiffuseGi::SetPassShadingNormals(expected, true);
    EXPECT_EQ(pass.gather.Radius, 120.5);
    EXPECT_EQ(pass.gather.Thickness, 12.25);
    EXPECT_EQ(pass.gather.Sections, 3u);
    EXPECT_EQ(pass.gather.Sectors, 32u);
    EXPECT_EQ(pass.gather.Candidates, 24u);
    // Compared with a literal and not with the defaults, so a retuned default cannot change this
    // exponent unnoticed.
    EXPECT_EQ(pass.gather.RadialExponent, 1.5);
    EXPECT_FALSE(pass.temporal.enabled);
    // Infinity equals itself, so plain equality works, and no finite flow can exceed this value.
    EXPECT_EQ(pass.temporal.movingFlow, std::numeric_limits<double>::infinity());
    EXPECT_EQ(pass.filter.levels, 5u);
    EXPECT_EQ(pass.gather.ShadingNormals, expected.gather.ShadingNormals);
    EXPECT_EQ(pass.upsampleShadingNormals, expected.upsampleShadingNormals);
    EXPECT_EQ(pass.temporal.shadingNormals, expected.temporal.shadingNormals);
    EXPECT_EQ(pass.filter.shadingNormals, expected.filter.shadingNormals);
    // What the user's settings do not name stays the pass's own tuning.
    EXPECT_EQ(pass.gather.Schedule, expected.gather.Schedule);
    EXPECT_EQ(pass.hierarchy.Levels, expected.hierarchy.Levels);

    // The highlight clamp becomes the output limit only when it is on and validation is off.
    struct Case {
        float clamp;
        bool validation;
        double limit;
    };
    // Taken from the pass and not written as a number, so the cases stay right when the default is
    // retuned.
    const double defaultLimit = DiffuseGi::DefaultPassSettings().outputLimit;
    // A clamp of 0 or -1 counts as off and keeps the default. The two cases with 8 differ only in
    // validation: off gives a limit of 8.0, on gives the default again.
    const Case cases[] = {
        {0.0f, false, defaultLimit}, {8.0f, false, 8.0}, {8.0f, true, defaultLimit}, {-1.0f, false, defaultLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clamp);
        ssgi.HighlightClamp = c.clamp;
        ssgi.Validation = c.validation;
        // The trace shows only the clamp, which is 8 in two cases; the validation flag in the
        // message tells them apart.
        EXPECT_EQ(ScreenSpaceGiPassSettings(settings).outputLimit, c.limit) << c.validation;
    }
}

TEST(ScreenSpaceGiProvider, SurfaceBytesArePassBuffersAndTheFullResolutionOutput) {
    GlobalIlluminationSettings settings;
    // The factor is written out and not asked from ScreenSpaceGiWorkFactor, so a wrong factor
    // there cannot appear on both sides of the comparison.
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        GlobalIlluminationResolution scale;
        std::uint32_t factor;
    };
    // 17 by 9 does not divide evenly by 4, so the last case also needs the provider to round the
    // work extent as MakeWorkScaleExtent does.
    const Case cases[] = {{400, 240, GlobalIlluminationResolution::Quarter, 4},
                          {400, 240, GlobalIlluminationResolution::Half, 2},
                          {1280, 720, GlobalIlluminationResolution::Half, 2},
                          {17, 9, GlobalIlluminationResolution::Quarter, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        settings.ScreenSpace.WorkScale = c.scale;
        const DiffuseGi::PassResourcePlan plan =
            DiffuseGi::PlanPassResources(DiffuseGi::MakeWorkScaleExtent(c.width, c.height, c.factor),
                                         ScreenSpaceGiPassSettings(settings), DiffuseGi::PassInputLayout{}, 256);
        // With zero pass bytes the comparison below would test the output term alone.
        ASSERT_GT(plan.PassBytes(), 0u);
        // The output costs 8 bytes a texel at full size whatever the work scale: 400 by 240 adds
        // 768000 bytes. Widening the width first makes the whole product 64 bits wide.
        EXPECT_EQ(ScreenSpaceGiSurfaceBytes(c.width, c.height, settings),
                  plan.PassBytes() + std::uint64_t{c.width} * c.height * 8);
    }
    settings.ScreenSpace.WorkScale = GlobalIlluminationResolution::Half;
    // The output term is the same at both scales, so the difference can come only from the pass's
    // own buffers.
    const std::uint64_t half = ScreenSpaceGiSurfaceBytes(400, 240, settings);
    settings.ScreenSpace.WorkScale = GlobalIlluminationResolution::Quarter;
    EXPECT_GT(half, ScreenSpaceGiSurfaceBytes(400, 240, settings));
}

TEST(ScreenSpaceGiProvider, HooksAnswerPrepareExecuteAndClearOutputWithTheirReasons) {
    ScreenSpaceGiProvider provider;
    int prepares = 0;
    // The hook clears the string it is given, and the provider then reports an empty reason in
    // place of "not initialized".
    provider.SetPrepareForTesting([&prepares](std::string& reason) {
        ++prepares;
        reason.clear();
        return true;
    });
    EXPECT_TRUE(provider.Prepare());
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(provider.UnavailableReason(), "");

    ScreenSpaceGiFrame seen;
    VkImage seenImage = VK_NULL_HANDLE;
    // The script copies its arguments and then fails, so one call shows both what is forwarded and
    // how the hook's reason reaches UnavailableReason. It writes to locals of this test by
    // reference, so it may run only while they live.
    provider.SetExecuteForTesting(
        [&](const ScreenSpaceGiFrame& frame, const NriEffectGraphTransientImageBinding& output, std::string& reason) {
            seen = frame;
            seenImage = output.texture.image;
            reason = "scripted GI failure";
            return false;
        });
    int clears = 0;
    provider.SetClearOutputForTesting(
        [&clears](const ScreenSpaceGiFrame&, const NriEffectGraphTransientImageBinding&, std::string&) {
            ++clears;
            return true;
        });
    ScreenSpaceGiFrame frame;
    frame.frameSerial = 77;
    frame.frameSlot = 1;
    frame.targetKey = {0x1F000000u, 3, 4};
    frame.width = 400;
    frame.height = 240;
    NriEffectGraphTransientImageBinding output;
    // A made-up handle that is only compared, never used as an image.
    output.texture.image = reinterpret_cast<VkImage>(std::uintptr_t{0x1234});
    const GlobalIlluminationSettings settings;
    EXPECT_FALSE(provider.Execute(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(provider.UnavailableReason(), "scripted GI failure");
    EXPECT_EQ(seen.frameSerial, 77u);
    EXPECT_EQ(seen.frameSlot, 1u);
    EXPECT_EQ(seen.targetKey, frame.targetKey);
    EXPECT_EQ(seen.width, 400u);
    EXPECT_EQ(seenImage, output.texture.image);
    // The barrier counters still start from the plan, so the graph's diagnostics read a fresh execution.
    EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_TRUE(provider.ClearOutput(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(clears, 1);
    // The clear hook succeeds without writing its reason, so the earlier Execute failure still
    // stands.
    EXPECT_EQ(provider.UnavailableReason(), "scripted GI failure");

    ScreenSpaceGiStats stats;
    stats.instanceCount = 2;
    stats.bufferBytes = 4096;
    stats.executions = 9;
    stats.clears = 3;
    stats.lastReset = 0x5;
    stats.allocationMs = 1.5;
    // historyResets was not set in the scripted values. The reset below brings it to 1, so
    // counting goes on from the scripted numbers and not from the provider's earlier ones.
    provider.SetStatsForTesting(stats);
    EXPECT_EQ(provider.Stats(), stats);
    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 1u);
    EXPECT_NE(provider.Stats(), stats);  // the display graph prints the line again when they differ

    // Without hooks the provider answers for itself again.
    provider.SetPrepareForTesting({});
    provider.SetExecuteForTesting({});
    provider.SetClearOutputForTesting({});
    // The scripted success left no readiness behind, and the clear count staying at 1 shows that
    // the removed hook is no longer called.
    EXPECT_FALSE(provider.Prepare());
    EXPECT_FALSE(provider.ClearOutput(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(clears, 1);
}

}  // namespace
