// The diffuse GI kernels and pass on lavapipe with synchronisation validation: kernel creation and its
// failures leaving nothing behind, the pass's state machine over its operations, what each recording call
// records against the frame workload, buffer and set replacement, the history ping-pong, GPU timing read
// four frames late, injected Vulkan failures, kernels created on another thread, and outputs read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"
#include "frelk/wexor/gi/plan/PassWorkload.h"
#include "tests/frelk/wexor/gi/support/GiPassHarness.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::CompiledPassKernels;
using wexor::test::gi::CompilePassKernel;
using wexor::test::gi::GiOutputImages;
using wexor::test::gi::GiPassHarness;

// Describes a frame that the pass accepts. The tests vary just the index and pass consecutive
// values to consecutive calls, so a frame that follows another finds usable history unless the
// test dropped it.
PassFrame Frame(std::uint64_t index) {
    PassFrame f;
    f.camera = {DepthEncoding::Linear, 0.1, 100.0, 1.6, 0.0, -0.8, 0.0, -0.9, 0.45};
    f.normalSource = GeometricNormalSource::RendererFaceNormals;
    f.frameIndex = index;
    f.motionDirection = f.motionUnits = f.jitterConvention = 1;
    f.reprojection = FlowAndDepth;
    return f;
}

// The outputs end in the transfer-source layout, ready to be read back.
PassOutputAccess ReadBackAccess() {
    // Asks for the same end state for both images. It is the default of the fixture's Execute, and
    // the clear test relies on it when it reads the images back straight after the pass has
    // released them.
    PassOutputAccess a;
    a.illuminationLayout = a.accessibilityLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    a.illuminationStage = a.accessibilityStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    a.illuminationAccess = a.accessibilityAccess = VK_ACCESS_TRANSFER_READ_BIT;
    return a;
}

// Lets the countdown go whatever a test does.
struct FaultCountdown {
    // The count is 1-based: 1 makes the next checked Vulkan call fail, 2 the one after it, and 0
    // disarms the hook. The hook is set through a free function and is not tied to a pass, so the
    // guard needs a name and a scope of its own around the one call under test; an unnamed
    // temporary would disarm at the end of its statement.
    explicit FaultCountdown(std::uint32_t n) { SetPassVulkanFaultCountdownForTesting(n); }
    ~FaultCountdown() { SetPassVulkanFaultCountdownForTesting(0); }
};

// Kernels 0 to 3 share layout 0 and kernels 4 to 8 have layouts 1 to 5 to themselves. Value 9 lies
// past the nine kernels and is expected to fall back to layout 0.
TEST(DiffuseGiKernels, KernelLayoutsFollowTheKernelTable) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1},
                                                                        {5, 2}, {6, 3}, {7, 4}, {8, 5}, {9, 0}};
    for (const auto& [kernel, layout] : cases) {
        EXPECT_EQ(DiffuseGiKernels::KernelLayout(static_cast<PassKernel>(kernel)), layout) << kernel;
    }
}

TEST(DiffuseGiKernels, ResolveRefusesWhatIsNotSpirvAndReportsWhatTheCompilerThrew) {
    // The smallest input Resolve accepts: five words are the length of a SPIR-V header, and the
    // first is its magic number. No instruction follows, so the last case also shows that Resolve
    // does not look at the module's body.
    const std::vector<std::uint32_t> fiveWords = {0x07230203u, 0x00010500u, 0, 1, 0};
    struct Case {
        const char* name;
        PassKernelCompiler compile;
        // An empty text means that Resolve is expected to succeed.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const PassKernelSource&) { return std::vector<std::uint32_t>{}; },
         "no SPIR-V for diffuse_gi_normal.comp"},
        {"16 bytes with the magic",
         [](const PassKernelSource&) {
             // Four words are one short of the header, so the right magic number does not make up
             // for the missing length.
             return std::vector<std::uint32_t>{0x07230203u, 0, 0, 0};
         },
         "no SPIR-V for diffuse_gi_normal.comp"},
        {"five words without the magic", [](const PassKernelSource&) { return std::vector<std::uint32_t>(5, 7u); },
         "no SPIR-V for diffuse_gi_normal.comp"},
        {"the fourth kernel fails",
         [&](const PassKernelSource& s) {
             // The three kernels before Gather compile here, which makes this the case that tests
             // whether earlier results are dropped after a later failure.
             return s.kernel == PassKernel::Gather ? std::vector<std::uint32_t>{} : fiveWords;
         },
         "no SPIR-V for diffuse_gi_gather.comp"},
        {"thrown", [](const PassKernelSource&) -> std::vector<std::uint32_t> { throw std::runtime_error("boom"); },
         "boom"},
        {"five words with the magic", [&](const PassKernelSource&) { return fiveWords; }, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the successful case proves Resolve empties the text instead of
        // leaving the old one.
        std::string error = "stale";
        const PassKernelSpirv spirv = DiffuseGiKernels::Resolve(c.compile, error);
        EXPECT_EQ(error, c.error) << c.name;
        for (const auto& words : spirv) {
            // The result is all or nothing: with an error every entry is empty, even those that
            // compiled before the failing one, and without an error none is.
            EXPECT_EQ(words.empty(), !c.error.empty()) << c.name;
        }
    }
}

