// The end-to-end boot: the boot program runs through the run loop and the real console services with
// the title module its CTest entry names (version 1 or version 2, see tests/services/boot.cmake).

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/guest/process/support/FixtureModule.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "runtime/services/dsp/DspServiceState.h"
#include "runtime/services/kernel/NativeA32DmrTime.h"
#include "tests/services/boot/support/BootSession.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using boot_test::BootSession;

constexpr char kPrefix[] = "boot.module";
constexpr std::uint32_t kRefreshLimit = 32;

// The program's `results` block (the start of its data segment) and the offsets it writes there.
constexpr std::uint32_t kResults = 0x00102000;
constexpr std::uint32_t kResultsSize = 0x200;
enum Result : std::uint32_t {
    Done = 0x00,
    Srv = 0x04,
    RegisterClient = 0x08,
    FsSession = 0x0C,
    FsInitialize = 0x24,
    OpenArchive = 0x28,
    CreateFile = 0x34,
    OpenFile = 0x38,
    Write = 0x40,
    Written = 0x44,
    Close = 0x48,
    Commit = 0x4C,
    OpenRomFs = 0x50,
    RomFsRead = 0x58,
    RomFsReadSize = 0x5C,
    RomFsBytes = 0x60,
    Event = 0x80,
    Thread = 0x84,
    WaitAll = 0x88,
    WaitThread = 0x8C,
    ThreadArgument = 0x90,
    ThreadSleep = 0x94,
    ThreadSignal = 0x98,
    GspRegister = 0xA0,
    GspMap = 0xAC,
    GspWait = 0xB0,
    GspQueueHeader = 0xB4,
    HidHandles = 0xB8,
    HidMap = 0xC0,
    HidIndex = 0xC4,
    HidButtons = 0xC8,
    AptInitialize = 0xCC,
    AptEnable = 0xD0,
    CfgResult = 0xD4,
    CfgLanguage = 0xD8,
    DspRegister = 0xE0,
    DspWrite = 0xE4,
    DspWait = 0xE8,
    DspRead = 0xEC,
    DspReadSize = 0xF0,
    DspFrameWait = 0xF4,
    PipeBytes = 0x100,
    VBlanks = 0x120,
    VBlankWait = 0x124,
    StartButtons = 0x128,
};
constexpr std::uint32_t kDoneMark = 0x600DB007;
constexpr std::uint32_t kPadStart = 0x8;
// A refresh brings the VBlanks of both screens, each signalling the interrupt event.
constexpr std::uint32_t kVBlanksPerRefresh = 2;
constexpr std::uint32_t kGspFirstInitialization = 0x2A07;
constexpr std::uint8_t kLanguage = 5;
const std::string kSaveBytes("boot save data\n\0", 16);

// A, Select, Start and X: Start held lets the boot pass its start screen at the first VBlank there.
DuomarRecomp::Input::HidState Pad(std::uint32_t buttons = 0x0000040D) {
    DuomarRecomp::Input::HidState pad;
    pad.buttons = buttons;
    return pad;
}

class TemporaryFolder {
public:
    TemporaryFolder()
        : path_(std::filesystem::temp_directory_path() / ("wexor_boot_" + std::to_string(std::random_device{}()))) {
        Reset();
    }
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Empty again, at the same path (the services documents name their save files by path).
    void Reset() {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> Bytes(NativeA32Memory& memory, std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(memory.ReadBytes(address, bytes));
    return bytes;
}

std::uint32_t Word(const std::vector<std::uint8_t>& results, std::uint32_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, results.data() + offset, 4);
    return value;
}

std::string SaveFile(const std::filesystem::path& folder) {
    const std::vector<std::uint8_t> bytes = services_harness::ReadFileBytes(folder / "boot.sav");
    return {bytes.begin(), bytes.end()};
}

// What the finished boot leaves behind, for comparing two runs.
struct Outcome {
    std::uint64_t process_fingerprint = 0;
    std::uint64_t memory_fingerprint = 0;
    nlohmann::json services;
    std::vector<std::uint8_t> results;
    std::string save_file;
};

Outcome OutcomeOf(BootSession& session, const std::filesystem::path& save_folder) {
    return {session.Process().StateFingerprint(), session.Process().Memory().StateFingerprint(),
            session.Services().CaptureState(), Bytes(session.Process().Memory(), kResults, kResultsSize),
            SaveFile(save_folder)};
}

TEST(HeadlessBoot, ReachesItsEndWithTheServicesAnswers) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    TemporaryFolder save;
    BootSession session(save.Path(), Pad(), kLanguage);
    const std::uint32_t refreshes = session.RunToEnd(kRefreshLimit);
    ASSERT_TRUE(session.Exited()) << session.Error() << " after " << refreshes << " refreshes";
    EXPECT_TRUE(session.Process().AllThreadsTerminated());
    // It waited for the sleeping thread and for VBlank, so it took at least one refresh.
    EXPECT_GE(session.Refreshes(), 1u);
    EXPECT_GE(session.VBlanksDelivered(), 1u);

