// The screen-space GI provider on lavapipe with the real diffuse GI pass: the kernels created once on the
// background task while Prepare polls, the creation's failures, Execute through the adapter and the pass with
// its camera cuts, republication and instances, the developer switches, and ClearOutput before and after the
// kernels are ready (read back) with the plan's barrier counts.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/LongGpuWait.h"

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;

// One managed output with two transitions: into ComputeStorage before the dispatch and back to
// ShaderRead after it, which is why the tests expect 2 planned and 2 emitted. The counts have to
// agree with the single entry in outputs[0]. The refusal cases copy this plan and spoil one field
// each.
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
    // f is the cotangent of half the vertical angle. The fixture's 1 radian gives 1 / tan(0.5) =
    // 1.830, and its aspect of 400 / 240 makes p[0] 1.098.
    const float f = 1.0f / std::tan(verticalFov / 2.0f);
    std::array<float, 16> p{};
    p[0] = f / aspect;
    p[5] = f;
    // With near 0.5 and far 200, p[10] is -1.0025 and p[14] is -0.50125. A point at z = -0.5 gets
    // clip z 0, and one at z = -200 gets clip z 200 over w 200, which is depth 1.
    p[10] = farPlane / (nearPlane - farPlane);
    // Puts -z into w, so what lies in front of the camera, on the negative z axis, has a positive
    // w.
    p[11] = -1.0f;
    p[14] = nearPlane * farPlane / (nearPlane - farPlane);
    return p;
}

// The inversion runs in double and is rounded to float once at the end, which keeps projection
// times inverse close to the identity that the still-camera cases rely on.
std::array<float, 16> Inverse(const std::array<float, 16>& m) {
    std::array<double, 16> in{};
    std::array<double, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        in[i] = m[i];
    }
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void.
    // After a failure the code goes on with whatever out holds.
    EXPECT_TRUE(InvertDiffuseGiMatrix(in, out));
    std::array<float, 16> result{};
    for (std::size_t i = 0; i < 16; ++i) {
        result[i] = static_cast<float>(out[i]);
    }
    return result;
}

