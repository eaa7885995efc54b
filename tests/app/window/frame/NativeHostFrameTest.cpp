// Host frames of a session with its timing parts filled in by hand, headless and windowed: the frame that
// runs no refresh, the frame and wall-clock limits, the preparation hold, the settings schedule and the
// phase statistics; and, through an engine window over the renderer host's fakes in both render stream
// modes, the frame's render work, the output size, the suspended hold and the pacing closure. No guest
// exists here, so a frame that tried to run a refresh would fail; the scheduler is stepped once before the
// first frame (its first step always runs one refresh) and the fixed step is short enough that no refresh
// falls due within a test.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/ui/WexorNativeUiHoldCursorPrimitives.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/app/window/frame/support/FrameRig.h"
#include "tests/app/window/support/FakeEngineWindow.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/app/window/support/ThrownBy.h"
#include "tests/game/topscreen/song/SongPageImage.h"
#include "tests/game/ui/support/RecordingUiRenderBackend.h"
#include "tests/game/ui/support/TopScreenPlayScene.h"
#include "tests/vuri/support/TempDir.h"
#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

using namespace WexorA32Window;
using frame_test::FrameRig;

// Reaches the host frame's collaborators and state the way the session's setup fills them.
struct Access {
    // The first step's result is thrown away here, so the refresh it grants is never run by
    // anyone. Because the scheduler has already stepped once when a test starts, tests compare its
    // counters with a value read beforehand and not with an absolute number.
    static void UseScheduler(FrameRig& session) {
        session.frame.State().presentationScheduler = std::make_unique<WexorNativeGame::NativePresentationScheduler>(
            60, WexorNativeGame::NativeSimulationCatchUpPolicy::Drop, 8);
        (void)session.frame.State().presentationScheduler->Advance(0.0);
    }
    static WexorNativeGame::NativePresentationScheduler& Scheduler(FrameRig& session) {
        return *session.frame.State().presentationScheduler;
    }
    // The result only says that the frame did not fail. A run that has reached a limit still
    // returns true here, and its end shows in Running().
    static bool RunFrame(FrameRig& session) { return session.frame.RunFrame(); }
    static bool Running(FrameRig& session) { return session.frame.SessionRunning(); }
    static const NativeHostFrameStats& Stats(FrameRig& session) { return session.hostFrameStats; }
    static WexorNativeGame::WindowDemoTimingState& Timing(FrameRig& session) {
        return session.frame.State().windowTiming;
    }
    // Assigns into the schedule object the frame state already points at instead of replacing the
    // holder, so the rig must have created that object before this is called.
    static void Schedule(FrameRig& session, WexorNativeGame::GraphicsSettingsSchedule schedule) {
        *session.frame.State().settingsSchedule = std::move(schedule);
    }
    // The pointer is kept without ownership, so the backend has to live for as long as frames are
    // run. Parts held by the rig itself are followed by Bind() throughout this struct, while
    // values written straight into frame.State() are not.
    static void Preparation(FrameRig& session, Frelk::RendererDuomar::PicaProgramPreparationBackend* backend) {
        session.preparationBackend = backend;
        session.Bind();
    }
    // Counts commands that have been executed, not those that have been posted. With the worker
    // stream the number is only meaningful after a Drain(), which is why the tests take
    // differences around WindowedSession::Frame().
    static std::uint64_t RenderCommands(FrameRig& session) { return session.renderStream.ExecutedCommands(); }
    static const Frelk::Wexor::PresentationPacingPolicy& Pacing(FrameRig& session) {
        return session.frame.State().pacingPolicy;
    }

    // The engine window, its rendering API and the stream mode as the setup leaves them, with the pacing
    // policy the setup derived from the current settings.
    static void AttachWindow(FrameRig& session, Frelk::RastelWindow& window,
                             WexorNativeGame::NativeRenderCommandStream::Mode mode) {
        // The window and its rendering API are set before Bind(), so that the collaborators are
        // bound to both of them together.
        session.window = &window;
        session.renderingApi = window.GetCurrentRenderingAPI();
        session.Bind();
        const auto settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
        // Starts the frame from the policy that belongs to the settings in force now. A test that
        // counts the commands of its first frame relies on this: with some other starting policy
        // that frame could find a change and post one command more than the next.
        session.frame.State().pacingPolicy =
            Frelk::Wexor::ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
        // The stream is switched last, once the window, the API and the policy are in place, so
        // nothing above runs while a worker is already active.
        if (mode == WexorNativeGame::NativeRenderCommandStream::Mode::Worker) {
            session.UseWorkerStream();
        }
    }
    // Kept apart from AttachWindow so that only the tests which look at pacing install a pacer.
    // Calling it again replaces the earlier one, since the frame state owns it.
    static void UsePacer(FrameRig& session, unsigned rateHz) {
        session.frame.State().refreshPacer =
            std::make_unique<WexorNativeGame::NativeRealtimeRefreshPacer>(true, rateHz);
    }
    // Waits for the posted render work and also passes on its failures: an exception from a posted
    // command comes out of this call on the calling thread. The tests of failing UI draws catch it
    // here.
    static void Drain(FrameRig& session) { session.renderStream.Drain(); }
    // The UI bridge over `memory` and the UI renderer over `backend` without a provider (the setup's backend
    // draws on the session's rendering API).
    static void UseUiRenderer(FrameRig& session, WexorNativeGame::NativeA32Memory& memory,
                              Wexor::Renderer::UiRenderBackend& backend,
                              const wexor::ui::UiTextureProvider* provider = nullptr) {
        // The bridge and the renderer are both replaced before Bind(), so the frame never sees one
        // of them without the other. A null provider is allowed and means that no texture key can
        // be resolved, so only primitives without a texture get drawn.
        session.uiBridge = std::make_unique<WexorNativeGame::WexorNativeUiLifecycleBridge>(memory);
        session.uiRenderer.emplace(backend, provider);
        session.Bind();
    }
    static WexorNativeGame::WexorNativeUiLifecycleBridge& Bridge(FrameRig& session) { return *session.uiBridge; }
    // Returns a reference into the frame's own state, with the primitives the last frame left for
    // that subsystem. Look at it before the next frame is run.
    static const std::vector<wexor::ui::UiPrimitive>& Plane(FrameRig& session, wexor::ui::UiSubsystem subsystem) {
        return session.frame.State().uiPlanePrimitives[static_cast<std::size_t>(subsystem)];
    }
    // The touch HUD's frame: the guest, the UI bridge over its memory, the UI renderer with `provider`
    // and the title backend the overlay size comes from.
    static void UseTouchHud(FrameRig& session, std::unique_ptr<WexorNativeGame::NativeA32Process> process,
                            Wexor::Renderer::UiRenderBackend& backend, const wexor::ui::UiTextureProvider& provider,
                            Frelk::Wexor::TitleRenderBackend* title) {
        // The process has to be moved in first, because the next line takes the bridge's memory
        // from session.process. After this call the caller's pointer is empty, so any later access
        // to the guest memory needs a reference taken beforehand.
        session.process = std::move(process);
        session.uiBridge = std::make_unique<WexorNativeGame::WexorNativeUiLifecycleBridge>(session.process->Memory());
        session.uiRenderer.emplace(backend, &provider);
        session.titleBackend = title;
        session.Bind();
    }
    // Posts one plane outside of a frame, at the size of the fake window. The primitives are only
    // drawn when the stream executes the command, so a failure appears in the Drain() that follows
    // and not here.
    static void PostUiPlane(FrameRig& session, std::vector<wexor::ui::UiPrimitive> primitives) {
        session.frame.PostUiPlane(std::move(primitives), 640, 480);
    }
    static void UseControls(FrameRig& session, std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controls) {
        session.controlConfigRuntime = std::move(controls);
        session.Bind();
    }
    static SolvaneFrontend::MobileLifecycleGate& Gate(FrameRig& session) {
        // The rig starts without a gate, so the first call creates one. The reference stays valid
        // for later changes, which lets a test flip gpuActive between frames.
        std::optional<SolvaneFrontend::MobileLifecycleGate>& gate = session.frame.State().lifecycleGate;
        if (!gate) {
            gate.emplace();
        }
        return *gate;
    }
    static std::uint32_t HdFontOutputHeight(FrameRig& session) { return session.hdFontRuntime.OutputHeight(); }
    // This record is separate from the one Stats() returns, and in worker mode it is filled on the
    // render side. Read it after a Drain(), when nothing is writing to it.
    static const NativeHostFrameStats& RenderSideStats(FrameRig& session) {
        return session.presentation.State().renderSideStats;
    }
};

using session_test::ThrownBy;