TEST(DiffuseGiKernels, CreateWithoutADeviceFails) {
    DiffuseGiKernels kernels;
    // Both arguments are empty, yet the error names the device, so the device is checked before
    // the SPIR-V.
    EXPECT_FALSE(kernels.Create({}, {}));
    EXPECT_EQ(kernels.error, "no Vulkan device");
    EXPECT_FALSE(kernels.ready.load());
}

// Googletest builds a new fixture for each test, so the image states start undefined. The passes
// and kernels are locals of the test bodies and are destroyed before the harness, whose device
// they need for their own destruction.
class GiLavapipePass : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can use the harness
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(h.Valid()); }

    // A pass initialised with the harness's kernels and configured at the size.
    bool Configure(DiffuseGiPass& pass, const GiOutputImages& images, std::uint32_t scale = 1,
                   const PassSettings& settings = DefaultPassSettings()) {
        // Just configures; Initialize must have run before. The scale changes the work extent,
        // while the outputs stay at the full image size, as the pass demands.
        return pass.Configure(MakeWorkScaleExtent(images.width, images.height, scale), settings, {},
                              GiPassHarness::Outputs(images));
    }
    bool Execute(DiffuseGiPass& pass, std::uint64_t frame, PassBarrierRecord& record,
                 const PassOutputAccess& access = ReadBackAccess()) {
        // Starts as false, so a callback that did not run counts as a refusal. The callback writes
        // the result by reference, and the pass updates both image states and the record in the
        // same way.
        bool ok = false;
        h.Submit([&](VkCommandBuffer cmd) { ok = pass.Execute(cmd, Frame(frame), j, a, access, record); });
        return ok;
    }

    GiPassHarness h;
    // Passed by reference to the recording calls, which start their transitions from the layout
    // and access found here and store the new ones. Tests that switch to new images must reset
    // both states, because the old layout would be untrue for images still in the undefined
    // layout.
    PassImageState j;  // the caller's view of the output images
    PassImageState a;
};

// Destroy must bring the object back to its starting state, including the error text, and not
// merely clear the ready flag.
TEST_F(GiLavapipePass, KernelsAreCreatedCompleteAndDestroyedToNotCreated) {
    DiffuseGiKernels kernels;
    ASSERT_TRUE(kernels.Create(h.PassDevice(), CompiledPassKernels())) << kernels.error;
    EXPECT_TRUE(kernels.ready.load());
    EXPECT_EQ(kernels.error, "");
    EXPECT_GT(kernels.createMs, 0.0);
    for (std::uint32_t k = 0; k < kPassKernelCount; ++k) {
        EXPECT_NE(kernels.pipelines[k], VK_NULL_HANDLE) << k;
        EXPECT_GT(kernels.kernelMs[k], 0.0) << k;
    }
    kernels.Destroy();
    EXPECT_FALSE(kernels.ready.load());
    EXPECT_EQ(kernels.error, "not created");
    EXPECT_EQ(kernels.pipelines[0], VK_NULL_HANDLE);
}

// The device's leak check at its destruction fails the test for any object a failed creation left.
TEST_F(GiLavapipePass, AFailedKernelCreationLeavesNoObject) {
    // The number is the position of the failing call. Six set layouts take calls 1 to 6 and six
    // pipeline layouts 7 to 12. Then each kernel takes two calls, module and pipeline: kernel k
    // uses 13 + 2k and 14 + 2k, so 14 is the pipeline of kernel 0 and 30 that of kernel 8. The
    // reported -2 is VK_ERROR_OUT_OF_DEVICE_MEMORY.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {1, "diffuse GI set layout failed (VkResult -2)"},      {6, "diffuse GI set layout failed (VkResult -2)"},
        {7, "diffuse GI pipeline layout failed (VkResult -2)"}, {13, "diffuse GI shader module failed (VkResult -2)"},
        {14, "diffuse_gi_normal.comp failed (VkResult -2)"},    {30, "diffuse_gi_upsample.comp failed (VkResult -2)"},
    };
    for (const auto& [n, error] : cases) {
        DiffuseGiKernels kernels;
        {
            FaultCountdown fault(n);
            EXPECT_FALSE(kernels.Create(h.PassDevice(), CompiledPassKernels())) << n;
        }
        EXPECT_EQ(kernels.error, error) << n;
        EXPECT_FALSE(kernels.ready.load());
        // A failed creation is finished without being ready, which lets another thread tell it
        // from one that is still running.
        EXPECT_TRUE(kernels.finished.load());
        for (VkPipeline pipeline : kernels.pipelines) {
            EXPECT_EQ(pipeline, VK_NULL_HANDLE) << n;
        }
    }
    PassKernelSpirv missing = CompiledPassKernels();
    // Index 5 is the temporal kernel. Create checks the words itself and reports an empty entry
    // with the same text as Resolve.
    missing[5].clear();
    DiffuseGiKernels kernels;
    EXPECT_FALSE(kernels.Create(h.PassDevice(), missing));
    EXPECT_EQ(kernels.error, "no SPIR-V for diffuse_gi_temporal.comp");
}