// The state all cases share: one provider, a camera, one set of guide images and the trackers of
// the outputs. A case records into the nri command buffer through Execute or ClearOutput, and
// NextFrame submits it. Images made here are listed in images and destroyed by TearDown, so a case
// frees none itself.
class PassLavapipeScreenSpaceGi : public PassLavapipeTest {
protected:
    // Each kernel set takes seconds to create under the sanitizers, even with its SPIR-V cached: an entry of
    // its own runs these beside the other passes instead of after them.
    const char* IsolatedEntry() const override { return "frelk_passes_ssgi_lavapipe"; }
    // The base goes first, since the context and nri used below come from it. Without a valid nri
    // the provider stays uninitialized, and TearDown makes the same check before it submits.
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // Compiling the kernels' GLSL takes most of a creation under the sanitizers (the gather kernel alone
        // about 7 s), and some cases create the kernels three times: the pass-shader compiler keeps their
        // SPIR-V in the entries' shared cache folder, as the renderer keeps it in the user's, so that each
        // text compiles once per build tree. Every request still prints its miss line.
        if (const char* folder = std::getenv("WEXOR_TEST_SHADER_CACHE_DIR")) {
            context.passShaderCompiler.Configure(std::filesystem::path(folder) / "pass-spirv");
        }
        if (nri != nullptr && nri->Valid()) {
            // The last argument is the number of frame slots, which decides how many adapter sets
            // an instance gets and how long a dump waits. A fatal failure here makes gtest skip
            // the test body.
            ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
        }
        // The planes are set before the projection because it is built from them; a projection
        // with other planes than the camera states would turn guide depths into wrong distances.
        // The camera is 400 x 240 while the frames below are 16 x 12.
        camera.nearPlane = 0.5f;
        camera.farPlane = 200.0f;
        camera.projection = Perspective(1.0f, 400.0f / 240.0f, camera.nearPlane, camera.farPlane);
        camera.width = 400;
        camera.height = 240;
    }
    // The order matters. Commands a case left recorded still name the provider's pipelines and the
    // images, so they are submitted first, then the provider goes, then the images, and the base
    // last because DestroyOwnedTexture still needs the context.
    void TearDown() override {
        if (nri != nullptr && nri->Valid()) {
            Submit();
        }
        // Outside the check on purpose of order: Shutdown also meets a provider that was not
        // initialized, or one the case has already shut down, and has to accept both.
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
        // Registered at once, so the image is destroyed in TearDown even when the case stops at a
        // later ASSERT.
        images.push_back(binding.texture.image);
        binding.format = format;
        binding.width = width;
        binding.height = height;
        binding.mipCount = 1;
        binding.layerCount = 1;
        binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                        VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        binding.slotIndex = 0;
        // The binding keeps a pointer to the tracker. A deque leaves its elements where they are
        // when it grows at the end, so the pointers from earlier Output calls stay good; a vector
        // could move them. The first Output call of a case owns trackers[0].
        binding.stateTracker = &trackers.emplace_back();
        if (format == VK_FORMAT_R16G16B16A16_SFLOAT) {
            // Four half floats make 8 bytes per texel, so a 16 x 12 output takes 768 values.
            // Callers pass bit patterns: 0x3C00 is 1.0 and 0xC000 is -2.0. Other formats are
            // neither filled nor given a state, which suits the case that expects a refusal.
            const std::vector<std::uint16_t> texels(std::size_t{width} * height * 4, value);
            Fill(binding.texture.image, texels.data(), width, height, 8);
            // The graph knows where the image is, so the clear keeps nothing it did not write.
            binding.stateTracker->Commit(
                {reinterpret_cast<std::uint64_t>(binding.texture.image), {}, {ResourceAccess::ShaderRead, 0}});
        }
        return binding;
    }

    // Each call describes the same 16 x 12 target in slot 0 with valid history, and cases change
    // what they need on the copy. The targetKey keeps its default, so frames share one instance
    // unless a case sets it. Camera and temporal view are pointers to the fixture's members, so a
    // change to those reaches frames built earlier.
    ScreenSpaceGiFrame Frame(std::uint64_t serial) {
        ScreenSpaceGiFrame frame;
        frame.frameSerial = serial;
        frame.frameSlot = 0;
        frame.width = 16;
        frame.height = 12;
        frame.camera = &camera;
        frame.temporalView = &temporal;
        frame.historyValid = true;
        frame.guideViews = Guides();
        return frame;
    }

    // A flat lit floor seen by the camera, as the PICA guide images of a 16 x 12 target hold it.
    DiffuseGiGuideViews Guides() {
        // The images are made on the first call and reused by each later Frame of the case. The
        // depth view doubles as the marker, as it is null until then.
        if (guides.depth != VK_NULL_HANDLE) {
            return guides;
        }
        constexpr std::uint32_t width = 16;
        constexpr std::uint32_t height = 12;
        constexpr std::uint32_t count = width * height;
        std::vector<float> depth(count);
        std::vector<std::uint32_t> geometry(count * 4, 0);
        // Middle values of the normalized formats: 0x8000 reads as about 0.5 in 16 bits, and 0x80
        // below as about 0.502 in 8 bits. Motion is all zero, to match a still scene.
        const std::vector<std::uint16_t> surface(count * 4, 0x8000);
        const std::vector<float> motion(count * 2, 0.0f);
        const std::vector<std::uint8_t> normal(count * 4, 0x80);
        for (std::uint32_t i = 0; i < count; ++i) {
            // i / width is the row, so depth runs from 0.9 in row 0 to 0.944 in row 11. With
            // planes 0.5 and 200 that is a distance of about 4.9 growing to about 8.6, the same
            // across each row.
            depth[i] = 0.9f + 0.004f * static_cast<float>(i / width);
            geometry[i * 4 + 1] = 0x80FF80u;
            geometry[i * 4 + 2] = 1u;
        }
        guides.depth = Guide(VK_FORMAT_R32_SFLOAT, depth.data(), 4);
        guides.geometry = Guide(VK_FORMAT_R32G32B32A32_UINT, geometry.data(), 16);
        guides.surface = Guide(VK_FORMAT_R16G16B16A16_UNORM, surface.data(), 8);
        guides.motion = Guide(VK_FORMAT_R32G32_SFLOAT, motion.data(), 8);
        guides.normal = Guide(VK_FORMAT_R8G8B8A8_UNORM, normal.data(), 4);
        return guides;
    }

    // texelBytes must fit both the format and the array behind texels, since 16 x 12 texels are
    // uploaded: the geometry guide, for instance, needs 192 * 16 = 3072 bytes. The image is kept
    // in the fixture's list, so the returned view stays usable until TearDown.
    VkImageView Guide(VkFormat format, const void* texels, std::uint32_t texelBytes) {
        const auto texture = Image(16, 12, format);
        images.push_back(texture.image);
        Fill(texture.image, texels, 16, 12, texelBytes);
        return texture.shaderResourceView;
    }

    // Polls Prepare as the display graph does each frame until the background creation finished. On a
    // loaded machine the creation can take minutes: a progress line every half minute, and the wait gives
    // up, naming the test, only after the harness's long GPU wait.
    bool WaitForReady() {
        const auto start = std::chrono::steady_clock::now();
        auto next_line = start + std::chrono::seconds(30);
        // The first Prepare starts the creation and later ones poll it. The loop leaves on success
        // and also on any reason other than this one, so a failed creation ends the wait at once
        // instead of running into the time limit.
        while (!provider.Prepare() && provider.UnavailableReason() == "creating pipelines") {
            const auto now = std::chrono::steady_clock::now();
            if (now - start > wexor::test::vulkan::kLongGpuWait) {
                ADD_FAILURE() << testing::UnitTest::GetInstance()->current_test_info()->name()
                              << ": the kernel creation did not finish in " << wexor::test::vulkan::kLongGpuWait.count()
                              << " minutes";
                break;
            }
            if (now >= next_line) {
                std::fprintf(
                    stderr, "%s: still waiting for the kernel creation after %lld s\n",
                    testing::UnitTest::GetInstance()->current_test_info()->name(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()));
                // Steps from the last due time and not from now, so the lines keep to a 30 second
                // grid however late a poll comes.
                next_line += std::chrono::seconds(30);
            }
            // Gives the processor to the worker between polls; a tight loop would compete with the
            // very creation it waits for.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more for the final answer. A ready provider says true again without new work,
        // and a failed or timed-out one says false, with the reason left for the caller to print.
        return provider.Prepare();
    }

    // Submits what the frame recorded and starts the next one.
    void NextFrame() { Submit(); }

    DiffuseGiGuideViews guides;

    ScreenSpaceGiProvider provider;
    PicaPerspectiveCameraState camera;
    TemporalViewState temporal;
    GlobalIlluminationSettings settings;
    std::deque<ResourceStateTracker> trackers;
    std::vector<VkImage> images;
};

