// The window session's guest guards, exit outputs and tear-down, with guest code played by the native-block
// callback and the renderer played by the recording backend.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL.h>

#include "tests/app/window/support/ThrownBy.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "frelk/gui/RastelGui.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"

namespace WexorA32Window {

// Puts runtime parts into a session the way its setup does.
struct SessionParts {
    // Takes over the process and builds on it in order: the view reads the process's memory and
    // the queue reads the view. The one region ties 0x20000000 to the fixture's data block for
    // 0x10000 bytes, 64 KiB. Rebinding comes last, since components bound earlier would not know
    // the new objects.
    static void AdoptGuest(NativeA32WindowSession& session,
                           std::unique_ptr<WexorNativeGame::NativeA32Process> process) {
        using namespace WexorNativeGame;
        session.Members().process_ = std::move(process);
        std::vector<WexorPicaPhysicalMemoryRegion> regions = {{0x20000000, session_test::kDataBase, 0x10000}};
        session.Members().physicalMemoryView_ =
            std::make_unique<WexorPicaPhysicalMemoryView>(session.Members().process_->Memory(), regions);
        session.Members().submissionQueue_ =
            std::make_unique<WexorNativePicaSubmissionQueue>(*session.Members().physicalMemoryView_, false);
        session.Members().RebindComponents();
    }
    // Hands the process back and rebinds, so that components stop using a pointer that is now
    // null. The view and the queue stay in the session and still refer to the process's memory, so
    // the caller has to keep the result alive until the session is gone.
    static std::unique_ptr<WexorNativeGame::NativeA32Process> ReleaseGuest(NativeA32WindowSession& session) {
        std::unique_ptr<WexorNativeGame::NativeA32Process> process = std::move(session.Members().process_);
        session.Members().RebindComponents();
        return process;
    }
    static void TraceTo(NativeA32WindowSession& session, const std::filesystem::path& path) {
        // The writer gets a pointer to the session's own projection state, so it is usable only
        // while the session lives.
        session.Members().blockTraceWriter_.emplace(path, &session.Members().projectionState_);
    }
    static std::vector<std::int16_t>& Pcm(NativeA32WindowSession& session) {
        return session.Members().refresh_.State().pcmDump;
    }
    static NativeHostFrameStats& Stats(NativeA32WindowSession& session) { return session.Members().hostFrameStats_; }
    static void SemanticTraceTo(NativeA32WindowSession& session, const std::filesystem::path& path) {
        session.Members().semanticTrace_ = std::make_unique<WexorNativeGame::WexorPicaSemanticTraceWriter>(path);
        session.Members().RebindComponents();
    }
    // The gate is built inside the session and the result refers to that storage. Its address is
    // good for an event watch until the session is destroyed or the gate is emplaced again.
    static SolvaneFrontend::MobileLifecycleGate& EngageLifecycleGate(NativeA32WindowSession& session) {
        return session.Members().frame_.State().lifecycleGate.emplace();
    }
    // Leaves a bootstrap that was never advanced: it has not completed, and it has no failure to
    // report either.
    static void SelectScenario(NativeA32WindowSession& session) {
        session.Members().scenarioBootstrap_.emplace(
            WexorNativeGame::NativeScenarioRuntimeContract{},
            WexorNativeGame::NativeScenarioRecipe{.id = "fixture", .scene_path = {}});
        session.Members().RebindComponents();
    }
    // A scenario that ran out of its readiness budget while the game had no PlayState.
    static void FailScenario(NativeA32WindowSession& session, WexorNativeGame::NativeA32Process& process) {
        // Replaces any bootstrap selected before. With a budget of one guest frame, the call at
        // frame 10 starts the wait and returns true; at frame 12 two frames have passed, more than
        // the one allowed, so the call returns false and the failure message is set.
        auto& bootstrap = session.Members().scenarioBootstrap_.emplace(
            WexorNativeGame::NativeScenarioRuntimeContract{},
            WexorNativeGame::NativeScenarioRecipe{.id = "fixture", .ready_timeout_guest_frames = 1});
        session.Members().RebindComponents();
        EXPECT_TRUE(bootstrap.Advance(process, 0, 10, nullptr));
        EXPECT_FALSE(bootstrap.Advance(process, 0, 12, nullptr));
    }
};

}  // namespace WexorA32Window

