// The screen-space GI provider on lavapipe: the adapter kernel created once on the background task while
// Prepare keeps answering false, Execute's refusals and its count of rejected current-to-previous
// transforms, and ClearOutput zeroing the graph's output (read back) with the plan's barrier counts.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;

constexpr const char* kKernelsReason = ScreenSpaceGiProvider::kPassNotDriven;

EffectPassBarrierPlan GiPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::GlobalIlluminationDiffuse, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

// A right-handed perspective projection, column-major, depth 0 at near and 1 at far.
std::array<float, 16> Perspective(float verticalFov, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(verticalFov / 2.0f);
    std::array<float, 16> p{};
    p[0] = f / aspect;
    p[5] = f;
    p[10] = farPlane / (nearPlane - farPlane);
    p[11] = -1.0f;
    p[14] = nearPlane * farPlane / (nearPlane - farPlane);
    return p;
}

std::array<float, 16> Inverse(const std::array<float, 16>& m) {
    std::array<double, 16> in{};
    std::array<double, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        in[i] = m[i];
    }
    EXPECT_TRUE(InvertDiffuseGiMatrix(in, out));
    std::array<float, 16> result{};
    for (std::size_t i = 0; i < 16; ++i) {
        result[i] = static_cast<float>(out[i]);
    }
    return result;
}

class PassLavapipeScreenSpaceGi : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (nri != nullptr && nri->Valid()) {
            ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
        }
        camera.nearPlane = 0.5f;
        camera.farPlane = 200.0f;
        camera.projection = Perspective(1.0f, 400.0f / 240.0f, camera.nearPlane, camera.farPlane);
        camera.width = 400;
        camera.height = 240;
    }
    void TearDown() override {
        if (nri != nullptr && nri->Valid()) {
            Submit();
        }
        provider.Shutdown();
        for (VkImage image : images) {
            context.DestroyOwnedTexture(image);
        }
        PassLavapipeTest::TearDown();
    }

    // The graph's GI output as the transient arena binds it, holding `value` in every channel (as halfs).
    NriEffectGraphTransientImageBinding Output(std::uint32_t width, std::uint32_t height, std::uint16_t value,
                                               VkFormat format = VK_FORMAT_R16G16B16A16_SFLOAT) {
        NriEffectGraphTransientImageBinding binding;
        binding.resource = EffectResource::GlobalIlluminationDiffuse;
        binding.texture = Image(width, height, format);
        images.push_back(binding.texture.image);
        binding.format = format;
        binding.width = width;
        binding.height = height;
        binding.mipCount = 1;
        binding.layerCount = 1;
        binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        binding.slotIndex = 0;
        binding.stateTracker = &trackers.emplace_back();
        if (format == VK_FORMAT_R16G16B16A16_SFLOAT) {
            const std::vector<std::uint16_t> texels(std::size_t{width} * height * 4, value);
            Fill(binding.texture.image, texels.data(), width, height, 8);
            // The graph knows where the image is, so the clear keeps nothing it did not write.
            binding.stateTracker->Commit(
                {reinterpret_cast<std::uint64_t>(binding.texture.image), {}, {ResourceAccess::ShaderRead, 0}});
        }
        return binding;
    }

    ScreenSpaceGiFrame Frame(std::uint64_t serial) {
        ScreenSpaceGiFrame frame;
        frame.frameSerial = serial;
        frame.frameSlot = 0;
        frame.width = 16;
        frame.height = 12;
        frame.camera = &camera;
        frame.temporalView = &temporal;
        frame.historyValid = true;
        return frame;
    }

    // Polls Prepare as the display graph does each frame until the background creation finished.
    void WaitForAdapterKernel() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (provider.AdapterKernel() == nullptr && provider.UnavailableReason() == "creating pipelines" &&
               std::chrono::steady_clock::now() < deadline) {
            EXPECT_FALSE(provider.Prepare());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    ScreenSpaceGiProvider provider;
    PicaPerspectiveCameraState camera;
    TemporalViewState temporal;
    GlobalIlluminationSettings settings;
    std::deque<ResourceStateTracker> trackers;
    std::vector<VkImage> images;
};

