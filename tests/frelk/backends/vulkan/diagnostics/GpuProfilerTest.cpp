// The GPU profiler on a headless lavapipe device with synchronisation validation on: one command buffer
// per frame slot, submitted and waited for, so every result is there when the slot's next frame begins.
// The plan, the scope names and the timings table are checked without a device.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/diagnostics/GpuProfileFramePlan.h"
#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/vulkan/LoadedLibraries.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::WexorVulkanGpuProfiler;
using Frelk::WexorVulkanGpuTimings;
using Frelk::Wexor::GpuProfileFramePlan;
using Frelk::Wexor::GpuProfileScope;
using Scope = GpuProfileScope;

// The rows stand in enum order, so the index i serves both as the expected enum value and as the
// base of the expected query numbers. A scope added to the enum needs a row here at its own
// position, or the size check or the index check fails.
TEST(GpuProfileScopeTest, EveryScopeHasItsNamesQueriesAndTimingsField) {
    struct Case {
        Scope scope;
        const char* name;
        // A pointer to member reaches the field without going through Field(), so the check below
        // compares two independent ways to the same value.
        std::optional<double> WexorVulkanGpuTimings::*field;
    };
    const std::vector<Case> cases{
        {Scope::Frame, "frame", &WexorVulkanGpuTimings::frame},
        {Scope::NativePica, "native_pica", &WexorVulkanGpuTimings::nativePica},
        {Scope::ToonRaster, "toon_raster", &WexorVulkanGpuTimings::toonRaster},
        {Scope::Grass, "grass", &WexorVulkanGpuTimings::grass},
        {Scope::AmbientOcclusion, "ambient_occlusion", &WexorVulkanGpuTimings::ambientOcclusion},
        {Scope::DepthPreparation, "depth_preparation", &WexorVulkanGpuTimings::depthPreparation},
        {Scope::Reflection, "reflection", &WexorVulkanGpuTimings::reflection},
        {Scope::MotionVectors, "motion_vectors", &WexorVulkanGpuTimings::motionVectors},
        {Scope::SceneComposite, "scene_composite", &WexorVulkanGpuTimings::sceneComposite},
        {Scope::AntiAliasing, "anti_aliasing", &WexorVulkanGpuTimings::antiAliasing},
        {Scope::Upscaler, "upscaler", &WexorVulkanGpuTimings::upscaler},
        {Scope::DisplayTransfer, "display_transfer", &WexorVulkanGpuTimings::displayTransfer},
        {Scope::Scanout, "scanout", &WexorVulkanGpuTimings::scanout},
        {Scope::Overlay, "overlay", &WexorVulkanGpuTimings::overlay},
        {Scope::GlobalIllumination, "global_illumination", &WexorVulkanGpuTimings::globalIllumination},
        {Scope::GrassCompaction, "grass_compaction", &WexorVulkanGpuTimings::grassCompaction},
        {Scope::GrassBlades, "grass_blades", &WexorVulkanGpuTimings::grassBlades},
        {Scope::GrassShadows, "grass_shadows", &WexorVulkanGpuTimings::grassShadows},
        {Scope::GrassLighting, "grass_lighting", &WexorVulkanGpuTimings::grassLighting},
    };
    ASSERT_EQ(cases.size(), Frelk::Wexor::kGpuProfileScopeCount);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<std::size_t>(c.scope), i);
        EXPECT_STREQ(Frelk::Wexor::GpuProfileScopeName(c.scope), c.name);
        EXPECT_EQ(std::string(Frelk::Wexor::GpuProfileScopeAfterName(c.scope)), std::string("after ") + c.name);
        // A scope takes two neighbouring queries and a slot takes a block of 2 * 19 = 38.
        // ToonRaster, i = 2, has its first query of slot 0 at 4 and its second of slot 1 at 38 + 4
        // + 1 = 43.
        EXPECT_EQ(WexorVulkanGpuProfiler::Query(0, c.scope, false), 2 * i);
        EXPECT_EQ(WexorVulkanGpuProfiler::Query(1, c.scope, true), 38 + 2 * i + 1);
        // Each scope writes its own field and no other.
        WexorVulkanGpuTimings timings;
        timings.Field(c.scope) = static_cast<double>(i + 1);
        EXPECT_EQ(timings.*c.field, static_cast<double>(i + 1));
        // The timings object is new for each scope, so a value found in another field could come
        // only from the write just made.
        for (const Case& other : cases) {
            if (other.field != c.field) {
                EXPECT_FALSE((timings.*other.field).has_value()) << other.name;
            }
        }
    }
    // 19 is the first value past the last scope; the lookup answers null for it instead of reading
    // beyond its names.
    EXPECT_EQ(Frelk::Wexor::GpuProfileScopeName(static_cast<Scope>(19)), nullptr);
}