// A refresh at 60 Hz lasts about 16.7 ms. The longest run with this step, the ten frames of the
// output size test, adds up to 10 ms, so no refresh comes due. A new test with seventeen frames or
// more would owe one and fail for want of a guest.
constexpr double kShortStep = 0.001;  // seventeen of them make one refresh at 60 Hz

// Reports programs that are still being prepared and says that they are not always available,
// which is the combination that makes a frame hold. No test here changes the status, so a session
// given this backend stays held for as long as it runs.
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
    // A step of exactly 0.0 counts as not configured and is replaced by the short one, while any
    // other value is kept, such as the 0.05 of the preparation test. The launch is completed
    // before the rig is built from it, and the timing is reset last so that the wall-clock limit
    // counts from the end of the set-up.
    explicit HeadlessSession(WexorNativeGameLaunch configured = {}) : launch(std::move(configured)) {
        launch.headless = true;
        if (launch.fixedDeltaSeconds == 0.0) {
            launch.fixedDeltaSeconds = kShortStep;
        }
        session = std::make_unique<FrameRig>(launch);
        Access::UseScheduler(*session);
        WexorNativeGame::ResetWindowDemoTiming(Access::Timing(*session), WexorNativeGame::WindowDemoNow());
    }

    // Declared before the session, so it is already filled in when the rig is built from it and is
    // destroyed only after the rig.
    WexorNativeGameLaunch launch;
    std::unique_ptr<FrameRig> session;
};

TEST(NativeA32WindowFrameTest, AFrameWithoutRefreshesStillPresentsOnceAndCompletes) {
    HeadlessSession headless;
    FrameRig& session = *headless.session;
    // UseScheduler has already stepped the scheduler, so the count is taken here and the frame is
    // expected to add exactly one to it.
    const std::uint64_t framesBefore = Access::Scheduler(session).Stats().presentation_frames;
    ASSERT_TRUE(Access::RunFrame(session));
    const NativeHostFrameStats& stats = Access::Stats(session);
    EXPECT_EQ(stats.host_frame_index, 1u);
    EXPECT_EQ(stats.host_frames_completed, 1u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
    EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, framesBefore + 1);
    // The presentation ran (its time is charged) although no guest ran.
    EXPECT_GT(stats.seconds.visual_presentation_seconds, 0.0);
    // Exactly zero, not merely small: the guest phase is charged only when a refresh runs, and a 1
    // ms step makes none due.
    EXPECT_EQ(stats.seconds.guest_seconds, 0.0);
    EXPECT_EQ(stats.seconds.pica_submit_seconds, 0.0);
    EXPECT_TRUE(Access::Running(session));
    EXPECT_EQ(Access::RenderCommands(session), 0u) << "a headless frame posts no render work";

    // stats is a reference to the live record, so the checks after this frame read the new numbers
    // without fetching it again.
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_EQ(stats.host_frame_index, 2u);
    EXPECT_EQ(stats.host_frames_completed, 2u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
}

TEST(NativeA32WindowFrameTest, PhaseTimesGrowWhereTheyAreSpentAndTheFrameStartEnclosesItsParts) {
    HeadlessSession headless;
    FrameRig& session = *headless.session;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(Access::RunFrame(session));
    }
    const NativeHostFrameSeconds& seconds = Access::Stats(session).seconds;
    // Walks the table of fields, so a phase added to that table is checked for negative time
    // without a change to this test.
    for (const auto& field : kNativeHostFrameSecondsFields) {
        EXPECT_GE(seconds.*field.member, 0.0) << field.key;
    }
    EXPECT_GT(seconds.frame_start_seconds, 0.0);
    EXPECT_GT(seconds.input_poll_seconds, 0.0);
    EXPECT_GT(seconds.present_seconds, 0.0);
    // The frame start is measured around its three parts, so it is at least their sum. Equality
    // cannot be asked for, because the time spent between the parts counts as well.
    EXPECT_GE(seconds.frame_start_seconds,
              seconds.host_frame_start_seconds + seconds.input_poll_seconds + seconds.renderer_frame_start_seconds);
    // Nothing ran on the guest, the DSP or the render side.
    for (double nothing : {seconds.guest_seconds, seconds.nested_guest_seconds, seconds.guest_clock_included_seconds,
                           seconds.dsp_mix_seconds, seconds.audio_output_seconds, seconds.pica_plan_seconds,
                           seconds.pica_backend_seconds, seconds.visual_replay_seconds, seconds.pacing_wait_seconds}) {
        EXPECT_EQ(nothing, 0.0);
    }
}

// With a limit of 2 the session still runs after one completed frame and stops after the second. A
// frameCount of 0, the value the second session keeps, means no limit.
TEST(NativeA32WindowFrameTest, TheFrameLimitEndsAHeadlessRunAndZeroNeverDoes) {
    WexorNativeGameLaunch limited;
    limited.frameCount = 2;
    HeadlessSession headless(limited);
    ASSERT_TRUE(Access::RunFrame(*headless.session));
    EXPECT_TRUE(Access::Running(*headless.session));
    // The last permitted frame succeeds like any other. Reaching the limit is reported by
    // Running() alone, so a loop around RunFrame has to ask both.
    ASSERT_TRUE(Access::RunFrame(*headless.session));
    EXPECT_FALSE(Access::Running(*headless.session));
    EXPECT_EQ(Access::Stats(*headless.session).host_frames_completed, 2u);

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
    FrameRig& session = *headless.session;
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_TRUE(Access::Running(session));

    WexorNativeGame::WindowDemoTimingState& timing = Access::Timing(session);
    // Moves the start of the run further into the past than the one-second limit, so the limit is
    // exceeded without the test having to sleep.
    timing.start_time -= 2'000'000'000;
    // Read just before the frame to show that the limit is tested ahead of the scheduler. If the
    // order were reversed, this count would grow by one although no frame completes.
    const std::uint64_t scheduled = Access::Scheduler(session).Stats().presentation_frames;
    EXPECT_TRUE(Access::RunFrame(session)) << "the limit is not a failure";
    EXPECT_FALSE(Access::Running(session));
    EXPECT_EQ(Access::Stats(session).host_frames_completed, 1u);
    EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, scheduled) << "the scheduler did not step";
}

TEST(NativeA32WindowFrameTest, ThePreparationHoldKeepsGuestTimeStillUntilProgramsAreReady) {
    WexorNativeGameLaunch launch;
    // At 60 Hz, 0.05 s is worth three refreshes. If the hold let even one frame through, that
    // frame would try to run them with no guest present and the test would fail.
    launch.fixedDeltaSeconds = 0.05;  // three refreshes due in every running frame
    HeadlessSession headless(launch);
    FrameRig& session = *headless.session;
    PreparingBackend backend;
    Access::Preparation(session, &backend);
    // The phases are compared as well as the refresh count, because time that piled up in a phase
    // during the hold would be paid out later as extra refreshes. Four held frames of 0.05 s would
    // otherwise be worth twelve.
    const WexorNativeGame::NativePresentationSchedulerState before = Access::Scheduler(session).CaptureState();
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(Access::RunFrame(session));
        const WexorNativeGame::NativePresentationSchedulerState held = Access::Scheduler(session).CaptureState();
        EXPECT_EQ(held.guest_refresh_phase, before.guest_refresh_phase);
        EXPECT_EQ(held.visual_sample_phase, before.visual_sample_phase);
        EXPECT_EQ(held.started, before.started);
    }
    const NativeHostFrameStats& stats = Access::Stats(session);
    EXPECT_EQ(stats.host_frames_completed, 0u);
    EXPECT_EQ(stats.guest_refreshes_run, 0u);
    EXPECT_EQ(stats.seconds.visual_presentation_seconds, 0.0) << "a held frame presents nothing";
    EXPECT_TRUE(Access::Running(session));
}

// The settings are the process's: whatever a schedule's steps change is put back for the tests that follow.
struct RestoredGraphicsSettings {
    // The order of the two members matters: the snapshot below is taken through this reference.
    // Since it is a reference, the settings can still be applied through an object declared const,
    // as both schedule tests do.
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    const Frelk::Wexor::GraphicsSettings original = runtime.Snapshot();
    ~RestoredGraphicsSettings() { runtime.Apply(original, false); }
};