TEST_F(PassLavapipeScreenSpaceGi, AdapterKernelIsCreatedOnceInTheBackgroundAndGiStaysUnavailable) {
    EXPECT_EQ(provider.UnavailableReason(), "pipelines not created");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(provider.Prepare());  // starts the creation and does not wait for it
    const std::string compiled = testing::internal::GetCapturedStderr();
    // The adapter shader went through the renderer's pass-shader compiler under its own name.
    EXPECT_THAT(compiled, testing::HasSubstr("name=wexor_diffuse_gi_inputs.comp"));
    const std::string first = provider.UnavailableReason();
    EXPECT_TRUE(first == "creating pipelines" || first == kKernelsReason) << first;
    WaitForAdapterKernel();
    const DiffuseGiAdapterKernel* kernel = provider.AdapterKernel();
    ASSERT_NE(kernel, nullptr) << provider.UnavailableReason();
    EXPECT_NE(kernel->Pipeline(), VK_NULL_HANDLE);
    EXPECT_NE(kernel->PipelineLayout(), VK_NULL_HANDLE);
    EXPECT_NE(kernel->SetLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(kernel->Device(), Device());
    // The device runs the pass, yet the provider does not drive it: Prepare keeps answering false with the
    // provider's own text, never with the pass check's (empty) answer, and creates nothing again.
    std::string supported = "unchanged";
    EXPECT_TRUE(ScreenSpaceGiProvider::Supported(PhysicalDevice(), supported));
    EXPECT_EQ(supported, "");
    EXPECT_EQ(provider.UnavailableReason(), kKernelsReason);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(provider.Prepare());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing is compiled again
    EXPECT_FALSE(provider.Available());
    EXPECT_EQ(provider.AdapterKernel(), kernel);
    EXPECT_EQ(provider.UnavailableReason(), kKernelsReason);
    // Initialize starts over: a new creation on the next Prepare.
    ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    EXPECT_EQ(provider.UnavailableReason(), "pipelines not created");
    EXPECT_FALSE(provider.Prepare());
    WaitForAdapterKernel();
    EXPECT_NE(provider.AdapterKernel(), nullptr);
}

TEST_F(PassLavapipeScreenSpaceGi, ShutdownDuringTheCreationWaitsForTheWorkerAndReleasesTheKernel) {
    EXPECT_FALSE(provider.Prepare());
    provider.Shutdown();  // the worker may still be creating the pipeline
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
}

TEST_F(PassLavapipeScreenSpaceGi, ExecuteRefusesWithItsReasonAndCountsRejectedTransforms) {
    EXPECT_FALSE(provider.Prepare());
    WaitForAdapterKernel();
    ASSERT_NE(provider.AdapterKernel(), nullptr);
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    const std::array<float, 16> inverse = Inverse(camera.projection);
    // The same projection on both sides is no motion; another field of view is no rigid motion at all.
    const std::array<float, 16> wider = Perspective(1.3f, 400.0f / 240.0f, camera.nearPlane, camera.farPlane);
    struct Case {
        const char* name;
        std::array<float, 16> previousClip;
        bool historyValid;
        bool historyReset;
        bool withCamera;
        std::uint64_t rejected;  // the count after the call
        const char* reason;
    };
    const Case cases[] = {
        {"still camera", camera.projection, true, false, true, 0, kKernelsReason},
        {"changed field of view", wider, true, false, true, 1, kKernelsReason},
        {"again", wider, true, false, true, 2, kKernelsReason},
        {"history reset", wider, true, true, true, 2, kKernelsReason},
        {"no history", wider, false, false, true, 2, kKernelsReason},
        {"no camera", wider, true, false, false, 2, ScreenSpaceGiProvider::kOutputUndeclared},
        {"camera back", wider, true, false, true, 3, kKernelsReason},
    };
    std::uint64_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporal.previousClipFromWorld = c.previousClip;
        temporal.worldFromCurrentClip = inverse;
        ScreenSpaceGiFrame frame = Frame(++serial);
        frame.historyValid = c.historyValid;
        frame.historyReset = c.historyReset;
        if (!c.withCamera) {
            frame.camera = nullptr;
        }
        EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan()));
        EXPECT_EQ(provider.UnavailableReason(), c.reason);
        EXPECT_EQ(provider.Stats().historyUnavailable, c.rejected);
        // Nothing of the GI work is recorded, not even the output's transitions.
        EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
        EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    }
    // An output the graph did not declare completely, or a plan without its entry, is refused first.
    NriEffectGraphTransientImageBinding noStorage = output;
    noStorage.texture.storageView = VK_NULL_HANDLE;
    EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), Frame(30), settings, noStorage, GiPlan()));
    EXPECT_EQ(provider.UnavailableReason(), ScreenSpaceGiProvider::kOutputUndeclared);
    EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), Frame(31), settings, output, EffectPassBarrierPlan{}));
    EXPECT_EQ(provider.UnavailableReason(), ScreenSpaceGiProvider::kOutputUndeclared);
    EXPECT_EQ(provider.Stats().executions, 0u);
    // Prepare answers for the preparation again, whatever Execute said last.
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.UnavailableReason(), kKernelsReason);
}

TEST_F(PassLavapipeScreenSpaceGi, ExecuteWhileTheKernelIsBeingCreatedKeepsPreparesReason) {
    // Before any Prepare the first Execute starts the creation itself.
    const NriEffectGraphTransientImageBinding output = Output(8, 8, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), Frame(1), settings, output, GiPlan()));
    const std::string reason = provider.UnavailableReason();
    EXPECT_TRUE(reason == "creating pipelines" || reason == kKernelsReason) << reason;
    WaitForAdapterKernel();
    EXPECT_NE(provider.AdapterKernel(), nullptr);
}