    const std::vector<std::uint8_t> results = Bytes(session.Process().Memory(), kResults, kResultsSize);
    EXPECT_EQ(Word(results, Done), kDoneMark);

    // Every request was served with success, except GSP's first registration, which says so.
    struct Answer {
        const char* what;
        std::uint32_t offset;
        std::uint32_t expected;
    };
    const Answer answers[] = {
        {"srv: RegisterClient", RegisterClient, 0},
        {"fs Initialize", FsInitialize, 0},
        {"fs OpenArchive", OpenArchive, 0},
        {"fs CreateFile", CreateFile, 0},
        {"fs OpenFile", OpenFile, 0},
        {"file Write", Write, 0},
        {"file Write size", Written, 16},
        {"file Close", Close, 0},
        {"fs ControlArchive commit", Commit, 0},
        {"fs OpenFileDirectly RomFS", OpenRomFs, 0},
        {"RomFS Read", RomFsRead, 0},
        {"RomFS Read size", RomFsReadSize, 32},
        {"WaitSynchronizationN all (event, thread)", WaitAll, 0},
        {"WaitSynchronizationN on the ended thread", WaitThread, 0},
        {"second thread's argument is the event", ThreadArgument, Word(results, Event)},
        {"second thread's SignalEvent", ThreadSignal, 0},
        {"gsp RegisterInterruptRelayQueue", GspRegister, kGspFirstInitialization},
        {"gsp shared memory map", GspMap, 0},
        {"VBlank wait", GspWait, 0},
        {"hid GetIPCHandles", HidHandles, 0},
        {"hid shared memory map", HidMap, 0},
        {"pad buttons", HidButtons, Pad().buttons},
        {"APT Initialize", AptInitialize, 0},
        {"APT Enable", AptEnable, 0},
        {"cfg GetConfig", CfgResult, 0},
        {"cfg language block", CfgLanguage, kLanguage},
        {"dsp RegisterInterruptEvents", DspRegister, 0},
        {"dsp WriteProcessPipe", DspWrite, 0},
        {"dsp wait", DspWait, 0},
        {"dsp ReadPipeIfPossible", DspRead, 0},
        {"dsp start-up reply size", DspReadSize, 32},
        {"dsp audio frame wait", DspFrameWait, 0},
        {"start screen VBlank wait", VBlankWait, 0},
        {"start screen pad buttons", StartButtons, Pad().buttons},
    };
    for (const Answer& answer : answers) {
        EXPECT_EQ(Word(results, answer.offset), answer.expected) << answer.what;
    }