namespace {

using namespace WexorA32Window;
using namespace session_test;
using WexorNativeGame::NativeA32HostResult;
using WexorNativeGame::NativeA32RunStatus;
using Access = SessionParts;
using namespace std::chrono_literals;

// The run result carries its status as a plain byte, so the enum is converted before the two are
// compared.
std::uint8_t Status(NativeA32RunStatus status) {
    return static_cast<std::uint8_t>(status);
}

// The process id keeps test processes that run at the same time apart, and the removal clears what
// an earlier run with the same id left. Each caller deletes the folder at its end.
std::filesystem::path TempDir(const char* name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("wexor_session_" + std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(NativeA32WindowSessionGuards, RerunsAYieldingGuestUntilItWaits) {
    GuestFixture guest;
    // blocks counts the blocks already run. Counts 0 to 24 continue and count 25 makes the waiting
    // call, 26 blocks in all, so with ten per run the guest takes runs of 10, 10 and 6.
    guest.code.step = [](std::uint32_t pc, std::uint64_t blocks) {
        return blocks < 25 ? NextBlock(pc) : SupervisorCall(pc, 1);
    };
    WexorNativeGameLaunch launch;
    // The ten seconds are far more than the guest needs, so the deadline plays no part in the
    // result.
    NativeA32WindowSession session(launch, 10s);
    const auto result = session.RunUntilGuestWait(*guest.process, 10);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllWaiting));
    EXPECT_EQ(guest.code.blocks, 26u) << "three runs of ten blocks at most, ending at the waiting call";
    EXPECT_NO_THROW(NativeA32WindowSession::RequireRunnableGuest(result));
}

TEST(NativeA32WindowSessionGuards, StopsWhenOnlyBackgroundThreadsAreReady) {
    GuestFixture guest;
    guest.AddThread(0x40);  // less urgent than the primary thread
    // The primary thread waits at once; the background thread never does.
    guest.code.step = [](std::uint32_t pc, std::uint64_t blocks) {
        return blocks == 0 ? SupervisorCall(pc, 1) : NextBlock(pc);
    };
    WexorNativeGameLaunch launch;
    NativeA32WindowSession session(launch, 10s);
    const auto result = session.RunUntilGuestWait(*guest.process, 100);
    // The background thread is still ready, so the status is Yielded and not AllWaiting. Waiting
    // for AllWaiting here would go on until the deadline.
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Yielded));
    // The bound is the primary thread's single block plus two runs of 100. It allows the run in
    // which the primary thread stops and one more, but no endless repetition.
    EXPECT_LE(guest.code.blocks, 201u) << "returned after the first run that left only background work";
}

TEST(NativeA32WindowSessionGuards, FaultIsReportedWithItsReason) {
    GuestFixture guest;
    guest.host.answer = [](std::uint32_t) { return NativeA32HostResult::Fault("svc 7 refused"); };
    guest.code.step = [](std::uint32_t pc, std::uint64_t) { return SupervisorCall(pc, 7); };
    WexorNativeGameLaunch launch;
    NativeA32WindowSession session(launch, 10s);
    const auto result = session.RunUntilGuestWait(*guest.process, 100);
    ASSERT_EQ(result.status, Status(NativeA32RunStatus::Fault));
    // Only the host's reason is looked for, as the process may put its own words around it. The
    // thrown message below has to repeat the whole error unchanged.
    EXPECT_NE(result.error.find("svc 7 refused"), std::string::npos) << result.error;
    EXPECT_EQ(ThrownBy([&] { NativeA32WindowSession::RequireRunnableGuest(result); }),
              "native A32 process faulted: " + result.error);
}

TEST(NativeA32WindowSessionGuards, EndlessGuestIsStoppedAtTheDeadline) {
    GuestFixture guest;
    // No step is set, so the guest runs the fixture's default code, and the test relies on that
    // code never waiting.
    WexorNativeGameLaunch launch;
    NativeA32WindowSession session(launch, 50ms);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const std::string message = ThrownBy([&] { session.RunUntilGuestWait(*guest.process, 100); });
    const std::string printed = testing::internal::GetCapturedStderr();
    // The deadline is 50 ms; the wide margin keeps a slow machine from failing the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(message, "guest did not reach a wait boundary within diagnostic deadline");
    // The guest's state is printed before the exception is thrown, so thread, pc and registers are
    // known even if the caller only shows the message.
    EXPECT_EQ(printed.rfind("GUEST_WAIT_TIMEOUT thread=0 pc=00", 0), 0u) << printed;
    EXPECT_NE(printed.find(" r2="), std::string::npos) << printed;
}