// A scope goes from unused to open to written and stays there until Reset(). Begin is refused in
// the last two states because Vulkan lets a timestamp query be written only once between resets.
TEST(GpuProfileScopeTest, ThePlanAdmitsEachScopeOnceAFrame) {
    GpuProfileFramePlan plan;
    EXPECT_FALSE(plan.End(Scope::Grass));  // not open
    EXPECT_TRUE(plan.Begin(Scope::Grass));
    EXPECT_FALSE(plan.Begin(Scope::Grass));  // already open
    EXPECT_TRUE(plan.Open(Scope::Grass));
    EXPECT_TRUE(plan.End(Scope::Grass));
    EXPECT_FALSE(plan.End(Scope::Grass));
    EXPECT_FALSE(plan.Begin(Scope::Grass));  // already written
    EXPECT_TRUE(plan.Written(Scope::Grass));
    // Values outside the enum, one just past its end and one far beyond, are refused rather than
    // used as an index.
    EXPECT_FALSE(plan.Begin(static_cast<Scope>(19)));
    EXPECT_FALSE(plan.Open(static_cast<Scope>(200)));
    plan.Reset();
    EXPECT_FALSE(plan.Written(Scope::Grass));
    EXPECT_TRUE(plan.Begin(Scope::Grass));
}

// The fixture owns the device, the commands and a profiler that SetUp leaves uninitialised. Each
// test sets its switches first and then initialises the profiler, through Start() or directly,
// because the switches take effect at Initialize.
class GpuProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_vulkan_gpu_profiler");
        // The snapshot has to come before the device is created, since pinning covers what was
        // loaded after it. TearDown pins again from the same snapshot to include libraries that
        // arrived during the test.
        librariesBefore_ = LoadedLibraries();
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true});
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
    }
    void TearDown() override {
        // The profiler goes first because its Vulkan objects belong to the device. GoogleTest runs
        // TearDown even after a fatal failure in SetUp, so this Shutdown can also meet a profiler
        // that was never initialised.
        profiler_.Shutdown();
        commands_.reset();
        device_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
    }

    // Both switches are set or removed explicitly so that a value inherited from the process
    // cannot change the result. The final true asks for measurement by itself, which is why the
    // profiler is enabled even with the timeline off.
    void Start(bool timeline) {
        environment_.Set("KESTROWE_GPU_TIMELINE", timeline ? std::optional<std::string>("1") : std::nullopt);
        environment_.Set("KESTROWE_GPU_GAP_TRACE", std::nullopt);
        profiler_.Initialize(device_->PhysicalDevice(), device_->Device(), device_->QueueFamily(), true);
        ASSERT_TRUE(profiler_.Enabled());
        ASSERT_EQ(profiler_.TimelineEnabled(), timeline);
    }

    // One frame of the slot: BeginFrame, what `body` records, EndFrame, submitted and waited for. The
    // answer is BeginFrame's.
    std::optional<WexorVulkanGpuTimings> Frame(std::uint32_t slot,
                                               const std::function<void(VkCommandBuffer)>& body = {}) {
        std::optional<WexorVulkanGpuTimings> timings;
        commands_->Submit([&](VkCommandBuffer cmd) {
            // The result belongs to the slot's previous frame, not to the one being recorded. The
            // frame number rises across both slots, starting at 1.
            timings = profiler_.BeginFrame(slot, ++frame_, cmd);
            if (body) {
                body(cmd);
            }
            profiler_.EndFrame(slot, cmd);
        });
        return timings;
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    ScopedEnvironment environment_;
    WexorVulkanGpuProfiler profiler_;
    std::uint64_t frame_ = 0;
};