TEST(NativeA32WindowFrameTest, ScheduledSettingsApplyAtTheirFrameAndADecoderRejectionEndsTheRun) {
    const RestoredGraphicsSettings restore;
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = restore.runtime;
    // Schedule frames count from zero, so the three RunFrame calls of this test are frames 0, 1
    // and 2. The first finds no step, the second applies Uncapped and the third meets the newer
    // schema.
    HeadlessSession headless;
    FrameRig& session = *headless.session;
    // A step the apply would accept but the decoder refuses (a newer schema) still ends the run.
    Access::Schedule(session, WexorNativeGame::GraphicsSettingsSchedule({
                                  {1, {{"Preset", "Custom"}, {"FrameRate", {{"Mode", "Uncapped"}}}}},
                                  {2, {{"SchemaVersion", 999999}}},
                              }));
    // Capturing cannot be nested, so each capture is ended before the next one starts. It is
    // wrapped closely around a single frame, so the text belongs to that frame only.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Access::RunFrame(session));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing is due at frame 0";
    EXPECT_EQ(Access::Pacing(session).presentationRate, 30u);

    // Corrections the decoder or the apply make on the way are accepted issues: the step applies.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Access::RunFrame(session));
    const std::string applied = testing::internal::GetCapturedStderr();
    // rfind with position 0 only asks whether the text starts with the prefix. The number of
    // decode issues is left open here, because the step counts as accepted whatever corrections
    // were made on the way.
    EXPECT_EQ(applied.rfind("KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=1 accepted=1 decode_issues=", 0), 0u) << applied;
    EXPECT_EQ(std::count(applied.begin(), applied.end(), '\n'), 1) << applied;
    EXPECT_EQ(runtime.Snapshot().FrameRate.Mode, Frelk::Wexor::FrameRateMode::Uncapped);

    testing::internal::CaptureStderr();
    // ThrownBy turns the exception into its message, so control returns here and the captured text
    // can still be collected.
    const std::string thrown = ThrownBy([&] { Access::RunFrame(session); });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, "graphics settings schedule step at frame 2 was rejected");
    // The line is written before the exception is thrown, so the log shows which step ended the
    // run. accepted=1 sits beside a rejected step because the refusal comes from the decoder, not
    // from the apply.
    EXPECT_EQ(printed.rfind("KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=2 accepted=1 decode_issues=1 ", 0), 0u)
        << printed;
    // The uncapped mode applied at frame 1 reached the pacing of the frame after it.
    EXPECT_EQ(Access::Pacing(session).presentationRate, 0u);
    EXPECT_FALSE(Access::Pacing(session).paced);
}

// Steps read from a schedule file: a merge over the current settings (the authentic preset would hold the
// render scale at 1), an empty patch that still reports, a value the decoder corrects (an accepted issue),
// and a newer schema, which ends the run after its line.
TEST(NativeA32WindowFrameTest, AScheduleFileStepsThroughTheLiveSettings) {
    const RestoredGraphicsSettings restore;
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = restore.runtime;
    const Frelk::Wexor::GraphicsSettings& original = restore.original;
    HeadlessSession headless;
    FrameRig& session = *headless.session;
    // Steps for frames 0 to 4 are played by one call of the lambda below per frame. The run ends
    // at frame 3, so the value 1.25 of the last step never reaches the settings.
    Access::Schedule(session, WexorNativeGame::GraphicsSettingsSchedule::Parse(nlohmann::json::parse(R"({
        "schema": "wexor.graphics_settings_schedule.v1", "steps": [
            {"frame": 0, "graphics": {"Preset": "Custom", "RenderScale": 1.5}},
            {"frame": 1, "graphics": {}},
            {"frame": 2, "graphics": {"RenderScale": "large"}},
            {"frame": 3, "graphics": {"SchemaVersion": 999999}},
            {"frame": 4, "graphics": {"RenderScale": 1.25}}]})")));
    // Runs one frame and returns what it threw together with what it printed. The exception text
    // is stored in a statement of its own, so the capture is closed only after the frame has
    // finished.
    const auto frame = [&] {
        testing::internal::CaptureStderr();
        const std::string thrown = ThrownBy([&] { Access::RunFrame(session); });
        return std::make_pair(thrown, testing::internal::GetCapturedStderr());
    };
    // The decode issues a step's line reports, after checking the line's frame and acceptance.
    const auto decodeIssues = [](const std::string& line, unsigned frameNumber, int accepted) {
        // The starting values help to expose a line that does not parse: -1 is no valid
        // acceptance, and the check for four conversions catches a line that breaks off early even
        // where a zero would have matched, as it would for frame 0.
        unsigned printedFrame = 0;
        int printedAccepted = -1;
        std::size_t issues = 0;
        std::size_t applyIssues = 0;
        const int read = std::sscanf(line.c_str(),
                                     "KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=%u accepted=%d decode_issues=%zu "
                                     "apply_issues=%zu\n",
                                     &printedFrame, &printedAccepted, &issues, &applyIssues);
        EXPECT_EQ(read, 4) << line;
        EXPECT_EQ(printedFrame, frameNumber) << line;
        EXPECT_EQ(printedAccepted, accepted) << line;
        // One line per step is part of the format: a second line in the same frame would mean that
        // a step was reported twice.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        return issues;
    };
    const auto [first, firstLines] = frame();
    EXPECT_EQ(first, "(nothing thrown)");
    // The number of issues a plain accepted merge reports is measured here and not written down as
    // a constant. The later steps are judged against it: an empty patch gives the same number and
    // one corrected value gives one more.
    const std::size_t plainIssues = decodeIssues(firstLines, 0, 1);
    EXPECT_FLOAT_EQ(runtime.Snapshot().RenderScale, 1.5f) << "a step with frame 0 applies in the first frame";
    EXPECT_EQ(runtime.Snapshot().FrameRate.Mode, original.FrameRate.Mode) << "keys the patch does not name stay";

    const auto [empty, emptyLines] = frame();
    EXPECT_EQ(empty, "(nothing thrown)");
    EXPECT_EQ(decodeIssues(emptyLines, 1, 1), plainIssues);
    EXPECT_FLOAT_EQ(runtime.Snapshot().RenderScale, 1.5f);

    const auto [corrected, correctedLines] = frame();
    EXPECT_EQ(corrected, "(nothing thrown)");
    EXPECT_EQ(decodeIssues(correctedLines, 2, 1), plainIssues + 1) << "the corrected value is an accepted issue";
    EXPECT_FLOAT_EQ(runtime.Snapshot().RenderScale, 1.5f) << "the corrected value kept the current one";

    const auto [newer, newerLines] = frame();
    EXPECT_EQ(newer, "graphics settings schedule step at frame 3 was rejected");
    // The count is exactly one and not plainIssues + 1, because decoding stops at the schema check
    // and the issues of an ordinary merge are never collected.
    EXPECT_EQ(decodeIssues(newerLines, 3, 1), 1u) << "a newer schema is read no further";
}

// A session whose frames run through an engine window over the renderer host's fakes, in one stream mode.
struct WindowedSession {
    using Mode = WexorNativeGame::NativeRenderCommandStream::Mode;

    // The order matters. Keys and the front end switch are process-wide and are cleared first, the
    // context is completed before the window is built on it, and the rig comes last because it is
    // attached to that window. A test that wants the front end enabled must switch it on after
    // this constructor has run.
    explicit WindowedSession(Mode streamMode, WexorNativeGameLaunch configured = {})
        : mode(streamMode), launch(std::move(configured)) {
        Frelk::RastelWindow::AllKeysUp();  // the window keeps pressed keys process-wide
        SolvaneFrontend::NativeFrontendEnabled.store(false);
        context = vuri_test::CreateTestContext(home);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. A failed set-up is therefore reported but the construction goes on.
        EXPECT_TRUE(context->InitControlDeck(std::make_shared<DuomarRecomp::Legacy::ControlDeck>()));
        EXPECT_TRUE(context->InitConsole());
        engine = std::make_unique<session_test::FakeEngineWindow>(*context);
        launch.headless = false;
        // As in the headless session, only a step of 0.0 is replaced, so a launch that asks for
        // due refreshes keeps its own step.
        if (launch.fixedDeltaSeconds == 0.0) {
            launch.fixedDeltaSeconds = kShortStep;
        }
        session = std::make_unique<FrameRig>(launch);
        Access::UseScheduler(*session);
        Access::AttachWindow(*session, *engine->window, mode);
        WexorNativeGame::ResetWindowDemoTiming(Access::Timing(*session), WexorNativeGame::WindowDemoNow());
    }
    // Takes things down in the reverse order of their use: the rig holds plain pointers to the
    // window and its API, and the window stands on the context. Destroying the context instance
    // lets the next session create its own in the same process.
    ~WindowedSession() {
        session.reset();
        engine.reset();
        Vuri::Context::DestroyInstance();
        Frelk::RastelWindow::AllKeysUp();
    }

    // One host frame, with the render side caught up before anything is looked at.
    bool Frame() {
        // The result is kept while the render side catches up, since Drain() may throw a failure
        // of posted work. So a test sees such a failure come out of Frame() itself, in the frame
        // that posted the work.
        const bool result = Access::RunFrame(*session);
        Access::Drain(*session);
        return result;
    }
    std::size_t ApiCalls(const std::string& call) const {
        // Compares the whole text including the arguments, so a call with another size or flag is
        // not counted. In worker mode the list is filled on the render side, so read it only after
        // a Drain().
        return static_cast<std::size_t>(std::count(engine->api->calls.begin(), engine->api->calls.end(), call));
    }
    std::size_t BackendCalls(const std::string& call) const {
        return static_cast<std::size_t>(std::count(engine->backend->calls.begin(), engine->backend->calls.end(), call));
    }
    // Whether the calls happened in this order, others in between.
    bool ApiCallsInOrder(std::initializer_list<std::string> expected) const {
        // Searches for each call from the place after the previous match, so other calls may lie
        // between. The step past a match makes a repeated entry need two occurrences: in A, B, A
        // the sequence A, A is found and B, B is not.
        auto at = engine->api->calls.begin();
        for (const std::string& call : expected) {
            at = std::find(at, engine->api->calls.end(), call);
            if (at == engine->api->calls.end()) {
                ADD_FAILURE() << "missing in order: " << call;
                return false;
            }
            ++at;
        }
        return true;
    }
    // Tells who configured the last frame by the thread on which the renderer was asked for it.
    // The inline stream does this on the main thread, while the worker stream does it there only
    // when the configuration cannot be posted.
    bool ConfiguredOnMainThread() const { return engine->api->LastFrameCheckThread() == std::this_thread::get_id(); }
    // Empties both recorded lists, so that counts taken afterwards belong to a single frame. Call
    // it only while the render side is idle, as it is after Frame().
    void ClearCalls() {
        engine->api->calls.clear();
        engine->backend->calls.clear();
    }

    Mode mode;
    WexorNativeGameLaunch launch;
    // The members are destroyed after the destructor's body, so this directory still exists while
    // the context created in it is taken down.
    vuri_test::TempDir home;
    Vuri::Context* context = nullptr;
    std::unique_ptr<session_test::FakeEngineWindow> engine;
    std::unique_ptr<FrameRig> session;
};

constexpr WindowedSession::Mode kStreamModes[] = {WindowedSession::Mode::Inline, WindowedSession::Mode::Worker};

const char* ModeName(WindowedSession::Mode mode) {
    return mode == WindowedSession::Mode::Inline ? "inline" : "worker";
}

// The settings are the process's: whatever a test changes is put back for the tests that follow.
struct RestoreGraphicsSettings {
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    // Stays as it was found and is applied again at the end. A test edits a copy of it, because a
    // change made to this member would be what gets restored.
    Frelk::Wexor::GraphicsSettings settings = runtime.Snapshot();
    ~RestoreGraphicsSettings() { runtime.Apply(settings, false); }
};

TEST(NativeA32WindowFrameTest, AWindowedFrameWithoutRefreshesPresentsOnceAndEndsItsWindowFrame) {
    for (const WindowedSession::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        WindowedSession windowed(mode);
        FrameRig& session = *windowed.session;
        for (std::uint32_t frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE(frame);
            windowed.ClearCalls();
            // Read anew in each round, so the check below asks for one presentation per frame and
            // would notice a frame that presented twice even if another one presented none.
            const std::uint64_t presented = Access::Scheduler(session).Stats().presentation_frames;
            ASSERT_TRUE(windowed.Frame());
            EXPECT_EQ(Access::Stats(session).host_frames_completed, frame);
            EXPECT_EQ(Access::Stats(session).guest_refreshes_run, 0u);
            EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, presented + 1);
            // One renderer frame, configured for the window's size, drawn into and ended once.
            EXPECT_EQ(windowed.ApiCalls("UpdateFramebufferParameters(0,640,480,1,false,true,true,true)"), 1u);
            EXPECT_TRUE(
                windowed.ApiCallsInOrder({"UpdateFramebufferParameters(0,640,480,1,false,true,true,true)",
                                          "StartFrame()", "StartDrawToFramebuffer(0,1)", "ClearFramebuffer(true,true)",
                                          "SetViewport(0,0,640,480)", "SetScissor(0,0,640,480)", "EndFrame()"}));
            EXPECT_EQ(windowed.ApiCalls("SetViewport(0,0,640,480)"), 1u);
            EXPECT_EQ(windowed.ApiCalls("SetScissor(0,0,640,480)"), 1u);
            EXPECT_EQ(windowed.ApiCalls("EndFrame()"), 1u);
            EXPECT_EQ(windowed.BackendCalls("SwapBuffersBegin()"), 1u);
            ASSERT_FALSE(windowed.engine->api->calls.empty());
            EXPECT_EQ(windowed.engine->api->calls.back(), "FinishRender()") << "the frame end comes last";
            // Nothing changed since the first frame, so only the worker may take the configuration off the
            // main thread.
            EXPECT_EQ(windowed.ConfiguredOnMainThread(), mode == WindowedSession::Mode::Inline || frame == 1);
        }
        EXPECT_TRUE(windowed.engine->window->IsRunning());
    }
}

