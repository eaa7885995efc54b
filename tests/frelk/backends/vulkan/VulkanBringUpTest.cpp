// The backend's start-up and shutdown on lavapipe in a real window, with the validation layer forced
// on: the adapter and device it reports, the capabilities it publishes, the order of its steps, and a
// clean teardown after every way Init can end. Each test runs as its own CTest entry (see lavapipe.cmake).
#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::Wexor::GraphicsCapability;
using testing::ElementsAre;
using testing::HasSubstr;

// NRI comes up on lavapipe; the passes over it that are not built yet say so, and its upscaler interface is absent.
const char* const kNotBuilt = "not part of this build yet";
// This text is compared whole in two places, as the published reason for the NIS capability and as
// nis_reason in the KESTROWE_UPSCALERS line, so both must go on reporting the same words.
const char* const kNoNis = "NRI was built without a Vulkan NIS provider";
const char* const kNoFsr = "NRI was built without a Vulkan FSR provider";
// Expected both as the presentation fallback detail and as the tail of the log line that reports
// the NRI swapchain unavailable.
const char* const kNoNriSwapchain = "NRI swapchain ownership is currently supported on Windows";

// Works out the worker count for the machine the test runs on: a quarter of the hardware threads,
// from 1 up to 3. For example 8 threads give 2, and 16 give min(4, 3) = 3. hardware_concurrency
// may return 0 when the count is unknown, which falls under the "less than 4" case and gives 1.
std::uint32_t ExpectedWorkers() {
    const std::uint32_t threads = std::thread::hardware_concurrency();
    return threads < 4 ? 1 : std::min(threads / 4, 3u);
}

TEST_F(VulkanBackendTest, PublishesTheCapabilitiesOfLavapipe) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_capabilities");
    MakeVulkanBackend().Init();
    // Init publishes into the process-wide settings runtime, so the result is read from there and
    // not from the backend object. This state outlives a backend, which is one reason for the test
    // to have a process of its own.
    const Frelk::Wexor::GraphicsCapabilities published =
        Frelk::Wexor::GraphicsSettingsRuntime::Instance().Capabilities();
    struct Expected {
        GraphicsCapability capability;
        bool available;
        std::string reason;
    };
    const std::string dlss = "the DLSS module (libkestrowe_dlss.so) is not installed";
    // Both the flag and the text are pinned for each row. A reason does not by itself mean that
    // something is missing: Msaa4x and MsaaDepthResolve are available and still carry one, so code
    // that reads a capability has to look at the flag first.
    const std::vector<Expected> table = {
        {GraphicsCapability::Nri, true, ""},
        {GraphicsCapability::DirectionalShadows, true, ""},
        {GraphicsCapability::SampledColor, true, ""},
        {GraphicsCapability::SampledDepth, true, ""},
        {GraphicsCapability::NormalGuide, true, ""},
        {GraphicsCapability::MaterialGuide, true, ""},
        {GraphicsCapability::ModernSurfaceLighting, true, ""},
        {GraphicsCapability::MotionVectors, true, ""},
        {GraphicsCapability::TemporalHistory, true, ""},
        {GraphicsCapability::Smaa1x, true, ""},
        {GraphicsCapability::FidelityFxSssr, false, "FidelityFX SSSR support was not compiled"},
        {GraphicsCapability::UpscalerNis, false, kNoNis},
        {GraphicsCapability::UpscalerFsr, false, kNoFsr},
        {GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend"},
        {GraphicsCapability::UpscalerDlss, false, dlss},
        {GraphicsCapability::Msaa2x, false, "2x color/depth sampling is unavailable"},
        {GraphicsCapability::Msaa4x, true, "4x color/depth sampling is unavailable"},
        {GraphicsCapability::Msaa8x, false, "8x color/depth sampling is unavailable"},
        {GraphicsCapability::MsaaDepthResolve, true, "multisampled depth resolve is unavailable"},
        {GraphicsCapability::VsyncOff, true, ""},
        {GraphicsCapability::ExclusiveFullscreen, true, ""},
        {GraphicsCapability::BrixelizerGi, false, "experimental, not part of this build"},
        {GraphicsCapability::ScreenSpaceGi, false, "experimental, not part of this build"},
    };
    for (const Expected& expected : table) {
        // The two checks below print only a flag or a text when they fail; the trace adds the
        // enum's number, which tells the rows apart.
        SCOPED_TRACE(static_cast<int>(expected.capability));
        EXPECT_EQ(published.Get(expected.capability).available, expected.available);
        EXPECT_EQ(published.Get(expected.capability).reason, expected.reason);
    }
    EXPECT_FALSE(published.Has(GraphicsCapability::ViewMetadata));
}