// The refusals come in the order of the checks: device first, then kernels. Kernels that exist but
// are not ready are no reason for Initialize to refuse; that check is left to Configure.
TEST_F(GiLavapipePass, InitializeRefusesWhatCannotRunAndAdoptsFailedKernels) {
    DiffuseGiPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "not initialized");
    EXPECT_FALSE(pass.Initialize(PassDevice{}, h.Kernels()));
    EXPECT_EQ(pass.UnavailableReason(), "no Vulkan device");
    // The argument's type is spelled out to pick the overload that takes shared kernels; the next
    // call names the compiler type to pick the other one.
    EXPECT_FALSE(pass.Initialize(h.PassDevice(), std::shared_ptr<const DiffuseGiKernels>()));
    EXPECT_EQ(pass.UnavailableReason(), "no kernels");
    EXPECT_FALSE(pass.Initialize(
        h.PassDevice(), PassKernelCompiler([](const PassKernelSource&) { return std::vector<std::uint32_t>{}; })));
    EXPECT_EQ(pass.UnavailableReason(), "no SPIR-V for diffuse_gi_normal.comp");
    EXPECT_EQ(pass.Stats().failures, 0u);  // Initialize counts no failure

    // Kernels whose creation failed are adopted; Configure then names their error.
    auto failed = std::make_shared<DiffuseGiKernels>();
    PassKernelSpirv missing = CompiledPassKernels();
    // Index 8 is the upsample kernel, the last one, so the error that Configure passes on below
    // names it.
    missing[8].clear();
    ASSERT_FALSE(failed->Create(h.PassDevice(), missing));
    // Success here is what makes it possible to hand the pass kernels whose creation is still
    // under way on another thread.
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), failed));
    EXPECT_EQ(pass.Stats().readyKernels, 0u);
    EXPECT_EQ(pass.UnavailableReason(), "not configured");
    const GiOutputImages& images = h.MakeOutputs(16, 16, true);
    EXPECT_FALSE(Configure(pass, images));
    EXPECT_EQ(pass.UnavailableReason(), "kernels not ready: no SPIR-V for diffuse_gi_upsample.comp");
    // One failure, from Configure alone; the three refused Initialize calls above added nothing.
    EXPECT_EQ(pass.Stats().failures, 1u);

    // The compiling overload makes private kernels.
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), PassKernelCompiler(CompilePassKernel))) << pass.UnavailableReason();
    EXPECT_EQ(pass.Stats().readyKernels, 9u);
    // These kernels belong to this pass, unlike the harness's, which several passes may share.
    EXPECT_NE(pass.Kernels(), h.Kernels());
    EXPECT_TRUE(Configure(pass, images)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Available());
}

TEST_F(GiLavapipePass, ConfigureWantsOutputImagesOfTheFormatsAtTheOutputExtent) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(24, 16, true);
    const PassOutputs good = GiPassHarness::Outputs(images);
    struct Case {
        const char* name;
        // Changes one property of a fresh copy of the valid outputs, so a refusal can be traced to
        // that property and not to an earlier case.
        std::function<void(PassOutputs&)> change;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"J one texel narrower", [](PassOutputs& o) { --o.illuminationWidth; }, false},
        {"J one texel lower", [](PassOutputs& o) { --o.illuminationHeight; }, false},
        {"J without a view", [](PassOutputs& o) { o.illuminationView = VK_NULL_HANDLE; }, false},
        {"J in rgba32f", [](PassOutputs& o) { o.illuminationFormat = VK_FORMAT_R32G32B32A32_SFLOAT; }, false},
        {"A without a view", [](PassOutputs& o) { o.accessibilityView = VK_NULL_HANDLE; }, false},
        {"A in r16f", [](PassOutputs& o) { o.accessibilityFormat = VK_FORMAT_R16_SFLOAT; }, false},
        {"A one texel narrower", [](PassOutputs& o) { --o.accessibilityWidth; }, false},
        {"no A at all",
         [](PassOutputs& o) {
             // Leaving A out means clearing both handles. With the image set and just the view
             // cleared, as in the case further up, the outputs are refused.
             o.accessibilityImage = VK_NULL_HANDLE;
             o.accessibilityView = VK_NULL_HANDLE;
         },
         true},
        {"both", [](PassOutputs&) {}, true},
    };
    for (const Case& c : cases) {
        PassOutputs outputs = good;
        c.change(outputs);
        EXPECT_EQ(pass.Configure(MakeWorkScaleExtent(24, 16, 1), DefaultPassSettings(), {}, outputs), c.ok) << c.name;
        // A successful Configure empties the reason, so the text of the refusal before it does not
        // linger.
        EXPECT_EQ(pass.UnavailableReason(),
                  c.ok ? "" : "output images must be R16G16B16A16_SFLOAT (and R32_SFLOAT) at the output extent")
            << c.name;
    }
    // A failed check keeps the configuration: the pass is still available.
    EXPECT_TRUE(pass.Available());
}