TEST_F(PassLavapipeScreenSpaceGi, KernelsAreCreatedOnceInTheBackgroundAndPrepareBecomesReady) {
    EXPECT_EQ(provider.UnavailableReason(), "pipelines not created");
    // The capture spans the whole creation because the checked lines are printed during it. It is
    // ended before the first ASSERT: a fatal failure returns from the test, and gtest allows one
    // stderr capture at a time, so an open one would break the next case.
    testing::internal::CaptureStderr();
    const bool first = provider.Prepare();  // starts the creation and does not wait for it
    // Copied straight away, since the polling below replaces the reason. It is compared after the
    // wait, together with the first answer.
    const std::string firstReason = provider.UnavailableReason();
    const bool ready = WaitForReady();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ready) << provider.UnavailableReason();
    EXPECT_TRUE(!first && firstReason == "creating pipelines") << firstReason;
    // The GI kernels and the adapter shader went through the renderer's pass-shader compiler.
    EXPECT_THAT(printed, testing::HasSubstr("name=wexor_diffuse_gi_inputs.comp"));
    const std::string readyLine = "KESTROWE_SCREEN_SPACE_GI pipelines_ready=1 worker_ms=";
    // This check has to come before the next one: comparing the first and last position proves a
    // single occurrence only when the text is there at all, as both are npos for a missing line.
    ASSERT_NE(printed.find(readyLine), std::string::npos) << printed;
    EXPECT_EQ(printed.find(readyLine), printed.rfind(readyLine));  // once
    EXPECT_THAT(printed, testing::HasSubstr(" gather_ms="));
    EXPECT_THAT(printed, testing::HasSubstr(" adapter_ms="));
    const DiffuseGiAdapterKernel* kernel = provider.AdapterKernel();
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(kernel->Pipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(kernel->Device(), Device());
    EXPECT_TRUE(provider.Available());
    EXPECT_EQ(provider.UnavailableReason(), "");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(provider.Prepare());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing is compiled or printed again
    // Initialize starts over: a new creation on the next Prepare.
    ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    EXPECT_EQ(provider.UnavailableReason(), "pipelines not created");
    EXPECT_TRUE(WaitForReady());
}

TEST_F(PassLavapipeScreenSpaceGi, AFailedOrThrowingKernelCreationEndsThePreparationWithItsReason) {
    using Frelk::Renderer::DiffuseGi::DiffuseGiKernels;
    using Frelk::Renderer::DiffuseGi::PassDevice;
    using Frelk::Renderer::DiffuseGi::PassKernelSpirv;
    struct Case {
        const char* name;
        ScreenSpaceGiProvider::KernelCreateHook create;
        const char* reason;
    };
    // The two ways a creation can fail: the hook returns false with its text in kernels.error, or
    // it throws. Both must end in the same form, the fixed prefix followed by the text, so a
    // caller need not know which one happened.
    const Case cases[] = {
        {"kernels refused",
         [](DiffuseGiKernels& kernels, const PassDevice&, const PassKernelSpirv&) {
             kernels.error = "gather pipeline refused";
             return false;
         },
         "pipeline creation failed: gather pipeline refused"},
        // What the worker throws no longer escapes into the frame.
        {"worker threw",
         [](DiffuseGiKernels&, const PassDevice&, const PassKernelSpirv&) -> bool {
             throw std::runtime_error("worker ran out of descriptors");
         },
         "pipeline creation failed: worker ran out of descriptors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook is set before Initialize so that the creation started by the next Prepare uses
        // it. Initialize also clears the previous case's failure, which is otherwise final.
        provider.SetKernelCreateForTesting(c.create);
        ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
        // Starts as true so that a throwing WaitForReady, which would leave it unassigned, also
        // fails the EXPECT_FALSE below.
        bool answer = true;
        EXPECT_NO_THROW(answer = WaitForReady());
        EXPECT_FALSE(answer);
        EXPECT_EQ(provider.UnavailableReason(), c.reason);
        EXPECT_FALSE(provider.Available());
        // Final until the next Initialize, also when an Execute said something else since.
        const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
        EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), Frame(4), settings, output, GiPlan()));
        EXPECT_EQ(provider.UnavailableReason(), c.reason);
        EXPECT_FALSE(provider.Prepare());
        EXPECT_EQ(provider.UnavailableReason(), c.reason);
    }
    // The device check answers before anything is compiled: an unsupported device keeps its reason unchanged.
    provider.SetKernelCreateForTesting({});
    ScreenSpaceGiProvider unsupported;
    // Initialize accepts the null physical device and returns true; the refusal comes from
    // Prepare. Asking twice shows that the second call neither starts a creation nor replaces the
    // reason.
    ASSERT_TRUE(unsupported.Initialize(VK_NULL_HANDLE, Device(), context, 2));
    EXPECT_FALSE(unsupported.Prepare());
    EXPECT_EQ(unsupported.UnavailableReason(), "no Vulkan device");
    EXPECT_FALSE(unsupported.Prepare());
    EXPECT_EQ(unsupported.UnavailableReason(), "no Vulkan device");
}