TEST(NativeA32WindowSessionTearDown, RendererLosesGuestMemoryAndObserverIsCleared) {
    wexor::test::RecordingPicaRenderBackend backend;
    GuestFixture guest;
    {
        WexorNativeGameLaunch launch;
        NativeA32WindowSession session(launch);
        Access::AdoptGuest(session, std::move(guest.process));
        session.InstallGuestWriteObservation(true);
        // Adopting moved the process out, so until it is released below the session is its only
        // owner.
        ASSERT_TRUE(guest.process == nullptr);
        session.InstallPhysicalMemoryAccess(backend);
        const auto& access = backend.MemoryAccess();
        ASSERT_TRUE(access.read && access.write && access.raw_copy && access.interrupt && access.deferred_writes);
        // The guest memory outlives the session here, so a write after it must not reach the freed queue.
        guest.process = Access::ReleaseGuest(session);
        // Puts the four bytes under observation. Without this the write at the end would notify
        // nobody, and the test would pass even with a stale observer.
        ASSERT_TRUE(guest.process->Memory().ObserveWrites(kDataBase, 4));
    }
    const auto& access = backend.MemoryAccess();
    // Joined with "or", so one callback left in the renderer is enough to fail.
    EXPECT_FALSE(access.read || access.write || access.raw_copy || access.interrupt || access.deferred_writes);
    const std::uint32_t value = 0x12345678;
    // Writes into the observed range after the session and its queue are gone; an observer still
    // installed would be called here.
    EXPECT_TRUE(guest.process->Memory().WriteBytes(kDataBase, {reinterpret_cast<const std::uint8_t*>(&value), 4}));
}

// The GUI outlives the session, so its routes into the session's render command stream must be gone
// before the stream is.
TEST(NativeA32WindowSessionTearDown, GuiRoutingIsWithdrawn) {
    Frelk::RastelGui gui;
    {
        WexorNativeGameLaunch launch;
        NativeA32WindowSession session(launch);
        session.InstallRendererRouting(gui);
        ASSERT_TRUE(gui.RendererRoutingInstalled());
    }
    EXPECT_FALSE(gui.RendererRoutingInstalled());
}

// SDL may deliver application events to the gate's watch at any time, so the watch goes before the gate.
TEST(NativeA32WindowSessionTearDown, LifecycleGateWatchIsRemovedBeforeTheGateGoes) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    int pauses = 0;
    // SDL_PushEvent calls the event watches before it returns, so the effect on pauses can be
    // checked at once. The flush then empties the queue, so nothing from this call is left for the
    // next.
    const auto background = [] {
        SDL_Event event{};
        event.type = SDL_APP_WILLENTERBACKGROUND;
        SDL_PushEvent(&event);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    };
    {
        WexorNativeGameLaunch launch;
        auto session = std::make_unique<NativeA32WindowSession>(launch);
        SolvaneFrontend::MobileLifecycleGate& gate = Access::EngageLifecycleGate(*session);
        // The callback changes a counter that outlives the session, so it can still be read after
        // the gate is gone.
        gate.pause = [&] { ++pauses; };
        SDL_AddEventWatch(&SolvaneFrontend::MobileLifecycleGate::Watch, &gate);
        background();
        ASSERT_EQ(pauses, 1);
        gate.gpuActive = true;
        session.reset();
    }
    background();  // a watch left behind would reach the freed gate
    // Still 1 means that neither the tear-down nor the second event called pause.
    EXPECT_EQ(pauses, 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(NativeA32WindowSessionTearDown, BlockTraceSurvivesAnException) {
    const std::filesystem::path dir = TempDir("trace");
    try {
        WexorNativeGameLaunch launch;
        NativeA32WindowSession session(launch);
        Access::TraceTo(session, dir / "trace.jsonl");
        // Finish is never called. Unwinding destroys the session before the handler is entered, so
        // the trace read below was written by the destructor.
        throw std::runtime_error("frame failed");
    } catch (const std::runtime_error&) {
    }
    std::ifstream trace(dir / "trace.jsonl");
    std::string header;
    std::getline(trace, header);
    EXPECT_NE(header.find("wexor_a32_block_trace_v2"), std::string::npos) << header;
    std::filesystem::remove_all(dir);
}

TEST(NativeA32WindowSessionFinish, WritesThePcmDumpAndTheTrace) {
    const std::filesystem::path dir = TempDir("finish");
    WexorNativeGameLaunch launch;
    launch.audioPcmDumpPath = dir / "dump.wav";
    {
        NativeA32WindowSession session(launch);
        // Six samples are three stereo frames, left and right in turn. They include both ends of
        // the 16-bit range, so clipping or a wrong byte order would show.
        Access::Pcm(session) = {1, -1, 32767, -32768, 0, 7};
        Access::TraceTo(session, dir / "trace.jsonl");
        session.Finish();
        // Checked while the session is alive, which proves that Finish wrote the file and not the
        // destructor.
        EXPECT_TRUE(std::filesystem::exists(dir / "trace.jsonl"));
    }
    // Python's wave module reads the file independently of the code that wrote it. It prints 2
    // channels, 2 bytes a sample, 32728 Hz, 3 frames and then the samples.
    const std::optional<std::string> report = wexor_test::RunPython(
        "import wave,sys,struct\n"
        "w=wave.open(sys.argv[1],'rb')\n"
        "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes(),"
        "struct.unpack('<6h',w.readframes(3)))\n",
        "'" + (dir / "dump.wav").string() + "'");
    EXPECT_EQ(report.value_or("(python failed)"), "2 2 32728 3 (1, -1, 32767, -32768, 0, 7)\n");
    std::filesystem::remove_all(dir);
}

TEST(NativeA32WindowSessionFinish, FailedTraceWriteIsRetriedByTheDestructor) {
    const std::filesystem::path dir = TempDir("retry");
    // A regular file in the place of the parent folder makes the trace path impossible to create,
    // whatever rights the test runs with.
    std::ofstream(dir / "blocker") << "a file where a folder should be";
    WexorNativeGameLaunch launch;
    testing::internal::CaptureStderr();
    {
        NativeA32WindowSession session(launch);
        Access::TraceTo(session, dir / "blocker" / "trace.jsonl");
        // Finish passes the write error on to its caller; the compared text is what ThrownBy gives
        // when nothing was thrown. The writer has to survive the failure, as the destructor tries
        // again at the end of this block.
        EXPECT_NE(ThrownBy([&] { session.Finish(); }), "(nothing thrown)");
    }
    // Read after the block, because the line comes from the destructor, which reports its failure
    // on standard error instead of throwing.
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("wexor_native_game: failed to preserve A32 fault trace: ", 0), 0u) << printed;
    std::filesystem::remove_all(dir);
}