TEST_F(VulkanBackendTest, ReportsTheDeviceAndSynchronousPreparation) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_preparation_sync");
    // Both captures have to exist before Init runs, because the lines are written during it. The
    // KESTROWE_ report lines are read from stderr, the component messages from the log.
    StderrCapture capture;
    const LogCapture log;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    // Lavapipe has dynamic rendering, so the PICA rendering scope comes up.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("PICA dynamic rendering unavailable"))));
    // The linear scene colour and motion vector passes come up on lavapipe.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("linear scene color unavailable"))));
    // A component is taken to have come up when its "unavailable" message is absent. The fragment
    // has to follow the backend's wording, since an absence check cannot notice that a message was
    // reworded.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("motion vectors unavailable"))));
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("directional shadows unavailable"))));
    // So do temporal anti-aliasing and the native UI overlay.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("TAA unavailable"))));
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("native UI overlay unavailable"))));
    // ElementsAre with a single matcher also pins the count: exactly one device line, for index 0.
    // The same vendor number is expected again below from VendorId() and from the adapter
    // diagnostics.
    EXPECT_THAT(capture.Lines("KESTROWE_VULKAN_DEVICE "),
                ElementsAre(AllOf(HasSubstr("index=0 name=\"llvmpipe"), HasSubstr("vendor=0x10005"))));
    EXPECT_THAT(capture.Lines("KESTROWE_VULKAN_LIMITS "), ElementsAre(HasSubstr("push_constants=")));
    // The device supports pipeline libraries, but synchronous preparation does not ask for them,
    // so they stay off and the policy names the preparation mode as the cause. Compare the
    // default-preparation test, where requested and enabled are both 1.
    EXPECT_THAT(
        capture.Lines("KESTROWE_NRI_GPL_CAPABILITY "),
        ElementsAre(AllOf(HasSubstr("supported=1 requested=0 enabled=0"), HasSubstr("policy=preparation_mode"))));
    EXPECT_THAT(capture.Lines("KESTROWE_SHADER_PREPARATION "),
                ElementsAre("KESTROWE_SHADER_PREPARATION mode=sync threads=0 libraries=0 all_libraries=0"));
    EXPECT_THAT(
        capture.Lines("KESTROWE_UPSCALERS "),
        ElementsAre(std::string("KESTROWE_UPSCALERS nis=0 fsr=0 dlss=0 nis_reason=\"") + kNoNis + "\" fsr_reason=\"" +
                    kNoFsr + "\" dlss_detail=\"the DLSS module (libkestrowe_dlss.so) is not installed\""));
    EXPECT_EQ(vulkan.VendorId(), 0x10005u);
    EXPECT_EQ(vulkan.PreparationMode(), Frelk::Wexor::ShaderPreparationMode::Sync);
    // Synchronous mode starts no workers and creates no queue, so code that uses
    // PreparationQueue() has to expect null. This agrees with threads=0 in the report line above.
    EXPECT_EQ(vulkan.PreparationQueue(), nullptr);
    const Frelk::WexorVulkanAdapterDiagnostics& adapter = vulkan.Diagnostics().Adapter();
    EXPECT_EQ(adapter.adapter_count, 1u);
    EXPECT_EQ(adapter.vendor_id, 0x10005u);
    EXPECT_EQ(adapter.requested_graphics_queue_count, 1u);  // lavapipe offers one queue
    EXPECT_FALSE(adapter.async_present_supported);
    EXPECT_TRUE(adapter.nri_swapchain_queue_eligible);
    // The shared family lets the NRI swapchain try, and it declines on this platform.
    EXPECT_EQ(vulkan.Diagnostics().PresentationFallbackReason(),
              Frelk::WexorVulkanPresentationFallbackReason::NriSwapchainInitFailed);
    EXPECT_EQ(vulkan.Diagnostics().PresentationFallbackDetail(), kNoNriSwapchain);
}