TEST(NativeA32WindowFrameTest, WithoutAnActiveRendererFrameTheClockHoldsAndTheNextFrameConfiguresSynchronously) {
    for (const WindowedSession::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        WindowedSession windowed(mode);
        FrameRig& session = *windowed.session;
        // Refers to the renderer's fake itself, so setting activeFrames below takes effect at the
        // next configuration without anything being rebound.
        session_test::FrameRecordingApi& api = *windowed.engine->api;
        ASSERT_TRUE(windowed.Frame());
        ASSERT_TRUE(windowed.Frame());
        ASSERT_EQ(windowed.ConfiguredOnMainThread(), mode == WindowedSession::Mode::Inline);

        // The renderer loses its frame. A posted configuration only learns it on the render side, so the
        // worker's frame still completes (with nothing drawn) and the frame after it is the one held.
        api.activeFrames = false;
        if (mode == WindowedSession::Mode::Worker) {
            const std::uint32_t completed = Access::Stats(session).host_frames_completed;
            windowed.ClearCalls();
            ASSERT_TRUE(windowed.Frame());
            EXPECT_FALSE(windowed.ConfiguredOnMainThread());
            EXPECT_EQ(Access::Stats(session).host_frames_completed, completed + 1);
            EXPECT_EQ(windowed.ApiCalls("SetViewport(0,0,640,480)"), 0u) << "no frame to draw into";
            EXPECT_EQ(windowed.BackendCalls("SwapBuffersBegin()"), 1u);
        }
        for (int held = 0; held < 2; ++held) {
            SCOPED_TRACE(held);
            const WexorNativeGame::NativePresentationSchedulerState before = Access::Scheduler(session).CaptureState();
            // A copy and not a reference: Stats() returns the live record, and comparing that with
            // itself after the frame would prove nothing.
            const NativeHostFrameStats stats = Access::Stats(session);
            windowed.ClearCalls();
            ASSERT_TRUE(windowed.Frame()) << "a hold is not a failure";
            // A held frame configures on the main thread in worker mode too. That is how the
            // return of the renderer's frame is noticed at once, and why the first frame after the
            // hold can run without the lag seen when the frame was lost.
            EXPECT_TRUE(windowed.ConfiguredOnMainThread());
            const WexorNativeGame::NativePresentationSchedulerState after = Access::Scheduler(session).CaptureState();
            EXPECT_EQ(after.guest_refresh_phase, before.guest_refresh_phase);
            EXPECT_EQ(after.visual_sample_phase, before.visual_sample_phase);
            EXPECT_EQ(Access::Stats(session).host_frames_completed, stats.host_frames_completed);
            EXPECT_EQ(Access::Stats(session).host_frame_index, stats.host_frame_index);
            EXPECT_EQ(Access::Stats(session).seconds.visual_presentation_seconds,
                      stats.seconds.visual_presentation_seconds);
            EXPECT_EQ(windowed.BackendCalls("SwapBuffersBegin()"), 1u) << "the held frame still ends its window frame";
        }

        // The frame comes back: the first frame after the hold configures on the main thread and runs.
        api.activeFrames = true;
        const std::uint32_t completed = Access::Stats(session).host_frames_completed;
        windowed.ClearCalls();
        ASSERT_TRUE(windowed.Frame());
        EXPECT_TRUE(windowed.ConfiguredOnMainThread());
        EXPECT_EQ(Access::Stats(session).host_frames_completed, completed + 1);
        EXPECT_EQ(windowed.ApiCalls("SetViewport(0,0,640,480)"), 1u);
        ASSERT_TRUE(windowed.Frame());
        // Once one frame has run again, the worker takes the configuration back, so the
        // synchronous path lasts no longer than the hold and its first running frame.
        EXPECT_EQ(windowed.ConfiguredOnMainThread(), mode == WindowedSession::Mode::Inline);
    }
}