TEST(NativeA32WindowSessionFinish, RawCopyLineAndStrictScenario) {
    GuestFixture guest;
    WexorNativeGameLaunch launch;
    launch.extendedDiagnostics = true;
    NativeA32WindowSession session(launch);
    Access::AdoptGuest(session, std::move(guest.process));
    testing::internal::CaptureStderr();
    session.Finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no line while raw-copy access was never used";

    // Sets the flag by hand without any access taking place, so the line appears with every
    // counter at zero. It also shows that Finish can be called again on the same session.
    Access::Stats(session).raw_copy_host_access_used = true;
    testing::internal::CaptureStderr();
    session.Finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTROWE_RAW_COPY_HOST_ACCESS active=0 ranges=0 typed_reads=0 typed_writes=0 byte_reads=0 "
              "pointer_reads=0 pointer_writes=0 byte_writes=0 host_byte_writes=0 fills=0 suppressed_byte_writes=0 "
              "first_read=0x00000000 first_size=0 first_write=0x00000000 first_write_size=0\n");

    // Changed after the session was built and still obeyed: the session reads the caller's launch,
    // not a copy. With no bootstrap selected, the reason is that none is available.
    launch.scenarioStrict = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ThrownBy([&] { session.Finish(); }),
              "structural scenario did not complete capture: structural scenario bootstrap is unavailable");
    // Ends the capture and drops its text, as only the exception matters here.
    testing::internal::GetCapturedStderr();
}

TEST(NativeA32WindowSessionFinish, ProbeOffSemanticTraceFinishedAndStrictScenarioReason) {
    const std::filesystem::path dir = TempDir("semantic");
    WexorNativeGameLaunch launch;
    NativeA32WindowSession session(launch);
    Access::SemanticTraceTo(session, dir / "semantic.jsonl");
    // Switched on by hand for this thread, so that the check after Finish proves it was switched
    // off there.
    WexorNativeGame::CpuPhaseProbe::Thread().active = true;
    session.Finish();
    EXPECT_FALSE(WexorNativeGame::CpuPhaseProbe::Thread().active);
    // The session still exists while the trace is read, so Finish itself has to complete the file.
    // Only the last line is kept, since session_end closes the trace.
    std::ifstream in(dir / "semantic.jsonl");
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        last = line;
    }
    EXPECT_NE(last.find("\"session_end\""), std::string::npos) << last;

    // A bootstrap that did not complete and gives no reason: the message stops after its first part.
    launch.scenarioStrict = true;
    Access::SelectScenario(session);
    EXPECT_EQ(ThrownBy([&] { session.Finish(); }), "structural scenario did not complete capture");
    // A failed one gives its own message as the reason.
    session_test::GuestFixture guest;
    // Replaces the unfinished bootstrap from above. The process is only lent to it and stays with
    // the fixture.
    Access::FailScenario(session, *guest.process);
    EXPECT_EQ(ThrownBy([&] { session.Finish(); }),
              "structural scenario did not complete capture: native scenario did not become ready within its frame "
              "budget");
    std::filesystem::remove_all(dir);
}

}  // namespace