TEST_F(VulkanBackendTest, NriSwapchainSwitchedOffFallsBackToVulkanWithItsReason) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_nri_swapchain_off");
    // Switches are set before Init, which begins by reloading from the environment; a value set
    // afterwards would not affect this start.
    Environment().Set("WEXOR_GRAPHICS_NRI_SWAPCHAIN", "0");
    LogCapture log;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    // The reason code is the same one as when the platform declines the swapchain. Only the detail
    // text separates a swapchain switched off by the user from one that could not be created, so
    // the detail has to be checked too.
    EXPECT_EQ(vulkan.Diagnostics().PresentationFallbackReason(),
              Frelk::WexorVulkanPresentationFallbackReason::NriSwapchainInitFailed);
    EXPECT_EQ(vulkan.Diagnostics().PresentationFallbackDetail(), "NRI swapchain disabled by environment");
    // Only the swapchain is switched off: NRI interop itself still comes up, and the rest of the
    // backend keeps using it.
    EXPECT_THAT(log.Lines(), testing::Contains("info WEXOR Vulkan NRI v180 interop enabled"));
}

// Names no preparation mode, so the backend picks its own. The effect shows in the reports: the
// policy reads "default" here, where the plain fixture gives "preparation_mode" with mode sync.
class DefaultPreparationTest : public VulkanBackendTest {
protected:
    std::optional<std::string> ShaderPreparation() const override { return std::nullopt; }
};

TEST_F(DefaultPreparationTest, SettlesHybridPreparationToCompleteWithoutTheBridge) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_preparation_default");
    // Without the pipeline bridge there are no owned draws for hybrid preparation to build on.
    Environment().Set("WEXOR_GRAPHICS_NRI_PICA_PIPELINES", "0");
    StderrCapture capture;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    EXPECT_THAT(capture.Lines("KESTROWE_NRI_GPL_CAPABILITY "),
                ElementsAre(AllOf(HasSubstr("supported=1 requested=1 enabled=1"), HasSubstr("policy=default"))));
    // Settling from hybrid to complete changes the mode only. Pipeline libraries stay enabled and
    // the worker threads are still started, so the line differs from the hybrid one below in
    // nothing but its mode.
    EXPECT_THAT(capture.Lines("KESTROWE_SHADER_PREPARATION "),
                ElementsAre("KESTROWE_SHADER_PREPARATION mode=complete threads=" + std::to_string(ExpectedWorkers()) +
                            " libraries=1 all_libraries=0"));
    // An ASSERT and not an EXPECT, because the next line dereferences the queue.
    ASSERT_NE(vulkan.PreparationQueue(), nullptr);
    EXPECT_EQ(vulkan.PreparationQueue()->WorkerCount(), ExpectedWorkers());
}