// Follows the order of the checks: initialised, configured, a frame to republish, a command
// buffer, then the frame's values. Each step satisfies the check before it, so the next one shows.
// A null command buffer can be passed because these refusals come before it is used.
TEST_F(GiLavapipePass, RecordingCallsRefuseBeforeTheyCanRecordAndCountTheFailure) {
    DiffuseGiPass pass;
    PassBarrierRecord record;
    // A value no refused call would record, so the zero below proves that Execute resets the
    // record even when it refuses at its very first check.
    record.dispatches = 99;
    const PassOutputAccess access = ReadBackAccess();
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, Frame(0), j, a, access, record));
    EXPECT_EQ(pass.UnavailableReason(), "not initialized");
    EXPECT_EQ(record.dispatches, 0u);
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    EXPECT_FALSE(pass.RepublishOutputs(VK_NULL_HANDLE, j, a, access, record));
    EXPECT_EQ(pass.UnavailableReason(), "not configured");
    EXPECT_FALSE(pass.ClearOutputs(VK_NULL_HANDLE, j, a, access, record));
    EXPECT_EQ(pass.UnavailableReason(), "not configured");
    const GiOutputImages& images = h.MakeOutputs(16, 16, true);
    ASSERT_TRUE(Configure(pass, images));
    // Without a previous frame the republish names the frame before the command buffer.
    EXPECT_FALSE(pass.RepublishOutputs(VK_NULL_HANDLE, j, a, access, record));
    EXPECT_EQ(pass.UnavailableReason(), "no frame to republish");
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, Frame(0), j, a, access, record));
    EXPECT_EQ(pass.UnavailableReason(), "no command buffer");
    PassFrame bad = Frame(0);
    bad.camera.Near = -1.0;
    // Starts as true, so the false below must have come from Execute and not from a callback that
    // did not run.
    bool ok = true;
    // This one needs a real command buffer, since a null one would be refused before the frame is
    // looked at.
    h.Submit([&](VkCommandBuffer cmd) { ok = pass.Execute(cmd, bad, j, a, access, record); });
    EXPECT_FALSE(ok);
    EXPECT_NE(pass.UnavailableReason(), "");
    EXPECT_EQ(record.dispatches + record.passBarriers + record.outputBarriers, 0u);
    // Six refusals: Execute before Initialize, RepublishOutputs and ClearOutputs before Configure,
    // the republish without a frame, the null command buffer and the bad camera. The first one
    // still counts, so Initialize does not reset the counter.
    EXPECT_EQ(pass.Stats().failures, 6u);
    EXPECT_EQ(pass.Stats().frames, 0u);
    EXPECT_EQ(j.layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_UNDEFINED));  // untouched
}

// Compares what the pass records with what the plan predicts, over two frames, because the first
// frame has transitions that the second does not repeat.
TEST_F(GiLavapipePass, AFrameRecordsTheWorkloadAndReleasesTheOutputsAsWanted) {
    struct Case {
        const char* name;
        std::uint32_t scale;
        bool accessibility;
        std::uint32_t filterLevels;
        bool hierarchy;
    };
    for (const Case& c : {Case{"defaults", 1, true, 4, true}, Case{"no A, scale 2", 2, false, 4, true},
                          Case{"no filter, no hierarchy", 1, true, 0, false}, Case{"scale 4", 4, true, 3, true}}) {
        SCOPED_TRACE(c.name);
        PassSettings settings = DefaultPassSettings();
        settings.filter.levels = c.filterLevels;
        if (!c.hierarchy) {
            settings.gather.HierarchyFootprint = false;
            settings.gather.Cache = CacheMode::Off;
        }
        DiffuseGiPass pass;
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
        const GiOutputImages& images = h.MakeOutputs(64, 36, c.accessibility);
        ASSERT_TRUE(Configure(pass, images, c.scale, settings)) << pass.UnavailableReason();
        // Each case makes new images, which are still in the undefined layout, while the states
        // hold the transfer-source layout from the case before.
        j = a = {};
        // Computed from the settings alone, so neither the work scale nor the missing A may change
        // the number of dispatches.
        const PassWorkload workload = PassFrameWorkload(settings);
        for (std::uint64_t frame = 0; frame < 2; ++frame) {
            PassBarrierRecord record;
            ASSERT_TRUE(Execute(pass, frame, record)) << pass.UnavailableReason();
            EXPECT_EQ(record.dispatches, workload.dispatches);
            // The placeholder's first transition comes on top in the first frame without A.
            EXPECT_EQ(record.passBarriers, workload.barriers + (!c.accessibility && frame == 0 ? 1 : 0));
            // Two transitions for each image: one into the layout the kernels write in, one into
            // the layout the caller wants. With A that makes 2 x 2 = 4, without it 2.
            EXPECT_EQ(record.outputTransitions, c.accessibility ? 4u : 2u);
            EXPECT_EQ(record.outputBarriers, c.accessibility ? 4u : 2u);
            // Nothing can be skipped, because the wanted transfer-source state differs from the
            // state the kernels leave the images in.
            EXPECT_EQ(record.outputBarriersSkipped, 0u);
            EXPECT_EQ(j.layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL));
        }
        EXPECT_EQ(pass.Stats().frames, 2u);
        // The second frame uses the descriptor sets of the first, so the number of variants stays
        // at one.
        EXPECT_EQ(pass.Stats().variants, 1u);
    }
}

TEST_F(GiLavapipePass, CallerTransitionsAndTheGeneralComputeWriteStateRecordNoReleaseBarrier) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(32, 32, true);
    ASSERT_TRUE(Configure(pass, images));
    PassOutputAccess general;
    // This is exactly the state the images are in after the pass has written them, so releasing
    // them needs no barrier.
    general.illuminationLayout = general.accessibilityLayout = VK_IMAGE_LAYOUT_GENERAL;
    general.illuminationStage = general.accessibilityStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    general.illuminationAccess = general.accessibilityAccess = VK_ACCESS_SHADER_WRITE_BIT;
    PassBarrierRecord record;
    ASSERT_TRUE(Execute(pass, 0, record, general));
    // Skipped transitions are still counted: 4 transitions are 2 recorded barriers plus 2 skipped
    // ones.
    EXPECT_EQ(record.outputTransitions, 4u);
    EXPECT_EQ(record.outputBarriers, 2u);  // the acquire barriers only
    EXPECT_EQ(record.outputBarriersSkipped, 2u);
    EXPECT_EQ(j.layout, static_cast<std::uint32_t>(VK_IMAGE_LAYOUT_GENERAL));
    EXPECT_EQ(a.access, static_cast<std::uint32_t>(VK_ACCESS_SHADER_WRITE_BIT));

    // The images are in the general layout now: the caller may take the transitions over.
    PassOutputAccess caller = ReadBackAccess();
    // From here on the pass leaves layouts alone. The transfer-source layout requested in this
    // access is not applied either, which is why the tracked state must come out unchanged.
    caller.callerTransitions = true;
    // A copy, because Execute receives the state by reference and could change it.
    const PassImageState before = j;
    ASSERT_TRUE(Execute(pass, 1, record, caller));
    EXPECT_EQ(record.outputTransitions + record.outputBarriers + record.outputBarriersSkipped, 0u);
    EXPECT_EQ(j.layout, before.layout);
    EXPECT_EQ(j.access, before.access);
}