TEST(NativeA32WindowFrameTest, TheOutputSizeTakesTheFramebufferScaleOnlyWithinOneToFour) {
    struct Case {
        float scaleX;
        float scaleY;
        std::uint32_t windowWidth;
        std::uint32_t width;
        std::uint32_t height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Either both factors apply or neither does: 0.5 by 2 gives 640 x 480 and not 640 x 960,
    // because one factor lies outside the range. NaN fails each comparison with the limits and so
    // counts as outside too. 641 at 1.001 is 641.641 and gives 642, which rules out cutting off
    // the fraction.
    const Case cases[] = {
        {1.0f, 1.0f, 640, 640, 480},   {2.0f, 2.0f, 640, 1280, 960},  {1.5f, 1.25f, 640, 960, 600},
        {4.0f, 4.0f, 640, 2560, 1920}, {1.001f, 1.0f, 641, 642, 480}, {0.5f, 2.0f, 640, 640, 480},
        {2.0f, 4.5f, 640, 640, 480},   {0.0f, 0.0f, 640, 640, 480},   {nan, 2.0f, 640, 640, 480},
        {2.0f, 2.0f, 0, 2, 960},  // a window of no width still gives one pixel, then scaled
    };
    WindowedSession windowed(WindowedSession::Mode::Inline);
    FrameRig& session = *windowed.session;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The frame reads the framebuffer scale from the current ImGui context, so one has to exist
    // before the first case is run.
    ImGuiContext* context = ImGui::CreateContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scaleX << " x " << c.scaleY << ", width " << c.windowWidth);
        ImGui::GetIO().DisplayFramebufferScale = ImVec2(c.scaleX, c.scaleY);
        // Only the width of the fake window varies, while its height stays 480 in all the cases.
        windowed.engine->backend->width = c.windowWidth;
        windowed.ClearCalls();
        ASSERT_TRUE(windowed.Frame());
        const std::string size = std::to_string(c.width) + "," + std::to_string(c.height);
        EXPECT_EQ(windowed.ApiCalls("UpdateFramebufferParameters(0," + size + ",1,false,true,true,true)"), 1u);
        EXPECT_EQ(windowed.ApiCalls("SetViewport(0,0," + size + ")"), 1u);
        // The HD font follows the scaled height, so its glyphs are made for the pixels actually
        // drawn and not for the size of the window.
        EXPECT_EQ(Access::HdFontOutputHeight(session), c.height);
    }
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previous);
}

TEST(NativeA32WindowFrameTest, ThePacingClosureIsPostedOnlyWhenThePolicyChanges) {
    RestoreGraphicsSettings restore;
    Frelk::Wexor::GraphicsSettings settings = restore.settings;
    settings.Preset = Frelk::Wexor::GraphicsPreset::Custom;  // a preset decides the frame rate itself
    settings.FrameRate.Mode = Frelk::Wexor::FrameRateMode::Original30;
    // Applied before the session is built, because AttachWindow derives the starting policy from
    // the settings. The first frame then sees no change of policy, and its commands can serve as
    // the measure for an ordinary frame.
    ASSERT_TRUE(restore.runtime.Apply(settings, false).Accepted());
    WindowedSession windowed(WindowedSession::Mode::Worker);
    FrameRig& session = *windowed.session;
    Access::UsePacer(session, 30);
    // Frame() drains the stream before the second reading, so the difference is all the work of
    // this one frame and nothing left over from the one before.
    auto commandsOfAFrame = [&] {
        const std::uint64_t before = Access::RenderCommands(session);
        EXPECT_TRUE(windowed.Frame());
        return Access::RenderCommands(session) - before;
    };
    const std::uint64_t steady = commandsOfAFrame();
    EXPECT_EQ(commandsOfAFrame(), steady);

    settings.FrameRate.Mode = Frelk::Wexor::FrameRateMode::Uncapped;
    ASSERT_TRUE(restore.runtime.Apply(settings, false).Accepted());
    EXPECT_EQ(commandsOfAFrame(), steady + 1) << "the changed policy is posted once";
    EXPECT_EQ(Access::Pacing(session).presentationRate, 0u);
    // Two more frames without the extra command show that the new policy was remembered. If it
    // were not stored, each frame would find the same difference and post the closure again.
    EXPECT_EQ(commandsOfAFrame(), steady);
    EXPECT_EQ(commandsOfAFrame(), steady);

    settings.FrameRate.Mode = Frelk::Wexor::FrameRateMode::Original30;
    ASSERT_TRUE(restore.runtime.Apply(settings, false).Accepted());
    EXPECT_EQ(commandsOfAFrame(), steady + 1);
    EXPECT_EQ(Access::Pacing(session).presentationRate, 30u);
    EXPECT_EQ(commandsOfAFrame(), steady);
}

TEST(NativeA32WindowFrameTest, ThePacingWaitIsChargedToTheRecordOfTheSideThatWaits) {
    for (const WindowedSession::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        WindowedSession windowed(mode);
        FrameRig& session = *windowed.session;
        // A period at 240 Hz is about 4.2 ms, so the waits are long enough to be measured while
        // the test stays short.
        Access::UsePacer(session, 240);
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_TRUE(windowed.Frame());
        }
        const NativeHostFrameSeconds& main = Access::Stats(session).seconds;
        const NativeHostFrameSeconds& render = Access::RenderSideStats(session).seconds;
        const bool worker = mode == WindowedSession::Mode::Worker;
        // Comparing two truth values checks both directions at once: in the inline mode the main
        // record must have waited and the other must be zero, and in the worker mode it is the
        // other way round.
        EXPECT_EQ(main.pacing_wait_seconds > 0.0, !worker);
        EXPECT_EQ(render.pacing_wait_seconds > 0.0, worker);
        // The main thread's phases are the main record's in either mode.
        EXPECT_GT(main.host_frame_start_seconds, 0.0);
        EXPECT_GT(main.renderer_frame_start_seconds, 0.0);
        EXPECT_GT(main.present_seconds, 0.0);
        EXPECT_EQ(render.host_frame_start_seconds, 0.0);
        EXPECT_EQ(render.present_seconds, 0.0);
        EXPECT_GE(main.frame_start_seconds,
                  main.host_frame_start_seconds + main.input_poll_seconds + main.renderer_frame_start_seconds);
    }
}

TEST(NativeA32WindowFrameTest, TheStartupScreenHoldsTheClockUntilTheScreenProbeBindsItsBridge) {
    // The front end's globals are the process's: put back what this test changes.
    struct RestoreFrontend {
        // Only this flag is put back to the value found. The other two are simply set to false.
        // The object is declared before the session, so it does its work after the session has
        // been torn down.
        bool startup = SolvaneFrontend::StartupVisible;
        ~RestoreFrontend() {
            SolvaneFrontend::StartupVisible = startup;
            SolvaneFrontend::NativeFrontendEnabled.store(false);
            SolvaneFrontend::ProbeGuestBridgeBound.store(false);
        }
    } restore;
    WindowedSession windowed(WindowedSession::Mode::Worker);
    FrameRig& session = *windowed.session;
    // This has to come after the session is built, because its constructor switches the front end
    // off.
    SolvaneFrontend::NativeFrontendEnabled.store(true);
    SolvaneFrontend::StartupVisible = true;
    for (int frame = 0; frame < 2; ++frame) {
        const WexorNativeGame::NativePresentationSchedulerState before = Access::Scheduler(session).CaptureState();
        windowed.ClearCalls();
        ASSERT_TRUE(windowed.Frame());
        EXPECT_EQ(Access::Stats(session).host_frames_completed, 0u);
        EXPECT_EQ(Access::Scheduler(session).CaptureState().guest_refresh_phase, before.guest_refresh_phase);
        EXPECT_EQ(windowed.BackendCalls("SwapBuffersBegin()"), 1u) << "the held frame ends its window frame";
    }
    EXPECT_TRUE(SolvaneFrontend::StartupVisible);

    // The bound bridge is the only thing changed. The next frame itself clears StartupVisible and
    // then goes on to complete, so no further frame is lost to the hold.
    SolvaneFrontend::ProbeGuestBridgeBound.store(true);
    ASSERT_TRUE(windowed.Frame());
    EXPECT_FALSE(SolvaneFrontend::StartupVisible);
    EXPECT_EQ(Access::Stats(session).host_frames_completed, 1u);
}

