// The passes this build carries only as interfaces: every call answers the fixed result of its row, so the
// graph, the capabilities and the diagnostics can treat them like the working passes.
#include <array>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/BrixelizerGiPass.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "frelk/wexor/passes/CacaoPass.h"
#include "frelk/wexor/passes/FidelityFxSssrPass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace {

using namespace Frelk::Wexor;

// Stand-in handles: the passes keep or compare them and never call Vulkan with them.
template <typename Handle>
Handle FakeHandle(std::uintptr_t value) {
    // The cast needs handles to be pointer types, as non-dispatchable Vulkan handles are on 64-bit
    // targets. Elsewhere they are 64-bit integers.
    return reinterpret_cast<Handle>(value);
}

// Every image gets its own non-null handle, starting at 0x100, plus a format and an extent. A
// refusal can then not be put down to a missing or repeated input.
BrixelizerGiInputs CompleteInputs() {
    BrixelizerGiInputs inputs;
    inputs.width = 640;
    inputs.height = 360;
    for (std::size_t i = 0; i < inputs.images.size(); ++i) {
        inputs.images[i] = {FakeHandle<VkImage>(0x100 + i), VK_FORMAT_R16G16B16A16_SFLOAT};
    }
    return inputs;
}

TEST(BrixelizerScene, IsNeverAvailableAndAcceptsNothing) {
    BrixelizerScene scene;
    EXPECT_EQ(scene.UnavailableReason(), "Brixelizer is not initialized");
    EXPECT_FALSE(scene.Available());
    // A text that Supported would not produce, which proves that it writes the reason. The call
    // with nullptr below shows that the argument is optional.
    std::string reason = "unchanged";
    EXPECT_FALSE(BrixelizerScene::Supported(VK_NULL_HANDLE, VK_NULL_HANDLE, &reason));
    EXPECT_EQ(reason, "FidelityFX Brixelizer is not built into this renderer");
    EXPECT_FALSE(BrixelizerScene::Supported(VK_NULL_HANDLE, VK_NULL_HANDLE, nullptr));
    EXPECT_FALSE(scene.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, 2));
    // The failed Initialize replaces the initial reason, and Stats has to report the same text.
    EXPECT_EQ(scene.UnavailableReason(), "FidelityFX Brixelizer is not built into this renderer");
    EXPECT_EQ(scene.Stats().unavailableReason, scene.UnavailableReason());
    EXPECT_FALSE(scene.Stats().available);
    EXPECT_FALSE(scene.AcceptsExecution(10, 9));
    EXPECT_FALSE(scene.Update(VK_NULL_HANDLE, 0, {1.0f, 2.0f, 3.0f}));
    // Both calls must be harmless on a scene whose Initialize failed.
    scene.Reset();
    scene.Shutdown();
    EXPECT_FALSE(scene.Available());
}

TEST(BrixelizerGiPass, FailsEveryCallWithItsFixedReason) {
    NriInteropContext context;
    BrixelizerScene scene;
    BrixelizerGiPass pass;
    // The backend may take the reason before Initialize runs (argument order): it stays valid.
    const std::string& reason = pass.UnavailableReason();
    EXPECT_EQ(reason, "Brixelizer GI is not initialized");
    EXPECT_FALSE(pass.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, context, scene));
    // Read through the reference taken before Initialize, so the pass has to change that same
    // string and not hand out another one.
    EXPECT_EQ(reason, "Brixelizer GI is not built into this renderer");
    EXPECT_FALSE(pass.Available());

    // Complete inputs change nothing: the pass is not available.
    EXPECT_FALSE(pass.Configure(7, CompleteInputs(), GlobalIlluminationResolution::Quarter, true, {1, 1, 1, 1}));
    // Configure replaces the reason once more and blames the inputs, even though they were
    // complete.
    EXPECT_EQ(pass.UnavailableReason(), "Brixelizer GI inputs are unavailable");

    const EffectPassBarrierPlan plan;
    const NriEffectGraphTransientImageBinding output;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 7, TemporalViewState{}, PicaPerspectiveCameraState{},
                              PicaSurfaceCoordinates::QuarterTurn, output, nullptr, {0, 0, 0}, plan));
    // Compared with a default value: a refused call leaves no transitions on record for the
    // diagnostics.
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
    EXPECT_FALSE(pass.ClearOutput(0, output, &output, plan));
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});

    // A fresh pass has no instances: a history reset waits for nothing and counts nothing.
    pass.ResetHistory();
    EXPECT_EQ(pass.Stats().historyResets, 0u);
    pass.InvalidateScreenResources();
    pass.FinishDump(1000, true);
    pass.Shutdown();
    // Shutdown brings back the text of a pass that was never initialised, replacing the one
    // Configure left.
    EXPECT_EQ(pass.UnavailableReason(), "Brixelizer GI is not initialized");
    EXPECT_EQ(pass.Stats().historyResets, 0u);
}