    // The session handles are live sessions of the services the program asked for.
    const char* const sessions[] = {"fs:USER", "gsp::Gpu", "hid:USER", "APT:U", "cfg:u", "dsp::DSP"};
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint32_t handle = Word(results, FsSession + 4 * i);
        EXPECT_EQ(session.Services().LookupHandleType(handle).value_or("<none>"),
                  std::string("client_session:") + sessions[i]);
    }
    EXPECT_EQ(session.Services().LookupHandleType(Word(results, Thread)).value_or("<none>"), "thread");
    // VBlank queued the interrupts of both screens; the program read the queue after its wait.
    EXPECT_EQ((Word(results, GspQueueHeader) >> 8) & 0xFF, 2u);
    EXPECT_LT(Word(results, HidIndex), 8u);
    // The sleeper woke no earlier than its 2 ms, in emulated time.
    EXPECT_GE(Word(results, ThreadSleep), SleepNanosecondsToTicks(2'000'000));
    EXPECT_LE(Word(results, ThreadSleep), session.Services().SystemTicks());

    // The RomFS bytes are the package image's own: the first file's data starts the level-3 file data area,
    // whose offset the level-3 header holds at byte 36.
    const std::vector<std::uint8_t> image = services_harness::ReadFileBytes(boot_test::BootPackageDir() / "romfs.bin");
    const std::size_t level3 = session.Services().Config().romfs_service_offset;
    ASSERT_GE(image.size(), level3 + 40);
    std::uint32_t file_data = 0;
    std::memcpy(&file_data, image.data() + level3 + 36, sizeof(file_data));
    const std::size_t file_start = level3 + file_data;
    ASSERT_GE(image.size(), file_start + 32);
    EXPECT_EQ(std::vector<std::uint8_t>(results.begin() + RomFsBytes, results.begin() + RomFsBytes + 32),
              std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(file_start),
                                        image.begin() + static_cast<std::ptrdiff_t>(file_start + 32)));
    const std::array<std::uint8_t, 32> startup = DspAudioPipeStartupReply();
    EXPECT_EQ(std::vector<std::uint8_t>(results.begin() + PipeBytes, results.begin() + PipeBytes + 32),
              std::vector<std::uint8_t>(startup.begin(), startup.end()));

    EXPECT_EQ(SaveFile(save.Path()), kSaveBytes);
}

// At its start screen the boot counts VBlanks for as long as the pad does not hold Start (other buttons,
// the neighbouring Select bit among them, do not end it), and well past the 32 VBlanks an interrupt queue
// holds when nobody empties it; holding Start ends it.
TEST(HeadlessBoot, WaitsAtItsStartScreenCountingVBlanksUntilStartIsHeld) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    TemporaryFolder save;
    BootSession session(save.Path(), Pad(0), kLanguage);
    // Into the start screen: a VBlank has been counted there.
    std::uint32_t counted = 0;
    for (std::uint32_t played = 0; counted == 0; ++played) {
        ASSERT_LT(played, kRefreshLimit);
        ASSERT_TRUE(session.Refresh()) << session.Error();
        counted = Word(Bytes(session.Process().Memory(), kResults, kResultsSize), VBlanks);
    }
    ASSERT_TRUE(session.RunGuest()) << session.Error();
    counted = Word(Bytes(session.Process().Memory(), kResults, kResultsSize), VBlanks);

    const std::uint32_t withoutStart[] = {0x0, 0x4, 0x10, 0x401, 0xFF7};
    for (const std::uint32_t buttons : withoutStart) {
        SCOPED_TRACE("buttons " + std::to_string(buttons));
        session.SetPad(Pad(buttons));
        for (int refresh = 0; refresh < 20; ++refresh) {
            session.PassRefresh();
            ASSERT_TRUE(session.RunGuest()) << session.Error();
        }
        const std::vector<std::uint8_t> results = Bytes(session.Process().Memory(), kResults, kResultsSize);
        EXPECT_EQ(Word(results, VBlanks), counted + 20 * kVBlanksPerRefresh);
        EXPECT_EQ(Word(results, StartButtons), buttons);
        EXPECT_EQ(Word(results, Done), 0u);
        counted = Word(results, VBlanks);
    }

    // Start is seen at the first of the refresh's VBlanks.
    session.SetPad(Pad(kPadStart));
    session.PassRefresh();
    EXPECT_FALSE(session.RunGuest());
    EXPECT_TRUE(session.Exited()) << session.Error();
    const std::vector<std::uint8_t> results = Bytes(session.Process().Memory(), kResults, kResultsSize);
    EXPECT_EQ(Word(results, VBlanks), counted + 1);
    EXPECT_EQ(Word(results, StartButtons), kPadStart);
    EXPECT_EQ(Word(results, Done), kDoneMark);
    EXPECT_EQ(SaveFile(save.Path()), kSaveBytes);
}