// Goes from no change, through a change that costs buffers but keeps the history, to one that
// costs the history too. ReplacesResources is asked before Configure, and its answer must agree
// with the rebuild counter afterwards.
TEST_F(GiLavapipePass, ConfigureReplacesOnlyWhatChangedAndKeepsOrDropsTheHistory) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(48, 32, true);
    const PassOutputs outputs = GiPassHarness::Outputs(images);
    PassSettings settings = DefaultPassSettings();
    settings.filter.levels = 4;
    PassExtent extent = MakeWorkScaleExtent(48, 32, 1);
    ASSERT_TRUE(pass.Configure(extent, settings, {}, outputs));
    EXPECT_EQ(pass.Stats().rebuilds, 1u);
    PassBarrierRecord record;
    ASSERT_TRUE(Execute(pass, 0, record));
    ASSERT_TRUE(Execute(pass, 1, record));
    EXPECT_EQ(pass.Stats().lastReasons, 0u);  // the history is used

    // The same arguments again: nothing is created, the frame is kept.
    EXPECT_FALSE(pass.ReplacesResources(extent, settings, {}, outputs));
    // Kept to compare handles: the counters alone would not show a buffer that was destroyed and
    // created again.
    const VkBuffer depth = pass.Buffer(PassResourceId::Depth).buffer;
    ASSERT_TRUE(pass.Configure(extent, settings, {}, outputs));
    EXPECT_EQ(pass.Stats().configures, 2u);
    EXPECT_EQ(pass.Stats().rebuilds, 1u);
    EXPECT_EQ(pass.Buffer(PassResourceId::Depth).buffer, depth);
    h.Submit([&](VkCommandBuffer cmd) { EXPECT_TRUE(pass.RepublishOutputs(cmd, j, a, ReadBackAccess(), record)); });
    // Republishing takes a single dispatch instead of the frame's whole workload. Its success also
    // shows that the repeated Configure kept the last frame.
    EXPECT_EQ(record.dispatches, 1u);

    // Filter levels 4 to 0: the four filter buffers go, the sets are rebuilt, the history stays.
    settings.filter.levels = 0;
    EXPECT_TRUE(pass.ReplacesResources(extent, settings, {}, outputs));
    ASSERT_TRUE(pass.Configure(extent, settings, {}, outputs));
    EXPECT_EQ(pass.Stats().rebuilds, 2u);
    for (const PassResourceId id : {PassResourceId::FilterPing, PassResourceId::FilterPong,
                                    PassResourceId::FilterPingVariance, PassResourceId::FilterPongVariance}) {
        EXPECT_EQ(pass.Buffer(id).buffer, VK_NULL_HANDLE);
        EXPECT_EQ(pass.Buffer(id).size, 0u);
    }
    // The last frame and the temporal history are kept apart: the change of filter levels loses
    // the first, so there is nothing to republish, while the next Execute still finds the second.
    h.Submit([&](VkCommandBuffer cmd) { EXPECT_FALSE(pass.RepublishOutputs(cmd, j, a, ReadBackAccess(), record)); });
    EXPECT_EQ(pass.UnavailableReason(), "no frame to republish");
    ASSERT_TRUE(Execute(pass, 2, record));
    EXPECT_EQ(pass.Stats().lastReasons, 0u);

    // A viewport change replaces the history buffers and drops the history: the next frame resets.
    extent.viewportWidth = 40;
    ASSERT_TRUE(pass.Configure(extent, settings, {}, outputs)) << pass.UnavailableReason();
    ASSERT_TRUE(Execute(pass, 3, record));
    // Tests the one bit, since other reasons may be set in the same frame.
    EXPECT_NE(pass.Stats().lastReasons & HistoryInvalidated, 0u);
    EXPECT_EQ(pass.Stats().resetFrames, 2u);  // the first frame and this one
}