// The reason is the same after construction, after Initialize and after Shutdown. The other passes
// here start as not initialised and change their text on the way.
TEST(CacaoPass, KeepsItsNotCompiledReasonAndRefuses) {
    NriInteropContext context;
    CacaoPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX CACAO support was not compiled into this build");
    EXPECT_FALSE(pass.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, context));
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX CACAO support was not compiled into this build");
    EXPECT_FALSE(pass.Available());
    const NriEffectGraphTransientImageBinding output;
    // The views are non-null, so the refusal does not come from a missing guide image.
    EXPECT_FALSE(pass.Configure(output, FakeHandle<VkImageView>(1), FakeHandle<VkImageView>(2), CacaoSettings{}));
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, {}, EffectPassBarrierPlan{}));
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.OutputView(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.OutputOwnedByNri());
    EXPECT_EQ(pass.NormalSource(), 0);
    EXPECT_FALSE(pass.UsesPicaNormalGuide());
    pass.InvalidateScreenResources();
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX CACAO support was not compiled into this build");
}

TEST(FidelityFxSssrPass, ReportsTheInteropContextsReasonWhenThatIsUnavailable) {
    NriInteropContext context;  // never initialised: unavailable with its own reason
    ASSERT_FALSE(context.Available());
    // Without this check the comparison of the two reasons below could pass with both strings
    // empty.
    ASSERT_FALSE(context.UnavailableReason().empty());
    FidelityFxSssrPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX SSSR is not initialized");
    EXPECT_FALSE(pass.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, context));
    // The pass passes on the context's reason instead of one of its own, so the user sees the
    // underlying cause.
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.FidelityFxBackendActive());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX SSSR is not initialized");
}

TEST(FidelityFxSssrPass, RefusesIblResourcesInputsAndRecording) {
    NriInteropContext context;
    FidelityFxSssrPass pass;
    // The result is ignored here because the previous test already checks it. The calls below run
    // on a pass whose Initialize has failed.
    pass.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, context);
    // Handles and sizes are all non-zero, so the refusal does not depend on incomplete arguments.
    // It also leaves its own reason, replacing the context's.
    EXPECT_FALSE(pass.SetIblResources(FakeHandle<VkImage>(1), 128, 8, FakeHandle<VkImage>(2), 64));
    EXPECT_EQ(pass.UnavailableReason(), "FidelityFX SSSR IBL resources are unavailable");
    EXPECT_FALSE(pass.IblResourcesConfigured());
    std::array<EffectPassInputImage, 5> inputs{};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Five distinct handles with a format, so Configure refuses a complete set as well.
        inputs[i] = {FakeHandle<VkImage>(0x10 + i), VK_FORMAT_R8G8B8A8_UNORM};
    }
    EXPECT_FALSE(pass.Configure(3, 640, 360, inputs));
    EffectsSettings settings;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, TemporalViewState{}, PicaPerspectiveCameraState{}, settings, 0));
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.OutputView(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.OutputOwnedByNri());
    pass.InvalidateScreenResources();
    // Neither the refused Execute nor the invalidation may leave a barrier record behind.
    EXPECT_EQ(pass.LastBarrierExecution(), EffectPassBarrierExecution{});
}

}  // namespace