TEST_F(PassLavapipeScreenSpaceGi, ClearOutputZeroesTheOutputWithThePlansTransitions) {
    // Clearing does not wait for the GI kernels: the frame must be able to continue without GI at once.
    const NriEffectGraphTransientImageBinding first = Output(13, 11, 0x3C00);   // 1.0
    const NriEffectGraphTransientImageBinding second = Output(40, 24, 0xC000);  // -2.0
    ScreenSpaceGiFrame frame = Frame(5);
    frame.width = 13;
    frame.height = 11;
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), frame, settings, first, GiPlan()))
        << provider.UnavailableReason();
    EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(trackers[0].Find(reinterpret_cast<std::uint64_t>(first.texture.image))->access,
              ResourceAccess::ShaderRead);
    // A second target in the same frame, and the first again (its set is reused).
    frame.width = 40;
    frame.height = 24;
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), frame, settings, second, GiPlan()));
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), frame, settings, first, GiPlan()));
    EXPECT_EQ(provider.Stats().clears, 3u);
    for (const auto* output : {&first, &second}) {
        const std::vector<std::uint8_t> bytes =
            Read(output->texture.image, ResourceAccess::ShaderRead, output->width, output->height, 8);
        ASSERT_EQ(bytes.size(), std::size_t{output->width} * output->height * 8);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0)) << output->width << " x " << output->height;
    }
    // A later frame on the slot rewrites its sets; so does a frame after the screen resources went away.
    const NriEffectGraphTransientImageBinding third = Output(9, 7, 0x3C00);
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(6), settings, third, GiPlan()));
    provider.InvalidateScreenResources();
    const NriEffectGraphTransientImageBinding fourth = Output(9, 7, 0x3C00);
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(6), settings, fourth, GiPlan()));
    for (const auto* output : {&third, &fourth}) {
        const std::vector<std::uint8_t> bytes = Read(output->texture.image, ResourceAccess::ShaderRead, 9, 7, 8);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0));
    }
    EXPECT_EQ(provider.Stats().clears, 5u);
}

TEST_F(PassLavapipeScreenSpaceGi, ClearOutputRefusesQuietlyWhatTheGraphDeclaredWrongly) {
    const NriEffectGraphTransientImageBinding good = Output(8, 8, 0x3C00);
    const NriEffectGraphTransientImageBinding wrongFormat = Output(8, 8, 0, VK_FORMAT_R32_SFLOAT);
    NriEffectGraphTransientImageBinding noTracker = good;
    noTracker.stateTracker = nullptr;
    NriEffectGraphTransientImageBinding noSlot = good;
    noSlot.slotIndex = kEffectTransientNoSlot;
    EffectPassBarrierPlan unmanaged = GiPlan();
    unmanaged.outputs[0].writeAccess = ResourceAccess::Undefined;
    EffectPassBarrierPlan sampledWrite = GiPlan();
    sampledWrite.outputs[0].writeAccess = ResourceAccess::ShaderRead;
    EffectPassBarrierPlan otherOutput = GiPlan();
    otherOutput.outputs[0].resource = EffectResource::HiZPyramid;
    struct Case {
        const char* name;
        const NriEffectGraphTransientImageBinding* output;
        EffectPassBarrierPlan plan;
    };
    const Case cases[] = {
        {"wrong format", &wrongFormat, GiPlan()}, {"no tracker", &noTracker, GiPlan()},
        {"no slot", &noSlot, GiPlan()},           {"invalid plan", &good, EffectPassBarrierPlan{}},
        {"unmanaged", &good, unmanaged},          {"written as sampled", &good, sampledWrite},
        {"no entry", &good, otherOutput},
    };
    const std::string reason = provider.UnavailableReason();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(2), settings, *c.output, c.plan));
        EXPECT_EQ(provider.UnavailableReason(), reason);
        EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    }
    EXPECT_EQ(provider.Stats().clears, 0u);
    // The image kept what it held: nothing was recorded for it.
    const std::vector<std::uint8_t> bytes = Read(good.texture.image, ResourceAccess::ShaderRead, 8, 8, 8);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x3C);
}

TEST_F(PassLavapipeScreenSpaceGi, SampledDepthViewRegistersTheDepthImage) {
    NriOwnedTexture2D depth;
    ASSERT_TRUE(context.CreateOwnedTexture2D(
        {16, 12, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, depth));
    images.push_back(depth.image);
    const VkImageView view = provider.SampledDepthView(depth.image, VK_FORMAT_D32_SFLOAT, 16, 12);
    EXPECT_NE(view, VK_NULL_HANDLE);
    EXPECT_EQ(view, depth.shaderResourceView);
    EXPECT_EQ(provider.SampledDepthView(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, 16, 12), VK_NULL_HANDLE);
}

}  // namespace
}  // namespace wexor::test
