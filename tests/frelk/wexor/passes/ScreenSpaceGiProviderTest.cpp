// The screen-space GI provider without a device: the state before Initialize, the work factor, the GI
// kernels' reason, and the test hooks the display graph's tests script the provider with.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"

namespace {

using namespace Frelk::Wexor;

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

TEST(ScreenSpaceGiProvider, BeforeInitializeNothingRunsAndNothingIsRecorded) {
    ScreenSpaceGiProvider provider;
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_FALSE(provider.Prepare());
    EXPECT_FALSE(provider.Available());
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    const ScreenSpaceGiFrame frame;
    const GlobalIlluminationSettings settings;
    const NriEffectGraphTransientImageBinding output;
    EXPECT_FALSE(provider.Execute(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(provider.UnavailableReason(), "GlobalIllumination output or view undeclared");
    EXPECT_FALSE(provider.ClearOutput(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    EXPECT_EQ(provider.SampledDepthView(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, 4, 4), VK_NULL_HANDLE);
    // A reset is counted with no instance; invalidation and shutdown are safe in any state.
    provider.ResetHistory();
    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 2u);
    provider.InvalidateScreenResources();
    provider.Shutdown();
    provider.Shutdown();
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_EQ(provider.Stats().historyResets, 2u);  // counters outlive a shutdown
}

TEST(ScreenSpaceGiProvider, SupportedForwardsThePassCheckForANullDevice) {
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
    EXPECT_EQ(ScreenSpaceGiWorkFactor(static_cast<GlobalIlluminationResolution>(7)), 2u);
}

TEST(ScreenSpaceGiProvider, HooksAnswerPrepareExecuteAndClearOutputWithTheirReasons) {
    ScreenSpaceGiProvider provider;
    int prepares = 0;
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
    EXPECT_EQ(provider.UnavailableReason(), "scripted GI failure");

    ScreenSpaceGiStats stats;
    stats.instanceCount = 2;
    stats.bufferBytes = 4096;
    stats.executions = 9;
    stats.clears = 3;
    stats.lastReset = 0x5;
    stats.allocationMs = 1.5;
    provider.SetStatsForTesting(stats);
    EXPECT_EQ(provider.Stats(), stats);
    provider.ResetHistory();
    EXPECT_EQ(provider.Stats().historyResets, 1u);
    EXPECT_NE(provider.Stats(), stats);  // the display graph prints the line again when they differ

    // Without hooks the provider answers for itself again.
    provider.SetPrepareForTesting({});
    provider.SetExecuteForTesting({});
    provider.SetClearOutputForTesting({});
    EXPECT_FALSE(provider.Prepare());
    EXPECT_FALSE(provider.ClearOutput(VK_NULL_HANDLE, frame, settings, output, GiPlan()));
    EXPECT_EQ(clears, 1);
}

}  // namespace