// Lavapipe has pipeline libraries and the bridge owns its draws' descriptors, so hybrid preparation stays.
TEST_F(DefaultPreparationTest, KeepsHybridPreparationWithTheBridgesOwnedDraws) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_preparation_hybrid");
    StderrCapture capture;
    const LogCapture log;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    // Zero accepted bytes means the pipeline cache started without stored data. A cache kept from
    // an earlier run would change the number and fail this exact match.
    EXPECT_THAT(log.Lines(), testing::Contains("info NRI PICA pipeline cache: initialized=true, accepted 0 bytes"));
    EXPECT_THAT(capture.Lines("KESTROWE_SHADER_PREPARATION "),
                ElementsAre("KESTROWE_SHADER_PREPARATION mode=hybrid threads=" + std::to_string(ExpectedWorkers()) +
                            " libraries=1 all_libraries=0"));
}

TEST_F(VulkanBackendTest, LogsEveryMissingComponentWithItsReason) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_unavailable_log");
    // Each switch turns off one component, and each has to answer with a log line giving its
    // reason. The texture upload switch accounts for two lines, because SMAA depends on those
    // uploads. The dynamic rendering switch is reported as a missing extension and not as
    // "disabled by environment".
    for (const char* variable : {"WEXOR_GRAPHICS_NRI_PICA_PIPELINES", "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES",
                                 "WEXOR_GRAPHICS_NRI_PICA_RENDER_TARGETS", "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS",
                                 "WEXOR_GRAPHICS_PICA_DYNAMIC_RENDERING"}) {
        Environment().Set(variable, "0");
    }
    LogCapture log;
    MakeVulkanBackend().Init();
    // The device line is matched only by its start, as the text after "llvmpipe" varies with the
    // driver build. The other lines are fixed and have to match in full.
    const std::vector<testing::Matcher<std::string>> expected = {
        testing::StartsWith("warning WEXOR Vulkan device [0]: llvmpipe"),
        testing::Eq("info WEXOR Vulkan NRI v180 interop enabled"),
        testing::Eq(std::string("info WEXOR Vulkan NRI swapchain unavailable: ") + kNoNriSwapchain),
        testing::Eq("info WEXOR Vulkan NRI PICA pipeline bridge unavailable: disabled by environment"),
        testing::Eq("info WEXOR Vulkan NRI PICA texture images unavailable: NRI PICA texture image ownership "
                    "disabled by environment"),
        testing::Eq("info WEXOR Vulkan NRI PICA render targets unavailable: NRI PICA render-target ownership "
                    "disabled by environment"),
        testing::Eq("info WEXOR Vulkan NRI PICA texture uploads unavailable: NRI PICA texture uploads disabled "
                    "by environment"),
        testing::Eq("info WEXOR Vulkan CACAO unavailable: FidelityFX CACAO support was not compiled into this build"),
        // No MXAO module is installed beside a test binary.
        testing::Eq("info WEXOR Vulkan MXAO unavailable: the iMMERSE module (libkestrowe_immerse.so) is not installed"),
        testing::Eq("info WEXOR Vulkan FidelityFX SSSR unavailable: FidelityFX SSSR support was not compiled"),
        testing::Eq("info WEXOR Vulkan Brixelizer GI unavailable: Brixelizer GI is not built into this renderer"),
        testing::Eq("info WEXOR Vulkan NIS unavailable: NRI was built without a Vulkan NIS provider"),
        testing::Eq("info WEXOR Vulkan DLSS unavailable: the DLSS module (libkestrowe_dlss.so) is not installed"),
        testing::Eq("info WEXOR Vulkan PICA dynamic rendering unavailable: VK_KHR_dynamic_rendering is unavailable"),
        // SMAA uploads its lookups through the PICA texture uploads.
        testing::Eq("info WEXOR Vulkan SMAA 1x unavailable: NRI PICA texture uploads disabled by environment"),
    };
    // IsSupersetOf ignores order and accepts further log lines, but every matcher needs a line of
    // its own. A new message elsewhere in Init therefore does not break the test, while a changed
    // reason does.
    EXPECT_THAT(log.Lines(), testing::IsSupersetOf(expected));
    // The interactive grass pass builds its pipelines against the native render passes.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("interactive grass unavailable"))));
    // The screen-space GI provider's Initialize answer is not logged: it builds nothing at start.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("screen-space GI"))));
    // The Hi-Z depth pyramid comes up on lavapipe: its pipeline compiles and R32F storage is there.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("WEXOR Vulkan Hi-Z unavailable"))));
    // So do the Hi-Z reflections: both of their pipelines compile and their water buffers map.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("WEXOR Vulkan SSR unavailable"))));
    // The ambient-occlusion pass comes up on lavapipe.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("GTAO unavailable"))));
    // So does the scene composite: RGBA16F storage is there and its kernel compiles.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("scene composite unavailable"))));
    // So do the reflection IBL (both images, their views and kernels) and the material resolve.
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("reflection IBL unavailable"))));
    EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr("reflection material resolve unavailable"))));
    // The NRI PICA copies, clears, display images and render-target initialisation come up on lavapipe.
    for (const char* component : {"display copies", "raw-copy capture", "raw-copy derivation", "memory-fill clears",
                                  "display images", "render-target initialization"}) {
        // Matches the component's name without the word "unavailable", so any log line naming it
        // after "NRI PICA " fails the test, whatever that line reports.
        EXPECT_THAT(log.Lines(), testing::Not(testing::Contains(HasSubstr(std::string("NRI PICA ") + component))))
            << component;
    }
}