// Capture at every point the window session can stop in turn: before each run of guest code (time
// has just passed) and after it (threads wait, a sleeper may be queued). Restore into fresh objects and
// finish: each ends exactly as the run that was never interrupted.
TEST(HeadlessBoot, CaptureAndRestoreMidBootEndsAsAnUninterruptedRun) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    TemporaryFolder save;
    Outcome reference;
    std::uint32_t total = 0;
    {
        BootSession session(save.Path(), Pad(), kLanguage);
        total = session.RunToEnd(kRefreshLimit);
        ASSERT_TRUE(session.Exited()) << session.Error();
        reference = OutcomeOf(session, save.Path());
    }
    ASSERT_EQ(Word(reference.results, Done), kDoneMark);
    // Threads sleeping, waiting on events and on VBlank and audio frames: the boot spans several refreshes.
    ASSERT_GE(total, 3u);

    bool captured_a_sleeper = false;
    for (std::uint32_t half_steps = 0; half_steps <= 2 * total; ++half_steps) {
        SCOPED_TRACE("captured after " + std::to_string(half_steps) + " half refreshes");
        save.Reset();
        std::vector<std::uint8_t> captured;
        bool sleeper_queued = false;
        {
            // Gone before the restore, so the restored objects can share nothing with it.
            BootSession session(save.Path(), Pad(), kLanguage);
            for (std::uint32_t step = 0; step < half_steps; ++step) {
                if (step % 2 == 0) {
                    ASSERT_TRUE(session.RunGuest()) << session.Error();
                } else {
                    session.PassRefresh();
                }
            }
            sleeper_queued = session.Services().PendingSleepCount() != 0;
            captured_a_sleeper = captured_a_sleeper || sleeper_queued;
            captured = session.Capture();
        }

        BootSession restored(save.Path(), Pad(), kLanguage);
        std::string error;
        ASSERT_TRUE(restored.Restore(captured, &error)) << error;
        EXPECT_EQ(restored.Services().PendingSleepCount() != 0, sleeper_queued);
        if (half_steps % 2 == 1) {
            restored.PassRefresh();
        }
        restored.RunToEnd(kRefreshLimit);
        ASSERT_TRUE(restored.Exited()) << restored.Error();
        const Outcome outcome = OutcomeOf(restored, save.Path());
        EXPECT_EQ(outcome.process_fingerprint, reference.process_fingerprint);
        EXPECT_EQ(outcome.memory_fingerprint, reference.memory_fingerprint);
        EXPECT_EQ(outcome.results, reference.results);
        EXPECT_EQ(outcome.save_file, reference.save_file);
        EXPECT_EQ(outcome.services, reference.services)
            << "differences: " << nlohmann::json::diff(reference.services, outcome.services).dump().substr(0, 600);
    }
    EXPECT_TRUE(captured_a_sleeper) << "no capture point held the second thread's sleep";
}

// A savestate's document is decoded within the engine's bounds (512 levels, 2^24 values). The process
// and services of the booted package, captured at every refresh, stay far inside them (about 800 values
// today): below a sixteenth of the value bound and 32 levels deep, and within half the memory a state
// file's document may take.
TEST(HeadlessBoot, ItsStatesStayFarInsideTheDocumentBounds) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    TemporaryFolder save;
    BootSession session(save.Path(), Pad(), kLanguage);
    std::uint32_t captures = 0;
    do {
        const std::vector<std::uint8_t> captured = session.Capture();
        // Guest memory makes up nearly all of the memory a state takes.
        EXPECT_NO_THROW(WexorNativeGame::DecodeStateMessagePack(
            captured, {32, (std::size_t{1} << 24) / 16, 2 * captured.size() + (std::size_t{1} << 20)}));
        ++captures;
    } while (captures < kRefreshLimit && session.Refresh());
    EXPECT_GE(captures, 3u);
}

}  // namespace
