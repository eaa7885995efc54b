// Host frames of a session set up over the boot package (the real console services and the version-2
// title module): the refreshes a frame runs before its one presentation, the guest clock held still while
// the renderer's preparation holds the guest, and the scripted --save-state attempt; and the same session
// turned windowed after its set-up, through an engine window over the renderer host's fakes in both render
// stream modes: refreshes with the window frame ended once per host frame, and the savestate hot keys. The
// title module loads once per process, so each case runs in a forked child that reports key=value lines.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "game/timing/NativePresentationScheduler.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "game/savestate/SavestateLibrary.h"
#include "tests/app/window/support/FakeEngineWindow.h"
#include "tests/app/window/support/HeadlessBootSession.h"
#include "tests/support/Isolated.h"
#include "vuri/Context.h"

namespace WexorA32Window {

struct FrameBootSession {
    using Mode = WexorNativeGame::NativeRenderCommandStream::Mode;

    static void Setup(NativeA32WindowSession& session) { session.Setup(); }
    // Turns a session set up headless into a windowed one: an engine window over the renderer host's fakes
    // opened by the set-up's engine context, its rendering API, and the stream mode as a windowed set-up
    // leaves it. The window lives as long as the context, that is, the child.
    static session_test::FakeEngineWindow& OpenWindow(NativeA32WindowSession& session, WexorNativeGameLaunch& launch,
                                                      Mode mode) {
        Frelk::RastelWindow::AllKeysUp();
        static session_test::FakeEngineWindow engine(*Vuri::Context::GetRawInstance());
        launch.headless = false;
        NativeSessionMembers& members = session.Members();
        members.window_ = engine.window.get();
        members.renderingApi_ = engine.window->GetCurrentRenderingAPI();
        members.RebindComponents();
        if (mode == Mode::Worker) {
            members.links_.EngageWorkerStream();
        }
        return engine;
    }
    static void Drain(NativeA32WindowSession& session) { session.Members().renderStream_.Drain(); }
    // The savestate library's last outcome, empty before the first.
    static std::string SavestateOutcome(NativeA32WindowSession& session) {
        const auto outcome = session.Members().savestates_.State().savestateLibrary->LastOutcome();
        return outcome ? outcome->message : std::string();
    }
    static bool RunFrame(NativeA32WindowSession& session) { return session.RunFrame(); }
    // A scheduler that runs up to eight refreshes in a frame (the set-up one allows fewer).
    static void WideBatches(NativeA32WindowSession& session) {
        session.Members().frame_.State().presentationScheduler =
            std::make_unique<WexorNativeGame::NativePresentationScheduler>(
                60, WexorNativeGame::NativeSimulationCatchUpPolicy::Drop, 8);
        session.Members().RebindComponents();
    }
    static void Preparation(NativeA32WindowSession& session,
                            Frelk::RendererDuomar::PicaProgramPreparationBackend* backend) {
        session.Members().frame_.State().preparationBackend = backend;
    }
    // What a frame changed, as numbers.
    static std::map<std::string, double> Observe(NativeA32WindowSession& session) {
        NativeSessionMembers& members = session.Members();
        const WexorNativeGame::NativePresentationSchedulerState scheduler =
            members.frame_.State().presentationScheduler->CaptureState();
        return {
            {"refreshes", members.hostFrameStats_.guest_refreshes_run},
            {"frames", members.hostFrameStats_.host_frames_completed},
            {"vblanks", static_cast<double>(members.refresh_.State().refreshStats.audio.vblanks_signalled)},
            {"ticks", static_cast<double>(members.refresh_.State().refreshStats.clock.tick_target)},
            {"guest_seconds", members.hostFrameStats_.seconds.guest_seconds},
            {"presentation_seconds", members.hostFrameStats_.seconds.visual_presentation_seconds},
            {"phase", scheduler.guest_refresh_phase},
            {"scheduled",
             static_cast<double>(members.frame_.State().presentationScheduler->Stats().guest_refreshes_scheduled)},
            {"batch_limit", members.frame_.State().presentationScheduler->BatchLimit()},
            {"save_done", members.frame_.State().saveStateDone ? 1.0 : 0.0},
            {"save_failed", members.frame_.State().saveStateFailed ? 1.0 : 0.0},
            {"presented",
             static_cast<double>(members.frame_.State().presentationScheduler->Stats().presentation_frames)},
            {"save_attempts", static_cast<double>(members.savestates_.State().savestateStats.saves +
                                                  members.savestates_.State().savestateStats.failed_saves +
                                                  members.savestates_.State().savestateStats.deferred_saves)},
        };
    }
};

}  // namespace WexorA32Window