TEST_F(VulkanBackendTest, InitAndShutdownRunTheirStepsInOrderOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_lifecycle_order");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    std::vector<std::string> steps;
    // Installed before Init so that the first step is seen. Each name is copied into a string
    // because a view need not stay valid after the call. The lambda holds a reference to the local
    // vector while the fixture's backend lives longer, so the observer has to be removed before
    // this test returns; otherwise a later shutdown would write into a destroyed vector.
    vulkan.SetLifecycleObserver([&](std::string_view step) { steps.emplace_back(step); });
    vulkan.Init();
    // The exact sequence is a contract between the steps. Interop comes before the swapchain and
    // pipeline bridge built on it, and the preparation mode is settled only after the bridge has
    // been tried, because hybrid mode needs the bridge's owned draws. A new step has to be added
    // here at its proper place.
    EXPECT_THAT(
        steps, ElementsAre("ReloadFromEnvironment", "ConfigureNativePicaAotShaders", "CreateInstance", "CreateSurface",
                           "PickPhysicalDevice", "CreateLogicalDevice", "CreatePipelineCache", "CreateCommandResources",
                           "NriInteropContext::Initialize", "NriSwapchain::Initialize",
                           "NriPicaPipelineBridge::Initialize", "LoadDlssFeatureRecord", "SettlePreparationMode",
                           "NriPicaComponents::Initialize", "EffectPasses::Initialize", "PublishCapabilities",
                           "PublishUpscalerCapabilities", "PublishPresentationCapabilities", "CreateSyncObjects",
                           "CreateSwapchainResources", "NriPicaScanoutPass::Initialize", "CreateShaderResources",
                           "PicaDynamicRenderingScope::Initialize", "InteractiveGrassPass::Initialize",
                           "CreateFrameResources", "CreateFallbackTexture", "StartPresentWorker", "Initialized"));
    // Kept to show that a second Init leaves the same device in place; an empty step list alone
    // would not prove that.
    const VkDevice device = vulkan.Device();
    steps.clear();
    vulkan.Init();  // already initialised: nothing happens
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(vulkan.Device(), device);

    vulkan.Shutdown();
    // Presents are waited for before their worker is stopped, and everything made from the device
    // goes before vkDestroyDevice, which in turn precedes vkDestroyInstance, as Vulkan requires.
    // DrainStartupPreparation and ShutdownImGuiBackend both run twice, so each has to cope with
    // having nothing left to do.
    EXPECT_THAT(steps,
                ElementsAre("FinishNativePicaAotShaders", "Shutdown", "WaitForAllPresents", "StopPresentWorker",
                            "DrainStartupPreparation", "StorePipelineCache", "ShutdownSceneState",
                            "ShutdownImGuiBackend", "ShutdownPasses", "DrainStartupPreparation",
                            "ShutdownNriPicaComponents", "DestroyNativePicaGeometryResources",
                            "DestroyNativePicaShaderResources", "DestroySwapchainResources", "ShutdownImGuiBackend",
                            "ShutdownInterop", "DestroyGraphicsPipelines", "DestroyGpuTextureCopySurfaces",
                            "DestroyRawCopyEncodeResources", "vkDestroyDevice", "vkDestroyInstance"));
    EXPECT_EQ(vulkan.Device(), VK_NULL_HANDLE);
    steps.clear();
    vulkan.Shutdown();  // nothing left to release
    // FinishNativePicaAotShaders is reported ahead of the "Shutdown" step, before the point where
    // an empty backend returns, so it is the one step that a repeated call still shows.
    EXPECT_THAT(steps, ElementsAre("FinishNativePicaAotShaders"));

    // A shut-down backend starts from scratch.
    vulkan.SetLifecycleObserver(nullptr);
    vulkan.Init();
    EXPECT_NE(vulkan.Device(), VK_NULL_HANDLE);
    // Init only prepares the backend; it does not open a frame.
    EXPECT_FALSE(vulkan.HasActiveFrame());
}