// The slots alternate 0, 1, 0, 1, so a slot's result arrives two frames after it was recorded. The
// first visit to each slot has nothing to read and gives no value.
TEST_F(GpuProfilerTest, NestedScopesAreMeasuredTwoFramesLaterAndUnopenedScopesHaveNoValue) {
    Start(false);
    EXPECT_FALSE(Frame(0, [&](VkCommandBuffer cmd) {
                     profiler_.BeginScope(0, Scope::NativePica, cmd);
                     profiler_.BeginScope(0, Scope::ToonRaster, cmd);
                     profiler_.EndScope(0, Scope::ToonRaster, cmd);
                     profiler_.EndScope(0, Scope::NativePica, cmd);
                 }).has_value());
    EXPECT_FALSE(Frame(1).has_value());  // slot 1 has no earlier frame
    const std::optional<WexorVulkanGpuTimings> timings = Frame(0);
    ASSERT_TRUE(timings.has_value());
    ASSERT_TRUE(timings->frame && timings->nativePica && timings->toonRaster);
    // An outer scope begins before and ends after the one inside it, so the durations can only
    // shrink inwards. Equality and zero are accepted because no work is recorded between the
    // timestamps.
    EXPECT_GE(*timings->frame, *timings->nativePica);
    EXPECT_GE(*timings->nativePica, *timings->toonRaster);
    EXPECT_GE(*timings->toonRaster, 0.0);
    // Values 0 to 2 are Frame, NativePica and ToonRaster, which were measured. The scopes from 3
    // on were never opened and must stay without a value, which differs from a measured time of 0.
    for (std::uint32_t s = 3; s < Frelk::Wexor::kGpuProfileScopeCount; ++s) {
        EXPECT_FALSE(timings->Field(static_cast<Scope>(s)).has_value()) << s;
    }
    // Slot 1's frame held only Frame.
    const std::optional<WexorVulkanGpuTimings> only = Frame(1);
    ASSERT_TRUE(only.has_value());
    EXPECT_TRUE(only->frame.has_value());
    EXPECT_FALSE(only->nativePica.has_value());
}

TEST_F(GpuProfilerTest, AScopeOpenedTwiceIsMeasuredOnceWithTwoMarksAndAnOpenOverlayRunsToTheFrameEnd) {
    Start(true);
    Frame(0, [&](VkCommandBuffer cmd) {
        profiler_.BeginScope(0, Scope::Grass, cmd);
        profiler_.BeginScope(0, Scope::Grass, cmd);
        profiler_.EndScope(0, Scope::Grass, cmd);
        profiler_.BeginScope(0, Scope::Overlay, cmd);  // never closed by the frame
    });
    // This frame's BeginFrame reads the marks of the one before it. Its own marks would be read by
    // a third frame, so the totals below describe the first frame alone.
    const std::optional<WexorVulkanGpuTimings> timings = Frame(0);
    ASSERT_TRUE(timings.has_value());
    EXPECT_TRUE(timings->grass.has_value());
    EXPECT_TRUE(timings->overlay.has_value());
    // Marks: frame, grass, grass, after grass, overlay, after overlay (closed by EndFrame), after frame.
    // Each ordinary mark names the interval that starts at it.
    const auto& totals = profiler_.TimelineTotals();
    ASSERT_EQ(totals.count("grass"), 1u);
    // The second BeginScope measures nothing new but still leaves a mark. One interval runs from
    // the first grass mark to the second, the other from the second to "after grass".
    EXPECT_EQ(totals.at("grass").intervals, 2u);
    EXPECT_EQ(totals.count("overlay"), 1u);
    EXPECT_EQ(totals.count("after overlay"), 1u);
    EXPECT_EQ(totals.count("after frame"), 0u);  // the last mark starts no interval
}

