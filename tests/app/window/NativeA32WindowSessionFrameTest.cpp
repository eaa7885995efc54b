// Host frames of a headless session with its timing parts filled in by hand: the frame that runs no
// refresh, the frame and wall-clock limits, the preparation hold, the settings schedule and the phase
// statistics. No guest exists here, so a frame that tried to run a refresh would fail; the scheduler is
// stepped once before the first frame (its first step always runs one refresh) and the fixed step is short
// enough that no refresh falls due within a test.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/timing/NativePresentationScheduler.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/app/window/support/ThrownBy.h"

namespace WexorA32Window {

// Reaches into a session so that each test can replace single parts and watch counters move. The
// getters for the scheduler, statistics, timing and pacing return references to the session's own
// objects, so a value read through them after another frame is the new one, and a test that needs
// the old value has to copy it first.
struct NativeA32WindowFrameTestAccess {
    static void UseScheduler(NativeA32WindowSession& session) {
        // The result of this first step is thrown away, which uses up its refresh before the
        // session can see it. Without the step, the first RunFrame would owe a refresh and fail
        // for want of a guest.
        session.presentationScheduler_ = std::make_unique<WexorNativeGame::NativePresentationScheduler>(
            60, WexorNativeGame::NativeSimulationCatchUpPolicy::Drop, 8);
        (void)session.presentationScheduler_->Advance(0.0);
    }
    static WexorNativeGame::NativePresentationScheduler& Scheduler(NativeA32WindowSession& session) {
        return *session.presentationScheduler_;
    }
    static bool RunFrame(NativeA32WindowSession& session) { return session.RunFrame(); }
    static bool Running(NativeA32WindowSession& session) { return session.SessionRunning(); }
    static const NativeHostFrameStats& Stats(NativeA32WindowSession& session) { return session.hostFrameStats_; }
    static WexorNativeGame::WindowDemoTimingState& Timing(NativeA32WindowSession& session) {
        return session.windowTiming_;
    }
    static void Schedule(NativeA32WindowSession& session, WexorNativeGame::GraphicsSettingsSchedule schedule) {
        session.settingsSchedule_ = std::move(schedule);
    }
    // The pointer is stored as it is and not owned, so the caller's backend has to stay alive
    // while frames run.
    static void Preparation(NativeA32WindowSession& session,
                            Frelk::RendererDuomar::PicaProgramPreparationBackend* backend) {
        session.preparationBackend_ = backend;
    }
    static std::uint64_t RenderCommands(NativeA32WindowSession& session) {
        return session.renderStream_.ExecutedCommands();
    }
    static const Frelk::Wexor::PresentationPacingPolicy& Pacing(NativeA32WindowSession& session) {
        return session.pacingPolicy_;
    }
};

}  // namespace WexorA32Window

namespace {

using namespace WexorA32Window;
using Access = NativeA32WindowFrameTestAccess;
using session_test::ThrownBy;

// The longest test on this step runs five frames, 5 ms in total against the 16.7 ms of one
// refresh. A test of seventeen frames or more would need a shorter step.
constexpr double kShortStep = 0.001;  // seventeen of them make one refresh at 60 Hz

// A renderer that stays in the middle of preparing. The two calls that hand it programs ignore
// them and the status is a plain field that nothing here updates, so a session that waits for it
// waits until the test changes the field or ends.
class PreparingBackend : public Frelk::RendererDuomar::PicaProgramPreparationBackend {
public:
    void PrepareNativePicaPrograms(std::span<const Frelk::RendererDuomar::PicaVertexArtifact>) override {}
    bool UsesAlwaysAvailablePrograms() const override { return false; }
    void RegisterTitlePassPrograms(std::span<const Frelk::Renderer::PassShaderArtifact>) override {}
    Frelk::RendererDuomar::PicaPreparationStatus PreparationStatus() const override { return status; }
    Frelk::RendererDuomar::PicaPreparationStatus status{10, 3, false, true};
};

// A headless session whose scheduler has taken its first step.
struct HeadlessSession {
    // The launch is completed before the session is built from it. A fixed step of zero counts as
    // not set and becomes kShortStep, while any other value, such as the 0.05 of the hold test, is
    // kept.
    explicit HeadlessSession(WexorNativeGameLaunch configured = {}) : launch(std::move(configured)) {
        launch.headless = true;
        if (launch.fixedDeltaSeconds == 0.0) {
            launch.fixedDeltaSeconds = kShortStep;
        }
        session = std::make_unique<NativeA32WindowSession>(launch);
        Access::UseScheduler(*session);
        // The clock starts after construction, so the time spent building the session does not
        // count against a wall-clock limit.
        WexorNativeGame::ResetWindowDemoTiming(Access::Timing(*session), WexorNativeGame::WindowDemoNow());
    }