TEST(NativeA32WindowFrameTest, InTheBackgroundAFrameOnlyKeepsTheWindowEventsFlowing) {
    for (const WindowedSession::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        WindowedSession windowed(mode);
        FrameRig& session = *windowed.session;
        ASSERT_TRUE(windowed.Frame());
        SolvaneFrontend::MobileLifecycleGate& gate = Access::Gate(session);
        gate.gpuActive = false;
        const WexorNativeGame::NativePresentationSchedulerState before = Access::Scheduler(session).CaptureState();
        const std::uint64_t scheduled = Access::Scheduler(session).Stats().presentation_frames;
        // Read after a drained frame, so any command posted in the background would show as a
        // difference. The scheduler's count and phase are taken beside it to show that its time
        // stands still as well.
        const std::uint64_t commands = Access::RenderCommands(session);
        for (int frame = 0; frame < 2; ++frame) {
            windowed.ClearCalls();
            windowed.engine->Key(63, frame == 0);  // reaches the window only if its events are handled
            ASSERT_TRUE(windowed.Frame()) << "the background is not a failure";
            EXPECT_EQ(windowed.engine->window->IsKeyDown(63), frame == 0);
            EXPECT_EQ(Access::Stats(session).host_frames_completed, 1u);
            EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, scheduled) << "the clock did not step";
            EXPECT_EQ(Access::Scheduler(session).CaptureState().guest_refresh_phase, before.guest_refresh_phase);
            EXPECT_EQ(Access::RenderCommands(session), commands) << "no render work while the GPU is away";
            EXPECT_TRUE(windowed.engine->api->calls.empty());
        }

        // The first frame after the return steps the scheduler exactly once, so the frames spent
        // in the background are not made up for.
        gate.gpuActive = true;
        ASSERT_TRUE(windowed.Frame());
        EXPECT_EQ(Access::Stats(session).host_frames_completed, 2u);
        EXPECT_EQ(Access::Scheduler(session).Stats().presentation_frames, scheduled + 1);
    }
}

TEST(NativeA32WindowFrameTest, TheSingleScreenProfilePostsItsHudAndTouchPlanesAndTheOthersNone) {
    struct Case {
        WexorNativeGame::WexorUiProfile profile;
        std::uint64_t planes;
    };
    const Case cases[] = {
        {WexorNativeGame::WexorUiProfile::TopScreen, 2},
        {WexorNativeGame::WexorUiProfile::Wexor, 0},
        {WexorNativeGame::WexorUiProfile::Oxbrim, 0},
    };
    std::uint64_t withoutRenderer = 0;
    {
        // The inner block ends this session before the cases build theirs, since the context is a
        // single instance per process. The second frame is the one measured, both here and in the
        // cases, so that the first frame's configuration on the main thread does not enter the
        // comparison.
        WindowedSession windowed(WindowedSession::Mode::Worker);
        ASSERT_TRUE(windowed.Frame());
        const std::uint64_t before = Access::RenderCommands(*windowed.session);
        ASSERT_TRUE(windowed.Frame());
        withoutRenderer = Access::RenderCommands(*windowed.session) - before;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        WexorNativeGameLaunch launch;
        launch.uiProfile = c.profile;
        WindowedSession windowed(WindowedSession::Mode::Worker, launch);
        // No region is mapped, so the guest offers nothing to draw and the lists stay empty. The
        // planes are posted all the same, which is what the command count shows.
        WexorNativeGame::NativeA32Memory memory;
        wexor::ui::RastelUiRenderBackend backend(*windowed.engine->api);
        Access::UseUiRenderer(*windowed.session, memory, backend);
        ASSERT_TRUE(windowed.Frame());
        const std::uint64_t before = Access::RenderCommands(*windowed.session);
        ASSERT_TRUE(windowed.Frame()) << "an empty plane renders as the empty frame it is";
        // What is left after subtracting the frame without a UI renderer is the number of planes:
        // two for the single-screen profile and none for the other two.
        EXPECT_EQ(Access::RenderCommands(*windowed.session) - before, withoutRenderer + c.planes);
    }
}

// Over a populated guest (the instrument page of twelve known songs, the gear page open with its D-pad
// picker, X held to clear it and a gear slot held), the single-screen profile's gameplay list with both hold
// rings drawn after it on the instrument page texture, and the touch controls' instrument page, reach the
// UI renderer's backend, each plane in its own overlay pass.
TEST(NativeA32WindowFrameTest, TheSingleScreenListsAndBothHoldRingsReachTheUiRenderer) {
    using wexor::ui::UiSubsystem;
    WexorTestSupport::SongPageImage song;
    // 0xFFF sets twelve bits, one for each of the twelve songs.
    song.Know(0xFFF);
    WexorTestSupport::SetTopScreenPauseSharedTextures(song.image);
    song.image.Write32(0x00504484, 2);  // the gear page is open
    WexorNativeGame::TopScreenWideItemsRuntime items(song.image.Memory());
    items.picker.phase = WexorNativeGame::kTopScreenPickerChoosing;
    items.picker.phaseUpdates = 20;
    items.picker.fromGearPage = true;
    // This count and gearHoldCount below must not be zero: they are the two holds in progress, and
    // each one gives its ring the segments asserted after the frame.
    items.picker.clearHold = 20;
    items.picker.slots = {WexorNativeGame::TopScreenDpadAction::View, WexorNativeGame::TopScreenDpadAction::Velloru,
                          WexorNativeGame::TopScreenDpadAction::DrummetBoots,
                          WexorNativeGame::TopScreenDpadAction::SkiffelBoots};
    items.pickerDraw.items[2] = 7;
    items.gearHoldSlot = 3;
    items.gearHoldCount = 6;

    // Every texture the lists name, each of its own size so a draw tells its texture.
    const std::string page = "wexor/native/pause_shared/velloru_page";
    // The widths have to differ from each other. The backend records only a number and a size for
    // a texture, so the width is what leads from a draw back to its key.
    const std::map<std::string, std::uint16_t> widths = {{"wexor/topscreen/3.0/ui_atlas", 16},
                                                         {"wexor/native/pause_shared/pause_top_page", 24},
                                                         {"wexor/native/pause_shared/item_page", 32},
                                                         {page, 40},
                                                         {"wexor/native/pause_shared/number_glyphs", 48},
                                                         {"wexor/native/pause_shared/item_icons", 56}};
    wexor::test::TableUiTextureProvider provider;
    for (const auto& [key, width] : widths)
        provider.textures[key] = wexor::test::PatternPixels(width, 8, static_cast<std::uint8_t>(width));
    // The renderer hands its textures back to the backend when the session ends, so the backend outlives it.
    wexor::test::RecordingUiRenderBackend backend;
    WexorNativeGameLaunch launch;
    launch.uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    WindowedSession windowed(WindowedSession::Mode::Inline, launch);
    Access::UseUiRenderer(*windowed.session, song.image.Memory(), backend, &provider);
    WexorNativeGame::WexorNativeUiLifecycleBridge& bridge = Access::Bridge(*windowed.session);
    // The bridge exists only since UseUiRenderer, so the items are attached here, before the first
    // frame. It is a plain pointer, and items is declared ahead of the session so that it lives
    // longer.
    bridge.wide_items = &items;
    ASSERT_TRUE(windowed.Frame());

    // Both rings were built this frame and follow the gameplay list on the instrument page.
    ASSERT_GT(bridge.dpad_picker_hold_cursor.segment_count, 0u);
    ASSERT_GT(bridge.shortcut_hold_cursor.segment_count, 0u);
    const wexor::ui::UiTextureIdentity pageIdentity =
        *bridge.NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(5));
    // The expected segments are built from the cursors the frame left behind, in the order in
    // which the frame appends them: the picker's ring first, then the shortcut's.
    std::vector<wexor::ui::UiPrimitive> rings;
    WexorNativeGame::AppendTopScreenHoldCursorSegments(bridge.dpad_picker_hold_cursor, pageIdentity, rings);
    WexorNativeGame::AppendTopScreenHoldCursorSegments(bridge.shortcut_hold_cursor, pageIdentity, rings);
    ASSERT_FALSE(rings.empty());
    const std::vector<wexor::ui::UiPrimitive>& gameplay = Access::Plane(*windowed.session, UiSubsystem::GameplayHud);
    ASSERT_GT(gameplay.size(), rings.size()) << "the picker before the rings";
    for (std::size_t i = 0; i < rings.size(); ++i) {
        // Counts from the end of the gameplay list, since the picker's primitives come first and
        // their number is not fixed here. With 50 primitives and 12 ring segments, for example,
        // the entries 38 to 49 would be compared.
        const wexor::ui::UiPrimitive& drawn = gameplay[gameplay.size() - rings.size() + i];
        EXPECT_EQ(drawn.texture.key, page) << i;
        EXPECT_TRUE(drawn.use_quad) << i;
        EXPECT_EQ(drawn.quad[0].x, rings[i].quad[0].x) << i;
    }
    const std::vector<wexor::ui::UiPrimitive>& touch = Access::Plane(*windowed.session, UiSubsystem::TouchControls);
    ASSERT_FALSE(touch.empty());
    EXPECT_EQ(touch.front().texture.key, page);

    // What the backend drew, plane by plane: each overlay pass opens with PrepareUiOverlay.
    std::map<std::uint32_t, std::string> keyOfTexture;
    // Turns the sizes of the created textures back into keys. A texture of any other width gets no
    // entry, and its draws show up below as an empty key.
    for (const auto& created : backend.created) {
        for (const auto& [key, width] : widths)
            if (created.width == width) keyOfTexture[created.id] = key;
    }
    std::vector<std::vector<std::string>> planes;
    std::size_t draw = 0;
    // The list of calls and the list of draws are walked together: the n-th "Draw" call belongs to
    // the n-th recorded draw. Each overlay call starts a new plane, so a draw before the first one
    // is an error.
    for (const std::string& call : backend.calls) {
        if (call == "PrepareUiOverlay") planes.emplace_back();
        if (call != "Draw") continue;
        ASSERT_FALSE(planes.empty());
        ASSERT_LT(draw, backend.draws.size());
        planes.back().push_back(keyOfTexture[backend.draws[draw++].textureId]);
    }
    ASSERT_EQ(planes.size(), 2u) << "the gameplay plane, then the touch controls";
    // The renderer draws by layer: the segments lie under the hold presentation's glyph, not last.
    EXPECT_EQ(static_cast<std::size_t>(std::count(planes[0].begin(), planes[0].end(), page)), rings.size())
        << "the instrument page only under the ring segments";
    EXPECT_GT(std::count(planes[0].begin(), planes[0].end(), "wexor/native/pause_shared/item_icons"), 0)
        << "the picker's icons";
    EXPECT_GT(std::count(planes[1].begin(), planes[1].end(), page), 0) << "the instrument page";
}