TEST_F(PassLavapipeScreenSpaceGi, ShutdownDuringTheCreationWaitsForTheWorkerAndReleasesTheKernel) {
    // This call starts the worker, so the Shutdown that follows meets a creation in progress. The
    // later Prepare must not start another one. TearDown then shuts the same provider down a
    // second time.
    EXPECT_FALSE(provider.Prepare());
    provider.Shutdown();  // the worker may still be creating the pipeline
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
    EXPECT_EQ(provider.AdapterKernel(), nullptr);
    EXPECT_FALSE(provider.Prepare());
    EXPECT_EQ(provider.UnavailableReason(), "not initialized");
}

TEST_F(PassLavapipeScreenSpaceGi, ExecuteRunsTheAdapterAndThePassWithACameraCutWithoutHistory) {
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    const std::array<float, 16> inverse = Inverse(camera.projection);
    // The same projection on both sides is no motion; another field of view is no rigid motion at all.
    const std::array<float, 16> wider = Perspective(1.3f, 400.0f / 240.0f, camera.nearPlane, camera.farPlane);
    struct Case {
        const char* name;
        std::array<float, 16> previousClip;
        bool historyValid;
        bool historyReset;
        std::uint64_t rejected;  // the count after the call
        bool cut;
    };
    // The rows run in order on one provider and the counter carries over. The two wider rows raise
    // it to 1 and 2; a reset or missing history also cuts, but leaves it at 2, because there the
    // frame itself gave the history up. The last row shows that a single valid frame is enough to
    // end the cut.
    const Case cases[] = {
        {"first frame", camera.projection, false, false, 0, true},
        {"still camera", camera.projection, true, false, 0, false},
        {"changed field of view", wider, true, false, 1, true},
        {"again", wider, true, false, 2, true},
        {"history reset", camera.projection, true, true, 2, true},
        {"no history", camera.projection, false, false, 2, true},
        {"camera back", camera.projection, true, false, 2, false},
    };
    std::uint64_t serial = 10;
    std::uint64_t executions = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporal.previousClipFromWorld = c.previousClip;
        // The inverse of the projection alone means an identity view, so world space equals view
        // space. previousClipFromWorld times this is then the identity whenever the row uses the
        // same projection.
        temporal.worldFromCurrentClip = inverse;
        ScreenSpaceGiFrame frame = Frame(++serial);
        frame.historyValid = c.historyValid;
        frame.historyReset = c.historyReset;
        ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan()))
            << provider.UnavailableReason();
        EXPECT_EQ(provider.Stats().executions, ++executions);
        EXPECT_EQ(provider.Stats().historyUnavailable, c.rejected);
        EXPECT_EQ(provider.Stats().lastReset != 0, c.cut) << provider.Stats().lastReset;
        EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
        EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
        EXPECT_EQ(trackers[0].Find(reinterpret_cast<std::uint64_t>(output.texture.image))->access,
                  ResourceAccess::ShaderRead);
        NextFrame();
    }
    EXPECT_EQ(provider.Stats().instanceCount, 1u);
    EXPECT_GT(provider.Stats().bufferBytes, 0u);
    // The pass wrote the output: the image no longer holds the ones it was filled with.
    const std::vector<std::uint8_t> bytes = Read(output.texture.image, ResourceAccess::ShaderRead, 16, 12, 8);
    // The fill as bytes: each half 0x3C00 is stored low byte first, as 00 then 3C. The comparison
    // asks for a difference somewhere, not for particular lighting values.
    const std::vector<std::uint8_t> ones = [] {
        std::vector<std::uint8_t> v(16 * 12 * 8);
        for (std::size_t i = 0; i < v.size(); i += 2) {
            v[i] = 0x00;
            v[i + 1] = 0x3C;
        }
        return v;
    }();
    EXPECT_NE(bytes, ones);
    // An output the graph did not declare completely, a plan without its entry or a frame without its camera
    // is refused before any work.
    NriEffectGraphTransientImageBinding noStorage = output;
    // The copy still names the same image and tracker; the storage view is the one thing taken
    // away, so the refusal can be put down to it.
    noStorage.texture.storageView = VK_NULL_HANDLE;
    ScreenSpaceGiFrame noCamera = Frame(30);
    noCamera.camera = nullptr;
    struct Refusal {
        const char* name;
        const NriEffectGraphTransientImageBinding* output;
        EffectPassBarrierPlan plan;
        ScreenSpaceGiFrame frame;
    };
    const Refusal refusals[] = {{"no storage view", &noStorage, GiPlan(), Frame(30)},
                                {"invalid plan", &output, EffectPassBarrierPlan{}, Frame(30)},
                                {"no camera", &output, GiPlan(), noCamera}};
    // All three must be refused before the first barrier, hence zero emitted transitions and an
    // unchanged execution count. A missing camera reports the same reason as an undeclared output.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), r.frame, settings, *r.output, r.plan));
        EXPECT_EQ(provider.UnavailableReason(), ScreenSpaceGiProvider::kOutputUndeclared);
        EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    }
    EXPECT_EQ(provider.Stats().executions, executions);
    EXPECT_TRUE(provider.Prepare());  // an Execute failure does not undo the readiness
}