TEST_F(GpuProfilerTest, AnIntervalEndingAtACompletedMarkIsItsAndNamedMarksOutliveTheirString) {
    Start(true);
    Frame(0, [&](VkCommandBuffer cmd) {
        profiler_.Mark(0, "upload", cmd);
        profiler_.MarkCompleted(0, "finished_copy", cmd);
        std::string built = "pass_" + std::to_string(42);
        // The totals are built in the slot's next BeginFrame, when this string has been
        // overwritten and destroyed, so the profiler must keep its own copy of the name.
        profiler_.MarkNamed(0, built, cmd);
        built.assign("overwritten");
    });
    Frame(0);
    const auto& totals = profiler_.TimelineTotals();
    // frame -> upload: "frame"; upload -> finished_copy: the completed mark's; finished_copy -> pass_42:
    // the ordinary mark before it, which is the completed one again; pass_42 -> after frame: "pass_42".
    ASSERT_EQ(totals.count("finished_copy"), 1u);
    EXPECT_EQ(totals.at("finished_copy").intervals, 2u);
    // The only interval that starts at "upload" ends at the completed mark and is counted there,
    // so "upload" gets no entry at all.
    EXPECT_EQ(totals.count("upload"), 0u);
    EXPECT_EQ(totals.count("pass_42"), 1u);
    EXPECT_EQ(totals.count("overwritten"), 0u);
}

TEST_F(GpuProfilerTest, MarksBeyondTheCapAreDroppedAndTheFrameIsReportedAsOverflow) {
    Start(true);
    std::optional<StderrCapture> capture(std::in_place);
    // 1030 marks with the frame's own: the first 1024 are written.
    Frame(0, [&](VkCommandBuffer cmd) {
        // Six of the 1030 marks are dropped: the last five "m" and the frame's closing mark. The
        // last "m" that was written therefore starts no interval.
        for (int i = 0; i < 1028; ++i) {
            profiler_.Mark(0, "m", cmd);
        }
    });
    Frame(0);
    ASSERT_EQ(profiler_.TimelineTotals().count("m"), 1u);
    // Written: "frame" and 1023 of the "m"; the first interval is the frame's, the other 1022 are "m".
    EXPECT_EQ(profiler_.TimelineTotals().at("m").intervals, 1022u);
    // The second Frame(0) above read timeline frame 1. These 298 calls read frames 2 to 299, one
    // short of the report, so nothing may have been printed yet.
    for (int i = 0; i < 298; ++i) {
        Frame(0);
    }
    EXPECT_TRUE(capture->Lines("[gpu-timeline]").empty());
    // emplace destroys the old capture before it builds the new one, so two captures never hold
    // stderr at once and the new one sees only the report.
    capture.emplace();
    Frame(0);  // the 300th timeline frame
    const std::vector<std::string> lines = capture->Lines("[gpu-timeline]");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[gpu-timeline] frames=300 total_ms=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" overflow_frames=1"), std::string::npos) << lines[0];
    std::set<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The name is the last column, after two spaces, so the search runs from the right. A name
        // with single spaces, such as "after frame", would stay whole.
        names.insert(lines[i].substr(lines[i].rfind("  ") + 2));
    }
    // The short frames that follow the overflowing one hold only their opening and closing marks,
    // so they add to "frame" alone.
    EXPECT_EQ(names, (std::set<std::string>{"frame", "m"}));
    // The report empties the totals, so the next one starts from nothing.
    EXPECT_TRUE(profiler_.TimelineTotals().empty());
}