// The pass keeps descriptor sets for up to four sets of output images. The fifth discards the
// earlier ones, and the last frame with them, but leaves the buffers alone.
TEST_F(GiLavapipePass, AFifthSetOfOutputImagesRebuildsTheSetsWithOnlyThatVariant) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    std::vector<PassOutputs> outputs;
    for (int i = 0; i < 5; ++i) {
        // Even positions have an A image and odd ones do not, so the variants mix both kinds.
        outputs.push_back(GiPassHarness::Outputs(h.MakeOutputs(16, 16, i % 2 == 0)));
    }
    const PassExtent extent = MakeWorkScaleExtent(16, 16, 1);
    PassBarrierRecord record;
    for (int i = 0; i < 4; ++i) {
        // The first round is left out because nothing is configured yet; the short circuit then
        // skips the query. For the other three, a new set of images must fit in without replacing
        // anything.
        EXPECT_FALSE(i > 0 && pass.ReplacesResources(extent, DefaultPassSettings(), {}, outputs[i]));
        ASSERT_TRUE(pass.Configure(extent, DefaultPassSettings(), {}, outputs[i]));
        EXPECT_EQ(pass.Stats().variants, static_cast<std::uint32_t>(i + 1));
        // The images of this round have not been used, so their tracked state has to start again
        // from undefined.
        j = a = {};
        ASSERT_TRUE(Execute(pass, i, record));
    }
    // Going back to a known set costs nothing and keeps the frame.
    ASSERT_TRUE(pass.Configure(extent, DefaultPassSettings(), {}, outputs[1]));
    EXPECT_EQ(pass.Stats().variants, 4u);
    EXPECT_TRUE(pass.ReplacesResources(extent, DefaultPassSettings(), {}, outputs[4]));
    ASSERT_TRUE(pass.Configure(extent, DefaultPassSettings(), {}, outputs[4]));
    EXPECT_EQ(pass.Stats().variants, 1u);
    EXPECT_EQ(pass.Stats().rebuilds, 1u);  // no buffer was replaced
    h.Submit([&](VkCommandBuffer cmd) { EXPECT_FALSE(pass.RepublishOutputs(cmd, j, a, ReadBackAccess(), record)); });
    EXPECT_EQ(pass.UnavailableReason(), "no frame to republish");
    j = a = {};
    ASSERT_TRUE(Execute(pass, 4, record));
}

TEST_F(GiLavapipePass, TheHistoryAlternatesAndResetsAreCounted) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(16, 16, true);
    ASSERT_TRUE(Configure(pass, images));
    EXPECT_EQ(pass.LatestHistory(), 0u);
    PassBarrierRecord record;
    ASSERT_TRUE(Execute(pass, 0, record));
    EXPECT_EQ(pass.LatestHistory(), 1u);  // temporal set 0 wrote history B
    // Compared for equality, not as a bit: on the very first frame this is the sole reason.
    EXPECT_EQ(pass.Stats().lastReasons, static_cast<std::uint32_t>(NoHistory));
    ASSERT_TRUE(Execute(pass, 1, record));
    EXPECT_EQ(pass.LatestHistory(), 0u);  // temporal set 1 wrote history A
    EXPECT_EQ(pass.Stats().lastReasons, 0u);
    // Records nothing by itself; the effect shows in the reasons of the next Execute.
    pass.ResetHistory();
    ASSERT_TRUE(Execute(pass, 2, record));
    EXPECT_NE(pass.Stats().lastReasons & HistoryInvalidated, 0u);
    // Counts the reset that was asked for. The first frame also started without history but is not
    // included here, whereas resetFrames below counts both.
    EXPECT_EQ(pass.Stats().historyResets, 1u);
    // The array is indexed by bit position: the reason with value 16 is 1 << 4, so its count is in
    // entry 4.
    EXPECT_EQ(pass.Stats().resetReasons[4], 1u);  // bit 16
    EXPECT_EQ(pass.Stats().resetFrames, 2u);
    EXPECT_EQ(pass.LastFrame().reasons, pass.Stats().lastReasons);
}

TEST_F(GiLavapipePass, ClearOutputsWritesTheNeutralOutputAtFullSizeAlsoAtAWorkScale) {
    for (const std::uint32_t scale : {1u, 2u}) {
        SCOPED_TRACE(scale);
        DiffuseGiPass pass;
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
        // Both sides are odd, so at scale 2 the work size does not divide them evenly. A clear
        // that covered only part of the output would leave texels that the count below finds.
        const GiOutputImages& images = h.MakeOutputs(97, 61, true);
        ASSERT_TRUE(Configure(pass, images, scale));
        j = a = {};
        PassBarrierRecord record;
        // Gives the images real contents and the pass a history, so the clear has something to
        // overwrite and to drop.
        ASSERT_TRUE(Execute(pass, 0, record));
        bool ok = false;
        h.Submit([&](VkCommandBuffer cmd) { ok = pass.ClearOutputs(cmd, j, a, ReadBackAccess(), record); });
        ASSERT_TRUE(ok) << pass.UnavailableReason();
        EXPECT_EQ(record.dispatches, 1u);
        EXPECT_EQ(pass.Stats().clears, 1u);
        const std::vector<float> jValues =
            h.ReadImage(images.illumination, VK_FORMAT_R16G16B16A16_SFLOAT, images.width, images.height);
        const std::vector<float> aValues =
            h.ReadImage(images.accessibility, VK_FORMAT_R32_SFLOAT, images.width, images.height);
        // Wrong texels are summed up so that a failure gives one message and not up to 97 x 61 =
        // 5917 of them.
        int wrong = 0;
        for (std::size_t i = 0; i < aValues.size(); ++i) {
            // J has four floats for each texel and A has one: texel 2 is J values 8 to 10 and A
            // value 2. Neutral means black illumination and an accessibility of 1; J's fourth
            // channel is not compared.
            if (jValues[i * 4] != 0.0f || jValues[i * 4 + 1] != 0.0f || jValues[i * 4 + 2] != 0.0f ||
                aValues[i] != 1.0f) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The history was dropped and there is no frame to republish.
        h.Submit(
            [&](VkCommandBuffer cmd) { EXPECT_FALSE(pass.RepublishOutputs(cmd, j, a, ReadBackAccess(), record)); });
        ASSERT_TRUE(Execute(pass, 1, record));
        EXPECT_NE(pass.Stats().lastReasons & HistoryInvalidated, 0u);
    }
}

// A frame's timestamps are read when the fourth frame after it is recorded. Frames 0 to 3
// therefore have no result, and frame 4 delivers that of frame 0.
TEST_F(GiLavapipePass, KernelTimingsAreReadFourFramesLate) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    pass.SetKernelTiming(true);
    const GiOutputImages& images = h.MakeOutputs(32, 16, true);
    ASSERT_TRUE(Configure(pass, images));
    PassBarrierRecord record;
    for (std::uint64_t frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(Execute(pass, frame, record));
        EXPECT_FALSE(pass.LastKernelTimings().valid) << frame;
    }
    ASSERT_TRUE(Execute(pass, 4, record));
    const PassKernelTimings& timings = pass.LastKernelTimings();
    ASSERT_TRUE(timings.valid);
    EXPECT_EQ(timings.frames, 1u);
    double sum = 0.0;
    for (const double ms : timings.kernelMs) {
        EXPECT_GE(ms, 0.0);
        sum += ms;
    }
    // The tolerance is absolute plus relative, so it also holds for a total near zero: for 2 ms it
    // is 1e-9 + 2e-9 = 3e-9.
    EXPECT_NEAR(sum, timings.totalMs, 1e-9 + timings.totalMs * 1e-9);
    pass.SetKernelTiming(false);
    ASSERT_TRUE(Execute(pass, 5, record));
    // With timing still on, frame 5 would have read the result of frame 1 and raised this to 2.
    EXPECT_EQ(pass.LastKernelTimings().frames, 1u);
}