TEST_F(PassLavapipeScreenSpaceGi, ASecondExecuteForOneTargetInOneFrameRepublishes) {
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    // One frame object serves both calls, so serial and target are equal; that pair is what makes
    // the second call a republication. With serial 41 below, the same target computes again.
    const ScreenSpaceGiFrame frame = Frame(40);
    ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan()));
    ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan()))
        << provider.UnavailableReason();
    EXPECT_EQ(provider.Stats().republications, 1u);
    EXPECT_EQ(provider.Stats().executions, 1u);
    // The pointer is kept over the next frame and read again at the end. That works because the
    // instance stays in place: one target is in use, so nothing retires it.
    const Frelk::Renderer::DiffuseGi::PassStats* pass = provider.InstancePassStats(frame.targetKey);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->frames, 1u);  // no second adapter run nor gather
    EXPECT_EQ(pass->republishes, 1u);
    // The republication sits between the output's two graph barriers like a computed frame.
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    // The next frame computes again.
    NextFrame();
    ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), Frame(41), settings, output, GiPlan()));
    EXPECT_EQ(provider.Stats().republications, 1u);
    EXPECT_EQ(pass->frames, 2u);
}

TEST_F(PassLavapipeScreenSpaceGi, InstancesAreKeptPerTargetAndTheOldestUnusedIsRetired) {
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    // The targets share one output image and one camera, so what separates the instances is the
    // key. The serial decides which of them count as used in the current frame.
    const auto run = [&](std::uint64_t serial, std::uint64_t target) {
        ScreenSpaceGiFrame frame = Frame(serial);
        frame.targetKey = {target, 0, 0};
        return provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan());
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run(1, 0xA));
    ASSERT_TRUE(run(1, 0xB));
    ASSERT_TRUE(run(1, 0xC));
    const std::string created = testing::internal::GetCapturedStderr();
    EXPECT_THAT(created, testing::HasSubstr("KESTROWE_SCREEN_SPACE_GI frame=1 instances_created=3 retired=0\n"));
    // All three produced output this frame, so a fourth has no room; the reason stays as it was.
    const std::string reason = provider.UnavailableReason();
    // Three instances is the limit, and one used in this frame may not be retired, because
    // commands already recorded refer to it. The refusal is a passing lack of room, so neither the
    // reason nor the created count changes.
    EXPECT_FALSE(run(1, 0xD));
    EXPECT_EQ(provider.UnavailableReason(), reason);
    EXPECT_EQ(provider.Stats().instancesCreated, 3u);
    NextFrame();
    // Next frame A and B are used again, so C is the oldest not used this frame.
    ASSERT_TRUE(run(2, 0xA));
    ASSERT_TRUE(run(2, 0xB));
    ASSERT_TRUE(run(2, 0xD)) << provider.UnavailableReason();
    EXPECT_EQ(provider.Stats().instancesCreated, 4u);
    EXPECT_EQ(provider.Stats().instancesRetired, 1u);
    EXPECT_EQ(provider.Stats().instanceCount, 3u);
    EXPECT_EQ(provider.InstancePassStats({0xC, 0, 0}), nullptr);
    EXPECT_NE(provider.InstancePassStats({0xA, 0, 0}), nullptr);
    NextFrame();
    // Drops the three instances still held, A, B and D. With C retired before, that makes 4
    // retired, equal to the 4 created.
    provider.InvalidateScreenResources();
    EXPECT_EQ(provider.Stats().instanceCount, 0u);
    EXPECT_EQ(provider.Stats().instancesRetired, 4u);
    EXPECT_TRUE(provider.Available());  // the kernels stay
}

TEST_F(PassLavapipeScreenSpaceGi, FrameSlotsGiveTheAdapterSetsOfAnInstance) {
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    // Pairs of frame slots and expected sets: a count of 0 is raised to 1, the others are taken as
    // they are.
    for (const auto [slots, sets] : {std::pair{0u, 1u}, std::pair{1u, 1u}, std::pair{2u, 2u}}) {
        SCOPED_TRACE(slots);
        ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, slots));
        ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
        const ScreenSpaceGiFrame frame = Frame(7);
        ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), frame, settings, output, GiPlan()));
        EXPECT_EQ(provider.InstanceSetCount(frame.targetKey), sets);
        // Submits before the next Initialize replaces the kernels and sets that the recorded
        // commands use.
        NextFrame();
    }
}