TEST_F(GpuProfilerTest, TheGapTracePrintsOneLineAfterSixtyMeasuredFramesBeyondTheFirst) {
    environment_.Set("KESTROWE_GPU_GAP_TRACE", "1");
    environment_.Set("KESTROWE_GPU_TIMELINE", std::nullopt);
    // Start() is not used here: with the last argument false and the timeline removed, the gap
    // trace alone has to enable the profiler.
    profiler_.Initialize(device_->PhysicalDevice(), device_->Device(), device_->QueueFamily(), false);
    ASSERT_TRUE(profiler_.Enabled());
    std::optional<StderrCapture> capture(std::in_place);
    // Each frame reads the slot's previous one: the first read only primes the trace, the next 60 make
    // the line.
    for (int i = 0; i < 61; ++i) {
        Frame(0);
    }
    // The 61 calls have read 60 earlier frames: one primed the trace and 59 counted. The next call
    // reads the 60th that counts and prints the line.
    EXPECT_TRUE(capture->Lines("[gpu-gap]").empty());
    capture.emplace();
    Frame(0);
    const std::vector<std::string> lines = capture->Lines("[gpu-gap]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[gpu-gap] frames=60 busy_ms=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" over_16_7="), std::string::npos) << lines[0];
}

TEST_F(GpuProfilerTest, ASlotOfTwoRecordsNothingAndANullCommandBufferNothing) {
    Start(true);
    // The commands are submitted directly because Frame() always hands BeginFrame a real command
    // buffer. Slot 2 is the first one outside the valid slots 0 and 1.
    commands_->Submit([&](VkCommandBuffer cmd) {
        EXPECT_FALSE(profiler_.BeginFrame(2, 1, cmd).has_value());
        profiler_.BeginScope(2, Scope::Grass, cmd);
        profiler_.Mark(2, "x", cmd);
        profiler_.EndScope(2, Scope::Grass, cmd);
        profiler_.EndFrame(2, cmd);
        EXPECT_FALSE(profiler_.BeginFrame(0, 1, VK_NULL_HANDLE).has_value());
    });
    // Anything written out of place would show as a timestamp into an unreset query (a validation error)
    // or as a timeline interval now.
    Frame(0);
    // The second frame is needed to read the marks of the first; without it a stray mark in slot 0
    // might not have reached the totals.
    Frame(0);
    EXPECT_EQ(profiler_.TimelineTotals().count("x"), 0u);
}

// Every switch off and nothing asked for: no pool, no value, no command.
TEST(GpuProfilerSwitchTest, TheTimelineIsOnOnlyForTheSingleCharacterOne) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    // A search from position 0 that does not return 0 means the name lacks this prefix. The rest
    // of the name may differ, so each switch value can have its own process.
    if (entry == nullptr || std::string(entry).rfind("frelk_vulkan_gpu_profiler_switch_", 0) != 0) {
        GTEST_SKIP() << "runs in its own process per switch value";
    }
    const std::set<std::string> librariesBefore = LoadedLibraries();
    std::optional<HeadlessLavapipeDevice> device;
    device.emplace(HeadlessDeviceOptions{.synchronizationValidation = true});
    PinLibrariesLoadedSince(librariesBefore);
    ASSERT_TRUE(device->Valid());
    HeadlessCommands commands(*device);
    // The expected answer comes from the environment along with the switch; the test sets neither
    // of them itself.
    const bool expected = std::string(std::getenv("WEXOR_TEST_EXPECT_TIMELINE")) == "1";
    {
        WexorVulkanGpuProfiler profiler;
        // The last argument is false, so only the environment can turn the profiler on.
        profiler.Initialize(device->PhysicalDevice(), device->Device(), device->QueueFamily(), false);
        EXPECT_EQ(profiler.Enabled(), expected);
        EXPECT_EQ(profiler.TimelineEnabled(), expected);
        for (int i = 0; i < 3; ++i) {
            commands.Submit([&](VkCommandBuffer cmd) {
                const bool measured = profiler.BeginFrame(0, i + 1, cmd).has_value();
                // The first frame has no predecessor to read, so even an enabled profiler gives a
                // value only from i = 1 on.
                EXPECT_EQ(measured, expected && i > 0);
                // The mark and EndFrame are called with the switch off too, since callers need not
                // ask first; a disabled profiler must ignore them.
                profiler.MarkNamed(0, "named", cmd);
                profiler.EndFrame(0, cmd);
            });
        }
        // count() tells whether the name has an entry, not how often it was marked: two frames
        // have been read by now, yet the answer is 1.
        EXPECT_EQ(profiler.TimelineTotals().count("named"), expected ? 1u : 0u);
        profiler.Shutdown();
        EXPECT_FALSE(profiler.Enabled());
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