TEST_F(GiLavapipePass, BuffersFollowThePlanAndTheLastIdHasNone) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(40, 24, true);
    ASSERT_TRUE(Configure(pass, images));
    std::uint64_t bytes = 0;
    for (std::uint32_t id = 0; id < kPassResourceCount; ++id) {
        const PassResource& entry = pass.Resources().resources[id];
        const DiffuseGiBuffer buffer = pass.Buffer(static_cast<PassResourceId>(id));
        // The plan decides which buffers exist. An entry it marks unused has neither a handle nor
        // a size, and so adds nothing to the sum below.
        EXPECT_EQ(buffer.buffer != VK_NULL_HANDLE, entry.used) << entry.name;
        EXPECT_EQ(buffer.size, entry.used ? entry.bytes : 0u) << entry.name;
        bytes += buffer.size;
    }
    EXPECT_EQ(pass.Stats().bytes, bytes);
    // The device may round memory requirements up, so the allocated size can exceed the planned
    // one but not fall below it.
    EXPECT_GE(pass.Stats().allocatedBytes, bytes);
    EXPECT_EQ(pass.Buffer(PassResourceId::None).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass.Buffer(PassResourceId::None).size, 0u);
    // Frees what depends on the screen size but keeps the kernels, so the Configure below is
    // enough to restore the pass. Shutdown also lets go of the kernels, and after it a new
    // Initialize is needed.
    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.UnavailableReason(), "screen resources invalidated");
    EXPECT_EQ(pass.Buffer(PassResourceId::Depth).buffer, VK_NULL_HANDLE);
    EXPECT_EQ(pass.Stats().bytes, 0u);
    EXPECT_FALSE(pass.Available());
    ASSERT_TRUE(Configure(pass, images));
    EXPECT_EQ(pass.Stats().bytes, bytes);
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "not initialized");
    EXPECT_EQ(pass.Stats().readyKernels, 0u);
    EXPECT_EQ(pass.Kernels(), nullptr);
}

TEST_F(GiLavapipePass, ReleasedObjectsWaitInTheReleaseQueue) {
    // Declared outside the block of the pass, because the pass may still hand over objects when it
    // is destroyed.
    Frelk::VulkanReleaseQueue queue;
    queue.Bind(h.Device().Device());
    {
        DiffuseGiPass pass;
        pass.SetReleaseQueue(&queue);
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
        // Made without A so that the pass has to create its placeholder image, whose objects are
        // counted below.
        const GiOutputImages& images = h.MakeOutputs(16, 16, false);
        ASSERT_TRUE(Configure(pass, images));
        EXPECT_EQ(queue.Pending(), 0u);
        PassBarrierRecord record;
        ASSERT_TRUE(Execute(pass, 0, record));
        pass.InvalidateScreenResources();
        // Buffers with their memory, the pool and the placeholder's image, memory and view.
        EXPECT_GT(queue.Pending<VkBuffer>(), 0u);
        // Each buffer has its own memory and the placeholder image has one more, so ten buffers
        // would come with eleven memories.
        EXPECT_EQ(queue.Pending<VkBuffer>(), queue.Pending<VkDeviceMemory>() - 1);
        EXPECT_EQ(queue.Pending<VkDescriptorPool>(), 1u);
        EXPECT_EQ(queue.Pending<VkImageView>(), 1u);
    }
    // The order matters: the pass is gone and can add nothing more, the device has finished with
    // the queued objects, and then they are destroyed.
    vkDeviceWaitIdle(h.Device().Device());
    queue.DestroyAll();
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST_F(GiLavapipePass, AFailedBufferCreationReleasesEverythingUntilAConfigureRebuilds) {
    DiffuseGiPass pass;
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
    const GiOutputImages& images = h.MakeOutputs(32, 32, true);
    {
        // Buffers are the first thing a first Configure creates, so the first checked call is a
        // buffer creation.
        FaultCountdown fault(1);
        EXPECT_FALSE(Configure(pass, images));
    }
    EXPECT_EQ(pass.UnavailableReason(), "diffuse GI buffer creation failed (VkResult -2)");
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.Stats().failures, 1u);
    PassBarrierRecord record;
    EXPECT_FALSE(Execute(pass, 0, record));
    // The refused Execute replaces the text of the creation failure with its own reason, so the
    // cause has to be read before the next call.
    EXPECT_EQ(pass.UnavailableReason(), "not configured");
    ASSERT_TRUE(Configure(pass, images));
    // The failed attempt is not counted as a rebuild.
    EXPECT_EQ(pass.Stats().rebuilds, 1u);
    ASSERT_TRUE(Execute(pass, 0, record));
}