TEST_F(PassLavapipeScreenSpaceGi, DeveloperSwitchesAreReadOnceByInitialize) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* line;  // null: no developer line
    };
    const char* prefix = "KESTROWE_SCREEN_SPACE_GI developer ";
    // A line is expected as soon as one switch takes effect, and it then shows them all. Timing
    // takes 1 but not yes; the receivers value shading is already the default and prints nothing.
    // The work factor takes 1, 2 and 4, while 3, 44 and the empty text are ignored, 44 showing
    // that the whole text counts and not its first digit.
    const Case cases[] = {
        {{}, nullptr},
        {{{"WEXOR_GRAPHICS_SSGI_KERNEL_TIMING", "1"}},
         "kernel_timing=1 work_factor=0 dump=- frame=0 receivers=shading\n"},
        {{{"WEXOR_GRAPHICS_SSGI_KERNEL_TIMING", "yes"}}, nullptr},
        {{{"WEXOR_GRAPHICS_SSGI_RECEIVERS", "face"}}, "kernel_timing=0 work_factor=0 dump=- frame=0 receivers=face\n"},
        {{{"WEXOR_GRAPHICS_SSGI_RECEIVERS", "shading"}}, nullptr},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", "1"}},
         "kernel_timing=0 work_factor=1 dump=- frame=0 receivers=shading\n"},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", "2"}},
         "kernel_timing=0 work_factor=2 dump=- frame=0 receivers=shading\n"},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", "4"}},
         "kernel_timing=0 work_factor=4 dump=- frame=0 receivers=shading\n"},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", "3"}}, nullptr},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", "44"}}, nullptr},
        {{{"WEXOR_GRAPHICS_SSGI_WORK_FACTOR", ""}}, nullptr},
    };
    for (const Case& c : cases) {
        std::map<std::string, int> reads;
        // The lambda holds references to reads and c, which end with this round of the loop. The
        // hook is replaced before the next Initialize, both in the next round and after the loop,
        // so the old one is not asked again.
        provider.SetEnvironmentForTesting([&](const char* name) -> const char* {
            ++reads[name];
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        testing::internal::CaptureStderr();
        ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
        const std::string printed = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(printed);
        EXPECT_EQ(printed, c.line == nullptr ? std::string() : std::string(prefix) + c.line);
        for (const char* name : {"WEXOR_GRAPHICS_SSGI_KERNEL_TIMING", "WEXOR_GRAPHICS_SSGI_RECEIVERS",
                                 "WEXOR_GRAPHICS_SSGI_WORK_FACTOR"}) {
            // Indexing the map yields 0 for a name that was not looked up, so a switch that is
            // skipped fails here as well as one that is read twice.
            EXPECT_EQ(reads[name], 1) << name;
        }
    }
    // A full-resolution work factor gives the pass larger buffers than the default quarter.
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    std::uint64_t bytes[2] = {};
    for (int i = 0; i < 2; ++i) {
        // i is captured by value and leaves round 0 on the default. The default factor of 4 works
        // on 4 x 3 texels for a 16 x 12 target, factor 1 on all 16 x 12, which is 12 against 192.
        provider.SetEnvironmentForTesting([i](const char* name) -> const char* {
            return i == 1 && std::string(name) == "WEXOR_GRAPHICS_SSGI_WORK_FACTOR" ? "1" : nullptr;
        });
        testing::internal::CaptureStderr();
        ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
        ASSERT_TRUE(WaitForReady());
        ASSERT_TRUE(provider.Execute(nri->VulkanCommandBuffer(), Frame(9), settings, output, GiPlan()))
            << provider.UnavailableReason();
        testing::internal::GetCapturedStderr();
        // Read after Execute, since the instance and its buffers belong to a target and exist once
        // it has run, and before the next Initialize starts over.
        bytes[i] = provider.Stats().bufferBytes;
        NextFrame();
    }
    EXPECT_GT(bytes[1], bytes[0]);
}

TEST_F(PassLavapipeScreenSpaceGi, ExecuteWhileTheKernelsAreBeingCreatedKeepsPreparesReason) {
    // Before any Prepare the first Execute starts the creation itself.
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    EXPECT_FALSE(provider.Execute(nri->VulkanCommandBuffer(), Frame(1), settings, output, GiPlan()));
    EXPECT_EQ(provider.UnavailableReason(), "creating pipelines");
    // No transition may be emitted for a refused Execute: the image must stay in the state its
    // tracker holds, or the clear that follows would start from a wrong one.
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    // ClearOutput before ready creates no instance and still zeroes the output.
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(1), settings, output, GiPlan()));
    EXPECT_EQ(provider.Stats().instanceCount, 0u);
    const std::vector<std::uint8_t> bytes = Read(output.texture.image, ResourceAccess::ShaderRead, 16, 12, 8);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0));
    EXPECT_TRUE(WaitForReady());
    EXPECT_NE(provider.AdapterKernel(), nullptr);
}