namespace {

namespace fs = std::filesystem;
using namespace WexorA32Window;
using Access = FrameBootSession;
using Observation = std::map<std::string, double>;

constexpr const char* kEntry = "app_window_frame";

class PreparingBackend : public Frelk::RendererDuomar::PicaProgramPreparationBackend {
public:
    void PrepareNativePicaPrograms(std::span<const Frelk::RendererDuomar::PicaVertexArtifact>) override {}
    bool UsesAlwaysAvailablePrograms() const override { return false; }
    void RegisterTitlePassPrograms(std::span<const Frelk::Renderer::PassShaderArtifact>) override {}
    Frelk::RendererDuomar::PicaPreparationStatus PreparationStatus() const override { return status; }
    Frelk::RendererDuomar::PicaPreparationStatus status{4, 1, false, true};
};

// What the child saw: one observation per frame (prefixed "<frame>."), the exception, standard error.
struct Outcome {
    std::map<std::string, double> values;
    std::map<int, std::string> notes;  // what the frame's `note` said after it
    std::string thrown;
    std::string err;

    double At(int frame, const std::string& key) const {
        const auto found = values.find(std::to_string(frame) + "." + key);
        return found == values.end() ? -1.0 : found->second;
    }
};

class NativeA32WindowFrameBootTest : public testing::Test {
protected:
    // Sets the session up in a child and plays `frames`; `before(frame, session, launch)` runs before
    // each frame (counted from 1), and the observation after it.
    // `note(session)`, when given, is written after each frame as that frame's note.
    Outcome Play(int frames,
                 const std::function<void(int, NativeA32WindowSession&, WexorNativeGameLaunch&)>& before = {},
                 const std::function<std::string(NativeA32WindowSession&)>& note = {}) {
        const int status = boot_.RunInChild([&] {
            NativeA32WindowSession session(launch_);
            std::ofstream file(dir_ / "report.txt");
            std::ofstream notes(dir_ / "notes.txt");
            try {
                Access::Setup(session);
                for (const auto& [key, value] : Access::Observe(session)) {
                    file << 0 << '.' << key << '=' << value << '\n';
                }
                for (int frame = 1; frame <= frames; ++frame) {
                    if (before) {
                        before(frame, session, launch_);
                    }
                    Access::RunFrame(session);
                    if (note) {
                        notes << frame << '=' << note(session) << '\n';
                        notes.flush();
                    }
                    for (const auto& [key, value] : Access::Observe(session)) {
                        file << frame << '.' << key << '=' << value << '\n';
                    }
                    file.flush();
                }
            } catch (const std::exception& error) {
                std::ofstream(dir_ / "thrown.txt") << error.what();
            }
        });
        Outcome outcome;
        outcome.thrown = boot_.Read("thrown.txt");
        outcome.err = boot_.Read("stderr.txt");
        std::istringstream noteLines(boot_.Read("notes.txt"));
        for (std::string line; std::getline(noteLines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                outcome.notes[std::stoi(line.substr(0, equals))] = line.substr(equals + 1);
            }
        }
        std::istringstream lines(boot_.Read("report.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                outcome.values[line.substr(0, equals)] = std::stod(line.substr(equals + 1));
            }
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << outcome.err;
        return outcome;
    }

    HeadlessBootSession boot_{"wexor_frame_"};
    const fs::path& dir_ = boot_.Dir();
    WexorNativeGameLaunch& launch_ = boot_.Launch();
};

TEST_F(NativeA32WindowFrameBootTest, AFrameRunsItsRefreshesThenPresentsOnceAndAFrameWithNonePresentsToo) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // The scheduler's first step always runs one refresh; 50 ms then owe three, 1 ms none.
    const double deltas[] = {0.05, 0.05, 0.001, 0.001};
    const Outcome run = Play(4, [&](int frame, NativeA32WindowSession& session, WexorNativeGameLaunch& launch) {
        if (frame == 1) {
            Access::WideBatches(session);
        }
        launch.fixedDeltaSeconds = deltas[frame - 1];
    });
    ASSERT_EQ(run.thrown, "") << run.err;
    const double expectedRefreshes[] = {0, 1, 4, 4, 4};
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(run.At(frame, "frames"), frame);
        const double ran = expectedRefreshes[frame] - expectedRefreshes[frame - 1];
        EXPECT_EQ(run.At(frame, "refreshes") - run.At(frame - 1, "refreshes"), ran);
        EXPECT_EQ(run.At(frame, "scheduled") - run.At(frame - 1, "scheduled"), ran) << "as many as were granted";
        // Each refresh signals one VBlank; the presentation ran in every frame, with or without refreshes.
        EXPECT_EQ(run.At(frame, "vblanks") - run.At(frame - 1, "vblanks"), ran);
        EXPECT_GT(run.At(frame, "presentation_seconds"), run.At(frame - 1, "presentation_seconds"));
        EXPECT_EQ(run.At(frame, "guest_seconds") > run.At(frame - 1, "guest_seconds"), ran > 0);
        EXPECT_EQ(run.At(frame, "ticks") > run.At(frame - 1, "ticks"), ran > 0) << "only refreshes move guest time";
    }
}