    // Declared before the session so that it is destroyed after it: the session goes on reading
    // the launch it was given.
    WexorNativeGameLaunch launch;
    std::unique_ptr<NativeA32WindowSession> session;
};

TEST(NativeA32WindowFrameTest, AFrameWithoutRefreshesStillPresentsOnceAndCompletes) {
    HeadlessSession headless;
    NativeA32WindowSession& session = *headless.session;
    // Copied before the frame because the set-up step has already gone through this scheduler;
    // only the difference tells what the frame did.
    const std::uint64_t framesBefore = Access::Scheduler(session).Stats().presentation_frames;
    ASSERT_TRUE(Access::RunFrame(session));
    const NativeHostFrameStats& stats = Access::Stats(session);
    EXPECT_EQ(stats.host_frame_index, 1u);
    EXPECT_EQ(stats.host_frames_completed, 1u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
    EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, framesBefore + 1);
    // The presentation ran (its time is charged) although no guest ran.
    EXPECT_GT(stats.seconds.visual_presentation_seconds, 0.0);
    // Exact zero is a fair test here: a phase that never ran has added nothing, so there is no
    // rounding to allow for.
    EXPECT_EQ(stats.seconds.guest_seconds, 0.0);
    EXPECT_EQ(stats.seconds.pica_submit_seconds, 0.0);
    EXPECT_TRUE(Access::Running(session));
    EXPECT_EQ(Access::RenderCommands(session), 0u) << "a headless frame posts no render work";

    // The second frame shows that the counters add up over frames. stats is a reference, so it
    // needs no new lookup.
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_EQ(stats.host_frame_index, 2u);
    EXPECT_EQ(stats.host_frames_completed, 2u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
}

TEST(NativeA32WindowFrameTest, PhaseTimesGrowWhereTheyAreSpentAndTheFrameStartEnclosesItsParts) {
    HeadlessSession headless;
    NativeA32WindowSession& session = *headless.session;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(Access::RunFrame(session));
    }
    const NativeHostFrameSeconds& seconds = Access::Stats(session).seconds;
    // Walks the table of phase fields through member pointers, so a phase added to the table is
    // checked here without a change to the test, and its key names it on failure.
    for (const auto& field : kNativeHostFrameSecondsFields) {
        EXPECT_GE(seconds.*field.member, 0.0) << field.key;
    }
    EXPECT_GT(seconds.frame_start_seconds, 0.0);
    EXPECT_GT(seconds.input_poll_seconds, 0.0);
    EXPECT_GT(seconds.present_seconds, 0.0);
    // The frame start is timed as a whole around its three parts, so it may exceed their sum by
    // the work between them but may not fall below it.
    EXPECT_GE(seconds.frame_start_seconds,
              seconds.host_frame_start_seconds + seconds.input_poll_seconds + seconds.renderer_frame_start_seconds);
    // Nothing ran on the guest, the DSP or the render side.
    for (double nothing : {seconds.guest_seconds, seconds.nested_guest_seconds, seconds.guest_clock_included_seconds,
                           seconds.dsp_mix_seconds, seconds.audio_output_seconds, seconds.pica_plan_seconds,
                           seconds.pica_backend_seconds, seconds.visual_replay_seconds, seconds.pacing_wait_seconds}) {
        EXPECT_EQ(nothing, 0.0);
    }
}

TEST(NativeA32WindowFrameTest, TheFrameLimitEndsAHeadlessRunAndZeroNeverDoes) {
    WexorNativeGameLaunch limited;
    // The limit is two completed frames: the session still runs after the first and has stopped
    // after the second. Both calls return true, so the end of the run shows in SessionRunning and
    // not in the frame's result.
    limited.frameCount = 2;
    HeadlessSession headless(limited);
    ASSERT_TRUE(Access::RunFrame(*headless.session));
    EXPECT_TRUE(Access::Running(*headless.session));
    ASSERT_TRUE(Access::RunFrame(*headless.session));
    EXPECT_FALSE(Access::Running(*headless.session));
    EXPECT_EQ(Access::Stats(*headless.session).host_frames_completed, 2u);

    // The default launch sets no frame count. Five frames pass the limit of two used above and
    // still owe no refresh.
    HeadlessSession unlimited;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(Access::RunFrame(*unlimited.session));
    }
    EXPECT_TRUE(Access::Running(*unlimited.session));
}

TEST(NativeA32WindowFrameTest, TheWallClockLimitEndsTheRunBeforeTheFrameRuns) {
    WexorNativeGameLaunch limited;
    limited.maxSeconds = 1.0;
    HeadlessSession headless(limited);
    NativeA32WindowSession& session = *headless.session;
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_TRUE(Access::Running(session));

    WexorNativeGame::WindowDemoTimingState& timing = Access::Timing(session);
    // Moves the start into the past instead of sleeping. On a clock of a billion ticks a second
    // this is two seconds, beyond the limit of 1.0.
    timing.start_time -= 2'000'000'000;
    const std::uint64_t scheduled = Access::Scheduler(session).Stats().presentation_frames;
    // A frame refused by the limit returns true like a finished one. What sets it apart is that
    // the completed count stays at 1 and the scheduler's count does not move.
    EXPECT_TRUE(Access::RunFrame(session)) << "the limit is not a failure";
    EXPECT_FALSE(Access::Running(session));
    EXPECT_EQ(Access::Stats(session).host_frames_completed, 1u);
    EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, scheduled) << "the scheduler did not step";
}