TEST(NativeA32WindowFrameTest, AMissingUiTextureCostsItsPrimitiveWhileAFailingUiDrawEndsTheRun) {
    WindowedSession windowed(WindowedSession::Mode::Worker);
    WexorNativeGame::NativeA32Memory memory;
    wexor::test::RecordingUiRenderBackend backend;
    Access::UseUiRenderer(*windowed.session, memory, backend);  // no provider: every texture is missing
    ASSERT_TRUE(windowed.Frame());

    // With no provider its key cannot be resolved, so this primitive is dropped while the solid
    // one beside it, which names no texture, is still drawn. Two planes of both therefore give two
    // draws, not four.
    wexor::ui::UiPrimitive textured;
    textured.texture.key = "wexor/stale";
    textured.destination = {0, 0, 10, 10};
    wexor::ui::UiPrimitive solid;
    solid.destination = {20, 0, 10, 10};
    for (int frame = 0; frame < 2; ++frame) {
        Access::PostUiPlane(*windowed.session, {textured, solid});
        EXPECT_EQ(ThrownBy([&] { Access::Drain(*windowed.session); }), "(nothing thrown)");
        ASSERT_TRUE(windowed.Frame()) << "the run goes on";
    }
    EXPECT_EQ(backend.draws.size(), 2u) << "the solid primitive of both planes";

    // The failure leaves the stream usable: Drain() reports it once, and the next plane is posted
    // and executed as usual.
    backend.drawFailsAt = 1;
    Access::PostUiPlane(*windowed.session, {solid});
    EXPECT_EQ(ThrownBy([&] { Access::Drain(*windowed.session); }),
              "integrated Orbin UI presentation failed: draw refused");
    // The draw is still set to fail, yet the message names the overlay. That shows the overlay is
    // prepared before anything is drawn.
    backend.overlayFails = true;
    Access::PostUiPlane(*windowed.session, {solid});
    EXPECT_EQ(ThrownBy([&] { Access::Drain(*windowed.session); }),
              "integrated Orbin UI presentation failed: overlay refused");
}

// The touch HUD's guest side: the game's HUD data and the pause-shared texture table (slots 15 and 1
// hold the item icons and the action button) in one region, the bridge bound to it and placed once, as
// the hooked HUD functions would leave it.
struct TouchHudGuest {
    // Everything lies in one region of 0x10000 bytes from here, the pause-shared table at offset
    // 0xB490 included. The offsets leave room for what is written: the layout takes 33 x 48 =
    // 0x630 bytes of its 0x1000, and the UV table 33 x 32 = 0x420.
    static constexpr std::uint32_t kBase = 0x00550000;
    static constexpr std::uint32_t kItemLayout = kBase;
    static constexpr std::uint32_t kFlagA = kBase + 0x1000;
    static constexpr std::uint32_t kActionPointer = kBase + 0x1004;
    static constexpr std::uint32_t kActionModelPointer = kBase + 0x1008;
    static constexpr std::uint32_t kUvTable = kBase + 0x2000;
    static constexpr std::uint32_t kPauseSharedTextures = 0x0055B490;

    TouchHudGuest() {
        process = std::make_unique<WexorNativeGame::NativeA32Process>(WexorNativeGame::WexorNativeA32Registry(), host);
        WexorNativeGame::NativeA32MemoryRegionConfig region;
        region.name = "hud";
        region.base_address = kBase;
        region.size = 0x10000;
        region.writable = true;
        std::string error;
        EXPECT_TRUE(process->MapRegion(region, &error)) << error;
        // Each quad has four corners of three floats, which makes 12 bytes a corner and 48 a quad.
        // v % 2 picks the column and v / 2 the row, so the corners are (10,20), (22,20), (10,32)
        // and (22,32).
        for (std::uint32_t q = 0; q < 33; ++q) {  // 12 x 12 squares
            for (std::uint32_t v = 0; v < 4; ++v) {
                Float(kItemLayout + q * 48 + v * 12, 10.0f + static_cast<float>(v % 2 * 12));
                Float(kItemLayout + q * 48 + v * 12 + 4, 20.0f + static_cast<float>(v / 2 * 12));
                Float(kItemLayout + q * 48 + v * 12 + 8, 1.0f);
            }
        }
        // Eight floats for each quad, a pair for each of its four corners.
        for (std::uint32_t i = 0; i < 33 * 8; ++i) {
            Float(kUvTable + 4 * i, 0.5f);
        }
        // The action button is reached through a pointer, unlike the item layout, so the word
        // holds the address of the quads. The two quads end at offset 0x1160, before the model
        // data at 0x1200.
        Word(kActionPointer, kBase + 0x1100);
        for (std::uint32_t q = 0; q < 2; ++q) {  // two 40 x 16 button quads
            const float xs[4] = {0, 40, 0, 40};
            const float ys[4] = {0, 0, 16, 16};
            for (std::uint32_t v = 0; v < 4; ++v) {
                Float(kBase + 0x1100 + q * 48 + v * 12, xs[v]);
                Float(kBase + 0x1100 + q * 48 + v * 12 + 4, ys[v]);
            }
        }
        Word(kActionModelPointer, kBase + 0x1200);
        Word(kBase + 0x1200 + 20, kBase + 0x1300);
        Word(kBase + 0x1200 + 24, kBase + 0x1400);
        for (std::uint32_t i = 0; i < 32; ++i) {
            Float(kBase + 0x1400 + 4 * i, 1.0f);
        }
        // Texture objects whose image pointer (+0x4C) is set.
        Word(kPauseSharedTextures + 4 * 15, kBase + 0x3000);
        Word(kBase + 0x3000 + 0x4C, kBase + 0x4000);
        Word(kPauseSharedTextures + 4 * 1, kBase + 0x3100);
        Word(kBase + 0x3100 + 0x4C, kBase + 0x4100);

        // The configuration must be in place before the two Place calls below, because they find
        // the tables in guest memory through these addresses.
        SolvaneFrontend::NativeTouchHud.configuration = {0x00100000, 0x00100100,     kItemLayout, kFlagA,
                                                         kFlagA + 1, kActionPointer, kUvTable,    kActionModelPointer};
        {
            // The layout is shared and guarded by this mutex. The block ends the lock before the
            // placing calls are made.
            std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
            for (SolvaneFrontend::TouchHudAnchor& anchor : SolvaneFrontend::TouchHudLayout) {
                anchor = {0.5f, 0.5f, true};
            }
        }
        SolvaneFrontend::TouchHudActive.store(true);
        SolvaneFrontend::TouchHudLive.store(true);
        // Placing comes last, when the addresses, the anchors and the two flags are all set. The
        // check after it makes sure that a test which expects no drawing does not pass merely
        // because the placing failed.
        SolvaneFrontend::NativeTouchHud.PlaceItems(process->Memory());
        SolvaneFrontend::NativeTouchHud.PlaceAction(process->Memory());
        EXPECT_TRUE(SolvaneFrontend::NativeTouchHud.itemsValid && SolvaneFrontend::NativeTouchHud.actionValid);
    }
    // The touch HUD's state is process-wide and would otherwise reach the next test. Nothing here
    // uses the process, which by then has usually been moved into a session.
    ~TouchHudGuest() {
        SolvaneFrontend::NativeTouchHud.Reset();
        SolvaneFrontend::TouchHudActive.store(false);
        SolvaneFrontend::TouchHudLive.store(false);
        std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
        SolvaneFrontend::TouchHudLayout = {};
    }