TEST_F(NativeA32WindowFrameBootTest, WithoutAFixedStepEveryHeadlessFrameIsOneRefreshLong) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // However fast the frames run, none is measured: each is worth exactly one refresh.
    const Outcome run = Play(6);
    ASSERT_EQ(run.thrown, "") << run.err;
    for (int frame = 1; frame <= 6; ++frame) {
        EXPECT_EQ(run.At(frame, "refreshes") - run.At(frame - 1, "refreshes"), 1.0) << frame;
    }
}

TEST_F(NativeA32WindowFrameBootTest, APreparationHoldLeavesGuestTicksAndSchedulerPhaseUnchanged) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    launch_.fixedDeltaSeconds = 0.05;
    PreparingBackend backend;
    const Outcome run = Play(4, [&](int frame, NativeA32WindowSession& session, WexorNativeGameLaunch&) {
        if (frame == 1) {
            Access::Preparation(session, &backend);  // programs still preparing: frames 1-3 are held
        }
        if (frame == 4) {
            backend.status = {4, 4, true, true};
        }
    });
    ASSERT_EQ(run.thrown, "") << run.err;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        for (const char* key : {"refreshes", "vblanks", "ticks", "phase", "frames", "guest_seconds"}) {
            EXPECT_EQ(run.At(frame, key), run.At(0, key)) << key;
        }
    }
    EXPECT_EQ(run.At(4, "frames"), 1);
    // The scheduler starts afresh: its first step runs one refresh, the held time is not caught up.
    EXPECT_EQ(run.At(4, "refreshes"), run.At(0, "refreshes") + 1);
    EXPECT_GT(run.At(4, "ticks"), run.At(0, "ticks"));
}

TEST_F(NativeA32WindowFrameBootTest, TheScriptedSaveIsAttemptedOnceAfterItsFrame) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    launch_.saveStatePath = dir_ / "scripted.state";
    launch_.hasSaveStateFrame = true;
    for (const std::uint32_t saveFrame : {0u, 2u}) {
        SCOPED_TRACE(saveFrame);
        launch_.saveStateFrame = saveFrame;
        const Outcome run = Play(4);
        ASSERT_EQ(run.thrown, "") << run.err;
        // The attempt ends in success or failure, and neither is repeated.
        for (int frame = 1; frame <= 4; ++frame) {
            const bool attempted = static_cast<std::uint32_t>(frame) > saveFrame;
            EXPECT_EQ(run.At(frame, "save_done") + run.At(frame, "save_failed"), attempted ? 1.0 : 0.0) << frame;
        }
        std::size_t attempts = 0;
        for (std::size_t at = run.err.find("savestate save failed"); at != std::string::npos;
             at = run.err.find("savestate save failed", at + 1)) {
            ++attempts;
        }
        EXPECT_LE(attempts, 1u) << run.err;
        EXPECT_EQ(attempts == 1, run.At(4, "save_failed") == 1.0) << run.err;
    }
}