TEST_F(PassLavapipeScreenSpaceGi, DumpsAreWrittenOnceTheGpuIsPastTheirFrame) {
    // The process id keeps test processes that run at the same time out of each other's folders,
    // and the remove_all below clears what an earlier process with the same id left.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("ssgi_dump_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    temporal.previousClipFromWorld = camera.projection;
    temporal.worldFromCurrentClip = Inverse(camera.projection);
    std::map<std::string, std::string> environment;
    // Captured by reference, so assigning a new map changes the switches without a new hook. The
    // returned pointers lead into the map and end with the next assignment; each assignment is
    // therefore followed by an Initialize that reads the values afresh.
    provider.SetEnvironmentForTesting([&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
    std::string printed;
    // printed holds the text of the latest run alone. NextFrame comes after the capture, so output
    // from the submission does not mix with the line under test.
    const auto run = [&](std::uint64_t serial) {
        testing::internal::CaptureStderr();
        const bool done = provider.Execute(nri->VulkanCommandBuffer(), Frame(serial), settings, output, GiPlan());
        printed = testing::internal::GetCapturedStderr();
        NextFrame();
        return done;
    };
    const auto exists = [](const std::filesystem::path& path) { return std::filesystem::exists(path); };

    // Three frames from frame 5, each in its own folder, each written three frames later (two slots).
    environment = {{"WEXOR_GRAPHICS_SSGI_DUMP", (root / "three").string()},
                   {"WEXOR_GRAPHICS_SSGI_DUMP_FRAME", "5"},
                   {"WEXOR_GRAPHICS_SSGI_DUMP_COUNT", "3"}};
    ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    // Frame 4 lies before the start and is not recorded. Frame 5 is due at 5 + 3 = 8, so after
    // frame 7 not even the folder may exist.
    for (std::uint64_t serial = 4; serial <= 7; ++serial) {
        ASSERT_TRUE(run(serial)) << provider.UnavailableReason();
    }
    EXPECT_FALSE(exists(root / "three"));
    ASSERT_TRUE(run(8));
    EXPECT_THAT(printed, testing::HasSubstr("KESTROWE_SCREEN_SPACE_GI dump frame=5 work=4x3 factor=4 written=1 dir=" +
                                            (root / "three" / "f5").string() + "\n"));
    EXPECT_FALSE(exists(root / "three" / "f4"));
    // Frame 6 is due at 9, so frame 8 must leave it alone. Frames 6 and 7, due at 9 and 10, are
    // then both overdue at frame 12.
    EXPECT_FALSE(exists(root / "three" / "f6"));
    ASSERT_TRUE(run(12));  // a late frame writes both that are due
    for (const char* folder : {"f5", "f6", "f7"}) {
        SCOPED_TRACE(folder);
        const std::filesystem::path dir = root / "three" / folder;
        for (const char* name : {"depth", "class", "radiance", "normal", "motion", "shading"}) {
            const std::filesystem::path file = dir / (std::string("ssgi_") + name + ".bin");
            ASSERT_TRUE(exists(file)) << file;
            EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
        }
        // Python's json reads the metadata and finds the frame's fields.
        const std::string check =
            "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
            "assert d['guide']==[16,12] and d['buffer']==[4,3] and d['work_factor']==4 "
            "and len(d['current_to_previous_r'])==9 and len(d['view_x'])==3 "
            "and d['camera_cut'] in (0,1) and d['frame']==int(sys.argv[2])\" " +
            (dir / "ssgi_dump.json").string() + " " + std::string(folder + 1);
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
    EXPECT_FALSE(exists(root / "three" / "f8"));

    // One frame at the default start frame 300, into the folder itself.
    environment = {{"WEXOR_GRAPHICS_SSGI_DUMP", (root / "one").string()}, {"WEXOR_GRAPHICS_SSGI_DUMP_COUNT", "0"}};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("dump=" + (root / "one").string() + " frame=300 "));
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    for (std::uint64_t serial = 1; serial <= 6; ++serial) {
        ASSERT_TRUE(run(serial));
    }
    // The serials may jump: the record taken at 300 is written at 303, and the run at 310 finds
    // nothing left to write.
    ASSERT_TRUE(run(300));
    ASSERT_TRUE(run(303));
    EXPECT_THAT(printed,
                testing::HasSubstr("dump frame=300 work=4x3 factor=4 written=1 dir=" + (root / "one").string() + "\n"));
    EXPECT_TRUE(exists(root / "one" / "ssgi_dump.json"));
    EXPECT_TRUE(exists(root / "one" / "ssgi_depth.bin"));
    ASSERT_TRUE(run(310));
    EXPECT_THAT(printed, testing::Not(testing::HasSubstr("dump frame=")));

    // A folder that cannot be created: the line says so and the record is let go of.
    ASSERT_TRUE(std::ofstream(root / "blocker").good());
    // blocker is a regular file, so no folder can be made below it. The failure shows as written=0
    // while Execute still succeeds, and the later run at 8 proves that the write is not tried
    // again.
    environment = {{"WEXOR_GRAPHICS_SSGI_DUMP", (root / "blocker" / "sub").string()},
                   {"WEXOR_GRAPHICS_SSGI_DUMP_FRAME", "1"}};
    ASSERT_TRUE(provider.Initialize(PhysicalDevice(), Device(), context, 2));
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    ASSERT_TRUE(run(1));
    ASSERT_TRUE(run(4));
    EXPECT_THAT(printed, testing::HasSubstr("dump frame=1 work=4x3 factor=4 written=0 dir="));
    ASSERT_TRUE(run(8));
    EXPECT_THAT(printed, testing::Not(testing::HasSubstr("dump frame=")));
    std::filesystem::remove_all(root);
}

TEST_F(PassLavapipeScreenSpaceGi, ClearOutputZeroesTheOutputWithThePlansTransitions) {
    // Clearing does not wait for the GI kernels: the frame must be able to continue without GI at once.
    const NriEffectGraphTransientImageBinding first = Output(13, 11, 0x3C00);   // 1.0
    const NriEffectGraphTransientImageBinding second = Output(40, 24, 0xC000);  // -2.0
    // The first clear uses 13 x 11, sizes that are no multiple of 8, and the whole image is read
    // back, so a clear that rounds its extent down would leave filled texels at the right or
    // bottom edge.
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
    // Recorded into the same command buffer as the two clears before it. The set written for the
    // first output may still be in use by those commands, so it can be reused but not rewritten.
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
    // The same serial as the clear before, but its screen resources are gone, so a set remembered
    // for frame 6 must not be taken up again. The total is 3 + 1 + 1 = 5 clears.
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(6), settings, fourth, GiPlan()));
    for (const auto* output : {&third, &fourth}) {
        const std::vector<std::uint8_t> bytes = Read(output->texture.image, ResourceAccess::ShaderRead, 9, 7, 8);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0));
    }
    EXPECT_EQ(provider.Stats().clears, 5u);
}