// A failure after buffers were replaced must not leave sets that name destroyed buffers: the next frame
// records nothing until a Configure rebuilds everything.
TEST_F(GiLavapipePass, AFailureWhileTheSetsAreWrittenLeavesNothingToRecordWith) {
    struct Case {
        const char* name;
        std::uint32_t countdown;  // the checked call that fails
        const char* reason;
    };
    // Filter levels 4 to 0 destroy buffers and create none: the pool comes first, then the gather set.
    for (const Case& c : {Case{"pool", 1, "diffuse GI descriptor pool failed (VkResult -2)"},
                          Case{"gather set", 2, "diffuse GI descriptor set failed (VkResult -2)"},
                          Case{"an output set", 6, "diffuse GI descriptor set failed (VkResult -2)"}}) {
        SCOPED_TRACE(c.name);
        DiffuseGiPass pass;
        ASSERT_TRUE(pass.Initialize(h.PassDevice(), h.Kernels()));
        const GiOutputImages& images = h.MakeOutputs(32, 32, true);
        PassSettings settings = DefaultPassSettings();
        // The filter buffers must exist first, so that going to 0 levels has something to destroy
        // before the sets are written.
        settings.filter.levels = 4;
        ASSERT_TRUE(Configure(pass, images, 1, settings));
        j = a = {};
        PassBarrierRecord record;
        ASSERT_TRUE(Execute(pass, 0, record));
        settings.filter.levels = 0;
        {
            // Armed after the first Configure and Execute, so the count starts at the first
            // checked call of the second Configure.
            FaultCountdown fault(c.countdown);
            EXPECT_FALSE(Configure(pass, images, 1, settings));
        }
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        EXPECT_FALSE(pass.Available());
        // The change of filter levels does not concern the depth buffer, yet it is gone too: the
        // failure releases everything, not just what was being replaced.
        EXPECT_EQ(pass.Buffer(PassResourceId::Depth).buffer, VK_NULL_HANDLE);
        EXPECT_FALSE(Execute(pass, 1, record));
        // The record still held the counts of the frame before, so the zero shows that the refused
        // Execute reset it.
        EXPECT_EQ(record.dispatches, 0u);
        h.Submit(
            [&](VkCommandBuffer cmd) { EXPECT_FALSE(pass.RepublishOutputs(cmd, j, a, ReadBackAccess(), record)); });
        EXPECT_EQ(pass.UnavailableReason(), "not configured");
        ASSERT_TRUE(Configure(pass, images, 1, settings));
        ASSERT_TRUE(Execute(pass, 1, record));
        // The frame before the failure and the one after the rebuild; the refused attempt in
        // between is not counted.
        EXPECT_EQ(pass.Stats().frames, 2u);
    }
}

TEST_F(GiLavapipePass, KernelsCreatedOnAnotherThreadAreNotReadyUntilComplete) {
    auto kernels = std::make_shared<DiffuseGiKernels>();
    DiffuseGiPass pass;
    // The pass takes the kernels before their creation has started and looks at their state again
    // at each Configure.
    ASSERT_TRUE(pass.Initialize(h.PassDevice(), kernels));
    EXPECT_EQ(pass.Stats().readyKernels, 0u);
    const GiOutputImages& images = h.MakeOutputs(16, 16, true);
    const PassKernelSpirv& spirv = CompiledPassKernels();
    // The launch policy is needed: without it the call may be deferred until get(), and the loop
    // below would wait for work that has not begun. The future is declared after everything the
    // lambda refers to, and its destructor waits for the thread, so leaving the test early does
    // not pull the kernels away from it.
    auto creation = std::async(std::launch::async, [&] { return kernels->Create(h.PassDevice(), spirv); });
    int refused = 0;
    while (!Configure(pass, images)) {
        // The text stays the initial one while creation runs. A failed creation would change it,
        // and the test would end here instead of looping for ever.
        ASSERT_EQ(pass.UnavailableReason(), "kernels not ready: not created");
        ++refused;
        std::this_thread::yield();
    }
    EXPECT_TRUE(creation.get());
    // Each refused Configure counts as one failure. The number depends on timing and may be zero,
    // so it is compared with the loop's own count.
    EXPECT_EQ(pass.Stats().failures, static_cast<std::uint64_t>(refused));
    EXPECT_EQ(pass.Stats().readyKernels, 9u);
    PassBarrierRecord record;
    EXPECT_TRUE(Execute(pass, 0, record));
}

}  // namespace