constexpr Access::Mode kStreamModes[] = {Access::Mode::Inline, Access::Mode::Worker};

const char* ModeName(Access::Mode mode) {
    return mode == Access::Mode::Inline ? "inline" : "worker";
}

TEST_F(NativeA32WindowFrameBootTest, AWindowedFrameRunsItsRefreshesThenPresentsOnceAndEndsItsWindowFrame) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    for (const Access::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        launch_.headless = true;
        const double deltas[] = {0.05, 0.05, 0.001, 0.05};
        session_test::FakeEngineWindow* engine = nullptr;  // opened in the child
        const Outcome run = Play(
            4,
            [&](int frame, NativeA32WindowSession& session, WexorNativeGameLaunch& launch) {
                if (frame == 1) {
                    Access::WideBatches(session);
                    engine = &Access::OpenWindow(session, launch, mode);
                }
                launch.fixedDeltaSeconds = deltas[frame - 1];
            },
            [&](NativeA32WindowSession& session) {
                // The render side caught up, then the window frames ended so far.
                Access::Drain(session);
                const auto& calls = engine->backend->calls;
                return std::to_string(std::count(calls.begin(), calls.end(), std::string("SwapBuffersBegin()")));
            });
        ASSERT_EQ(run.thrown, "") << run.err;
        // The scheduler's first step runs one refresh; 50 ms then owe three, 1 ms none.
        const double expectedRefreshes[] = {0, 1, 4, 4, 7};
        for (int frame = 1; frame <= 4; ++frame) {
            SCOPED_TRACE(frame);
            const double ran = expectedRefreshes[frame] - expectedRefreshes[frame - 1];
            EXPECT_EQ(run.At(frame, "frames"), frame);
            EXPECT_EQ(run.At(frame, "refreshes") - run.At(frame - 1, "refreshes"), ran);
            EXPECT_EQ(run.At(frame, "vblanks") - run.At(frame - 1, "vblanks"), ran);
            EXPECT_EQ(run.At(frame, "presented") - run.At(frame - 1, "presented"), 1.0) << "one presentation";
            EXPECT_EQ(run.notes.at(frame), std::to_string(frame)) << "one window frame end per host frame";
            EXPECT_EQ(run.At(frame, "ticks") > run.At(frame - 1, "ticks"), ran > 0);
        }
    }
}