TEST_F(VulkanBackendTest, FailingInitIsReleasedByShutdown) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_failing_init");
    struct Case {
        const char* variable;
        const char* value;
        std::string message;
    };
    // The index 9 is a valid number, but lavapipe is the only adapter, at index 0. "0x0" is
    // refused because hexadecimal is not taken as an index, and "Auto" because the mode names are
    // case sensitive. The strict switch fails for lack of the shader pack it depends on.
    const std::vector<Case> cases = {
        {"WEXOR_GRAPHICS_VULKAN_ADAPTER", "9", "requested Vulkan adapter index was not enumerated"},
        {"WEXOR_GRAPHICS_VULKAN_ADAPTER", "0x0",
         "WEXOR_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index"},
        {"KESTROWE_VULKAN_PRESENT_DISPATCH", "Auto",
         "KESTROWE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics"},
        {"WEXOR_PICA_AOT_SHADER_STRICT", "1", "WEXOR_PICA_AOT_SHADER_STRICT requires WEXOR_PICA_AOT_SHADER_PACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // Declared inside the loop so that a case's variable is gone before the next one starts. A
        // leftover adapter index, for instance, would make the later cases fail with the adapter's
        // message instead of their own.
        ScopedEnvironment environment;
        environment.Set(c.variable, c.value);
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        try {
            vulkan.Init();
            // Records a failure without leaving the loop, so this backend is still released and
            // the remaining cases still run.
            ADD_FAILURE() << "Init succeeded";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_FALSE(vulkan.HasActiveFrame());
        // One case shuts down by hand to cover a second release of a half-started backend; the
        // others leave the whole release to the destructor.
        if (std::string(c.variable) == "KESTROWE_VULKAN_PRESENT_DISPATCH") {
            vulkan.Shutdown();  // explicitly, then again by the destructor
        }
        // Destroys the backend now, so that the check below also covers what its teardown does.
        // The reference taken above is dangling from here on.
        vulkan_.reset();
        EXPECT_THAT(guard_->Check(), testing::IsEmpty());
    }
    // Adapter 0 by request is lavapipe itself.
    ScopedEnvironment environment;
    // Leading zeros are accepted and read as index 0, unlike the "0x0" refused above.
    environment.Set("WEXOR_GRAPHICS_VULKAN_ADAPTER", "000");
    MakeVulkanBackend().Init();
}

}  // namespace
}  // namespace wexor::test::vulkan