TEST(NativeA32WindowFrameTest, ThePreparationHoldKeepsGuestTimeStillUntilProgramsAreReady) {
    WexorNativeGameLaunch launch;
    // 0.05 s at 60 Hz is exactly three refreshes, so one frame that let time through would try to
    // run them and fail without a guest.
    launch.fixedDeltaSeconds = 0.05;  // three refreshes due in every running frame
    HeadlessSession headless(launch);
    NativeA32WindowSession& session = *headless.session;
    PreparingBackend backend;
    Access::Preparation(session, &backend);
    // Taken after the set-up step, so started and both phases already hold the values that the
    // hold has to preserve.
    const WexorNativeGame::NativePresentationSchedulerState before = Access::Scheduler(session).CaptureState();
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(Access::RunFrame(session));
        const WexorNativeGame::NativePresentationSchedulerState held = Access::Scheduler(session).CaptureState();
        EXPECT_EQ(held.guest_refresh_phase, before.guest_refresh_phase);
        EXPECT_EQ(held.visual_sample_phase, before.visual_sample_phase);
        EXPECT_EQ(held.started, before.started);
    }
    const NativeHostFrameStats& stats = Access::Stats(session);
    // Held frames return true and leave the session running, yet they do not count as completed.
    EXPECT_EQ(stats.host_frames_completed, 0u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
    EXPECT_EQ(stats.seconds.visual_presentation_seconds, 0.0) << "a held frame presents nothing";
    EXPECT_TRUE(Access::Running(session));
}

TEST(NativeA32WindowFrameTest, ScheduledSettingsApplyAtTheirFrameAndADecoderRejectionEndsTheRun) {
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    const Frelk::Wexor::GraphicsSettings original = runtime.Snapshot();
    // The settings are the process's: whatever the steps change is put back for the tests that follow.
    struct Restore {
        // The guard is built before the session and so runs after the session is gone, also when a
        // failed ASSERT leaves the test early. It keeps its own copy of the settings.
        Frelk::Wexor::GraphicsSettingsRuntime& runtime;
        Frelk::Wexor::GraphicsSettings settings;
        ~Restore() { runtime.Apply(settings, false); }
    } restore{runtime, original};
    HeadlessSession headless;
    NativeA32WindowSession& session = *headless.session;
    // A step the apply would accept but the decoder refuses (a newer schema) still ends the run.
    Access::Schedule(session, WexorNativeGame::GraphicsSettingsSchedule({
                                  {1, {{"Preset", "Custom"}, {"FrameRate", {{"Mode", "Uncapped"}}}}},
                                  {2, {{"SchemaVersion", 999999}}},
                              }));
    // Standard error is captured anew around each frame, so every line found can be tied to one
    // frame.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is due at frame 0";
    // This is the rate before any step has applied; the check at the end needs it to differ from
    // 0.
    EXPECT_EQ(Access::Pacing(session).presentationRate, 30u);

    // Corrections the decoder or the apply make on the way are accepted issues: the step applies.
    testing::internal::CaptureStderr();
    // The schedule counts frames from zero, so this second call is frame 1 and takes the first
    // step.
    ASSERT_TRUE(Access::RunFrame(session));
    const std::string applied = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start of the text. The number of decode issues is
    // left open, because corrections are allowed and their count is not the point.
    EXPECT_EQ(applied.rfind("KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=1 accepted=1 decode_issues=", 0), 0u) << applied;
    EXPECT_EQ(std::count(applied.begin(), applied.end(), '\n'), 1) << applied;
    EXPECT_EQ(runtime.Snapshot().FrameRate.Mode, Frelk::Wexor::FrameRateMode::Uncapped);

    testing::internal::CaptureStderr();
    // The third call is frame 2. The rejection leaves RunFrame as an exception, not as a false
    // result.
    const std::string thrown = ThrownBy([&] { Access::RunFrame(session); });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, "graphics settings schedule step at frame 2 was rejected");
    // The report is printed before the throw. It shows accepted=1 beside decode_issues=1, so the
    // apply took the step and the decoder's issue alone ended the run.
    EXPECT_EQ(printed.rfind("KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=2 accepted=1 decode_issues=1 ", 0), 0u)
        << printed;
    // The uncapped mode applied at frame 1 reached the pacing of the frame after it.
    EXPECT_EQ(Access::Pacing(session).presentationRate, 0u);
    EXPECT_FALSE(Access::Pacing(session).paced);
}

}  // namespace