    // Goes through the owned process, so this and Float() work only until the process is handed to
    // a session.
    void Word(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(process->Memory().Write32(address, value)); }
    void Float(std::uint32_t address, float value) {
        std::uint32_t word = 0;
        // Copies the bits of the value and does not convert it: 1.0f is written as 0x3F800000.
        std::memcpy(&word, &value, 4);
        Word(address, word);
    }

    // The process is built with a reference to this host, which stays behind when the process is
    // moved out. The fixture must therefore be declared before the session that takes the process.
    session_test::ScriptedHost host;  // no thread: the frames here run no refresh
    std::unique_ptr<WexorNativeGame::NativeA32Process> process;
};

// Accepts each request and does nothing with it, so the overlay size is the only thing a test can
// vary through it. The starting size of zero by zero offers no usable size.
class OverlaySizeTitleBackend : public Frelk::Wexor::TitleRenderBackend {
public:
    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override { return size; }
    bool PrepareOverlay(std::string*) override { return true; }
    bool ApplyPresentationSettings(const Frelk::Wexor::TitlePresentationSettingsView&, std::string*) override {
        return true;
    }
    void SetPresentationSettingsHeld(bool) override {}
    bool PublishSceneView(const Frelk::Wexor::TitleSceneViewSubmission&) override { return true; }
    bool ResetTitleState(std::string*) override { return true; }

    std::pair<std::uint32_t, std::uint32_t> size{0, 0};
};

TEST(NativeA32WindowFrameTest, TheLiveTouchHudIsDrawnFromThePauseSharedTexturesOverTheWholeOverlayOutput) {
    struct Case {
        const char* name;
        std::pair<std::uint32_t, std::uint32_t> overlaySize;
        std::uint32_t width;  // the Fill viewport
        std::uint32_t height;
    };
    // One zero is enough to discard the whole size: 1000 by 0 gives 640 x 480 and not 1000 x 480.
    const Case cases[] = {
        {"the title backend's overlay size", {1000, 600}, 1000, 600},
        {"an overlay size with a zero falls back to the output size", {1000, 0}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All of them outlive the session, which takes the guest's process and draws on the backend.
        TouchHudGuest hud;
        wexor::test::RecordingUiRenderBackend backend;
        wexor::test::TableUiTextureProvider provider;
        provider.textures["wexor/native/solvane_touch_hud"] = wexor::test::PatternPixels(8, 8, 1);
        OverlaySizeTitleBackend title;
        title.size = c.overlaySize;
        WindowedSession windowed(WindowedSession::Mode::Worker);
        Access::UseTouchHud(*windowed.session, std::move(hud.process), backend, provider, &title);

        ASSERT_TRUE(windowed.Frame());
        // The eleven item quads and the two action quads, all under the one touch HUD texture key.
        EXPECT_EQ(backend.draws.size(), 13u);
        EXPECT_GT(provider.resolves["wexor/native/solvane_touch_hud"], 0);
        EXPECT_EQ(provider.resolves.size(), 1u) << "no pause-shared key of its own reaches the provider";
        // A single viewport shows that all thirteen quads were drawn in one pass.
        ASSERT_EQ(backend.viewports.size(), 1u);
        EXPECT_EQ(backend.viewports[0].x, 0u);
        EXPECT_EQ(backend.viewports[0].y, 0u);
        EXPECT_EQ(backend.viewports[0].width, c.width);
        EXPECT_EQ(backend.viewports[0].height, c.height);

        // Not live: nothing is drawn.
        SolvaneFrontend::TouchHudLive.store(false);
        ASSERT_TRUE(windowed.Frame());
        EXPECT_EQ(backend.draws.size(), 13u);
    }
}

TEST(NativeA32WindowFrameTest, WithoutTheIconTextureNoTouchHudIsDrawnAndAFailingOverlayEndsTheRun) {
    TouchHudGuest hud;
    hud.Word(TouchHudGuest::kPauseSharedTextures + 4 * 15, 0);
    // Taken before the process is moved into the session, since hud.Word() can no longer be used
    // after that. The memory itself stays where it is, because only the pointer that owns the
    // process changes hands.
    WexorNativeGame::NativeA32Memory& memory = hud.process->Memory();
    wexor::test::RecordingUiRenderBackend backend;
    wexor::test::TableUiTextureProvider provider;
    provider.textures["wexor/native/solvane_touch_hud"] = wexor::test::PatternPixels(8, 8, 1);
    WindowedSession windowed(WindowedSession::Mode::Worker);
    Access::UseTouchHud(*windowed.session, std::move(hud.process), backend, provider, nullptr);
    ASSERT_TRUE(windowed.Frame());
    EXPECT_TRUE(backend.draws.empty()) << "slot 15 holds no texture";
    EXPECT_TRUE(backend.viewports.empty());

    // Puts back the texture object the fixture had prepared in slot 15. Without it the HUD would
    // be skipped again and the failing overlay would never be reached.
    EXPECT_TRUE(memory.Write32(TouchHudGuest::kPauseSharedTextures + 4 * 15, TouchHudGuest::kBase + 0x3000));
    backend.overlayFails = true;
    EXPECT_EQ(ThrownBy([&] { windowed.Frame(); }), "Touch item overlay failed: overlay refused");
}

TEST(NativeA32WindowFrameTest, OxbrimsStartTogglesTheSettingsOncePerPress) {
    using DuomarRecomp::Input::KeyboardKey;
    const int enter = static_cast<int>(KeyboardKey::Enter);
    // The second profile gets the same key and binding, so a toggle there would show that the
    // shortcut is not limited to Oxbrim.
    for (const WexorNativeGame::WexorUiProfile profile :
         {WexorNativeGame::WexorUiProfile::Oxbrim, WexorNativeGame::WexorUiProfile::Wexor}) {
        SCOPED_TRACE(static_cast<int>(profile));
        const bool oxbrim = profile == WexorNativeGame::WexorUiProfile::Oxbrim;
        WexorNativeGameLaunch launch;
        launch.uiProfile = profile;
        WindowedSession windowed(WindowedSession::Mode::Inline, launch);
        WexorNativeGame::NativeControlConfig config;
        config.bindings[static_cast<std::size_t>(WexorNativeGame::NativeControlAction::Start)].keyboard_primary =
            KeyboardKey::Enter;
        auto controls = std::make_shared<WexorNativeGame::NativeControlConfigRuntime>(
            windowed.home.Path() / "controls.json", config);
        Access::UseControls(*windowed.session, controls);
        (void)Frelk::Wexor::TakeUnifiedSettingsToggleRequest();

        // Pressed, held, released, pressed again: a toggle for each press only.
        struct Step {
            bool down;
            bool toggles;
        };
        // A toggle belongs to the change from up to down. The second step keeps the key down and
        // the third releases it, and neither may ask again. The press after the loop then follows
        // a released key and counts as new.
        const Step steps[] = {{true, true}, {true, false}, {false, false}, {false, false}};
        for (const Step& step : steps) {
            windowed.engine->Key(enter, step.down);
            ASSERT_TRUE(windowed.Frame());
            // Taking the request also clears it, so each frame is judged by itself and a request
            // left over from the step before cannot pass for a new one.
            EXPECT_EQ(Frelk::Wexor::TakeUnifiedSettingsToggleRequest(), oxbrim && step.toggles) << step.down;
        }
        windowed.engine->Key(enter, true);
        ASSERT_TRUE(windowed.Frame());
        EXPECT_EQ(Frelk::Wexor::TakeUnifiedSettingsToggleRequest(), oxbrim) << "the next press toggles again";
    }
}

}  // namespace