TEST_F(NativeA32WindowFrameBootTest, TheSavestateKeysPostALoadOverASaveAndActOnlyWhenTheyGoDown) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    constexpr int kF5 = 63;
    constexpr int kF8 = 66;
    constexpr int kLeftShift = 42;
    // Keys pushed before a frame reach the window with that frame's events; the frame sees each key's
    // state once, so a key goes down in one frame and up in a later one.
    struct KeyStep {
        int frame;
        int key;
        bool down;
    };
    const KeyStep steps[] = {
        {2, kF5, true},  {4, kF5, false}, {5, kF5, true}, {5, kF8, true},
        {6, kF5, false}, {6, kF8, false}, {7, kF8, true}, {7, kLeftShift, true},
    };
    for (const Access::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        launch_.headless = true;
        session_test::FakeEngineWindow* engine = nullptr;  // opened in the child
        const Outcome run = Play(
            7,
            [&](int frame, NativeA32WindowSession& session, WexorNativeGameLaunch& launch) {
                if (frame == 1) {
                    engine = &Access::OpenWindow(session, launch, mode);
                }
                for (const KeyStep& step : steps) {
                    if (step.frame == frame) {
                        engine->Key(step.key, step.down);
                    }
                }
            },
            [](NativeA32WindowSession& session) { return Access::SavestateOutcome(session); });
        ASSERT_EQ(run.thrown, "") << run.err;
        auto startsWithAny = [](const std::string& text, std::initializer_list<const char*> prefixes) {
            return std::any_of(prefixes.begin(), prefixes.end(),
                               [&](const char* prefix) { return text.rfind(prefix, 0) == 0; });
        };
        const std::initializer_list<const char*> loadOutcomes = {
            "State loaded: ", "State and settings loaded: ", "Load failed: ", "Save state not found: ",
            "No save state to load yet"};
        EXPECT_EQ(run.notes.at(1), "") << "no key, no request";
        EXPECT_TRUE(startsWithAny(run.notes.at(2), {"State saved: ", "Save state failed: "})) << run.notes.at(2);
        EXPECT_EQ(run.At(2, "save_attempts"), run.At(1, "save_attempts") + 1);
        // F5 held or released is no new press.
        for (int frame : {3, 4}) {
            EXPECT_EQ(run.At(frame, "save_attempts"), run.At(2, "save_attempts")) << frame;
            EXPECT_EQ(run.notes.at(frame), run.notes.at(2)) << frame;
        }
        // F5 and F8 going down together: the load only.
        EXPECT_TRUE(startsWithAny(run.notes.at(5), loadOutcomes)) << run.notes.at(5);
        EXPECT_EQ(run.At(5, "save_attempts"), run.At(4, "save_attempts")) << "no save was posted";
        EXPECT_EQ(run.notes.at(6), run.notes.at(5));
        // With Shift held the load asks for the settings too.
        EXPECT_TRUE(startsWithAny(run.notes.at(7), loadOutcomes)) << run.notes.at(7);
        if (run.notes.at(7).rfind("State", 0) == 0) {
            EXPECT_EQ(run.notes.at(7).rfind("State and settings loaded: ", 0), 0u) << run.notes.at(7);
        }
        EXPECT_EQ(run.At(7, "save_attempts"), run.At(6, "save_attempts"));
    }
}

TEST_F(NativeA32WindowFrameBootTest, WithoutAnActiveRendererFrameTheGuestDoesNotAdvance) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    for (const Access::Mode mode : kStreamModes) {
        SCOPED_TRACE(ModeName(mode));
        launch_.headless = true;
        launch_.fixedDeltaSeconds = 0.05;  // three refreshes owed by every running frame
        // The renderer has no frame from frame 3 to 5. A posted configuration learns it only on the render
        // side, so in the worker mode frame 3 still runs; every frame after that is held until the frame
        // comes back.
        const bool worker = mode == Access::Mode::Worker;
        session_test::FakeEngineWindow* engine = nullptr;  // opened in the child
        const Outcome run = Play(6, [&](int frame, NativeA32WindowSession& session, WexorNativeGameLaunch& launch) {
            if (frame == 1) {
                Access::WideBatches(session);
                engine = &Access::OpenWindow(session, launch, mode);
            } else if (worker) {
                // The worker runs the previous frame's posted configuration before this frame asks, so the
                // lag is the one frame the worker mode has by design and not however far a loaded machine
                // lets the worker fall behind.
                Access::Drain(session);
            }
            engine->api->activeFrames = frame < 3 || frame > 5;
        });
        ASSERT_EQ(run.thrown, "") << run.err;
        const int lastRunning = worker ? 3 : 2;
        for (int frame = lastRunning + 1; frame <= 5; ++frame) {
            SCOPED_TRACE(frame);
            for (const char* key : {"refreshes", "vblanks", "ticks", "phase", "frames", "guest_seconds"}) {
                EXPECT_EQ(run.At(frame, key), run.At(lastRunning, key)) << key;
            }
        }
        // The frame after the hold runs what one frame owes, not the held time as well.
        EXPECT_EQ(run.At(6, "frames"), run.At(5, "frames") + 1);
        EXPECT_EQ(run.At(6, "refreshes") - run.At(5, "refreshes"), 3.0);
        EXPECT_GT(run.At(6, "ticks"), run.At(5, "ticks"));
    }
}

}  // namespace