TEST_F(PassLavapipeScreenSpaceGi, ClearOutputOnceReadyGoesThroughTheTargetsPass) {
    ASSERT_TRUE(WaitForReady()) << provider.UnavailableReason();
    const NriEffectGraphTransientImageBinding output = Output(16, 12, 0x3C00);
    ASSERT_TRUE(provider.ClearOutput(nri->VulkanCommandBuffer(), Frame(3), settings, output, GiPlan()))
        << provider.UnavailableReason();
    EXPECT_EQ(provider.Stats().clears, 1u);
    // The difference from clearing before the kernels are ready: the target now gets an instance,
    // and the pass counts the clear in its own statistics too.
    EXPECT_EQ(provider.Stats().instanceCount, 1u);
    EXPECT_EQ(provider.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    const Frelk::Renderer::DiffuseGi::PassStats* pass = provider.InstancePassStats(Frame(3).targetKey);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->clears, 1u);
    // No indirect light: the colour channels are zero.
    const std::vector<std::uint8_t> bytes = Read(output.texture.image, ResourceAccess::ShaderRead, 16, 12, 8);
    for (std::size_t texel = 0; texel < 16 * 12; ++texel) {
        // The first 6 of a texel's 8 bytes are the three colour halfs. The alpha half is left
        // unchecked here, whereas the clear before readiness is compared over all 8 bytes.
        for (std::size_t b = 0; b < 6; ++b) {
            ASSERT_EQ(bytes[texel * 8 + b], 0) << texel;
        }
    }
}

TEST_F(PassLavapipeScreenSpaceGi, ClearOutputRefusesQuietlyWhatTheGraphDeclaredWrongly) {
    const NriEffectGraphTransientImageBinding good = Output(8, 8, 0x3C00);
    const NriEffectGraphTransientImageBinding wrongFormat = Output(8, 8, 0, VK_FORMAT_R32_SFLOAT);
    NriEffectGraphTransientImageBinding noTracker = good;
    noTracker.stateTracker = nullptr;
    NriEffectGraphTransientImageBinding noSlot = good;
    noSlot.slotIndex = kEffectTransientNoSlot;
    // Each plan or binding differs from a good one in a single property, and the copies of good
    // share its image. That lets the read at the end speak for all of them at once.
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
    // Taken before the loop because a refused clear leaves the reason alone, unlike a refused
    // Execute, which replaces it with kOutputUndeclared. Neither the clear count nor the barriers
    // may move.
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
    // The view must be the one made with the texture, so the provider hands out the context's view
    // and the caller does not destroy it separately. No kernels are needed for this, so the case
    // does not wait for them.
    const VkImageView view = provider.SampledDepthView(depth.image, VK_FORMAT_D32_SFLOAT, 16, 12);
    EXPECT_NE(view, VK_NULL_HANDLE);
    EXPECT_EQ(view, depth.shaderResourceView);
    EXPECT_EQ(provider.SampledDepthView(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, 16, 12), VK_NULL_HANDLE);
}

}  // namespace
}  // namespace wexor::test
