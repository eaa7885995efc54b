// The guest refresh of the window session over the boot package: the boot program runs through its
// title module on the real console services, the guest clock, HID, DSP audio and VBlank of each refresh,
// and the PICA drain of command lists the tests write through the real front end into the real queue.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrTime.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/app/window/refresh/support/RefreshRig.h"
#include "tests/app/window/support/ThrownBy.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/services/dsp/support/DspRegionImage.h"
#include "vuri/audio/AudioPlayer.h"
#include "vuri/audio/SDLAudioPlayer.h"

namespace {

using namespace WexorA32Window;
using refresh_test::RefreshRig;

// Builds what the refresh reaches the way the session's setup does, over the boot package.
struct Access {
    using Session = RefreshRig;
    static constexpr std::uint32_t kVramPhysical = 0x18000000;
    static constexpr std::uint32_t kVramGuest = 0x1F000000;  // the boot package's "vram" region
    static constexpr std::uint32_t kVramSize = 0x10000;

    static void AdoptBootPackage(Session& session, const std::filesystem::path& saveFolder) {
        using namespace WexorNativeGame;
        static const wexor::recomp::a32::Registry registry{};
        std::string error;
        const auto manifest =
            LoadNativeA32ProcessImageManifest(std::filesystem::path(WEXOR_BOOT_PACKAGE_DIR) / "manifest.json", &error);
        if (!manifest) {
            throw std::runtime_error("boot manifest does not load: " + error);
        }
        NativeA32DmrHostConfig config;
        config.resource_limit_values = manifest->resource_limit_values;
        config.resource_limit_initial_values = manifest->resource_limit_initial_values;
        config.linear_heap_base = manifest->linear_heap.base_address;
        config.linear_heap_size = manifest->linear_heap.size;
        config.heap_base = manifest->heap.base_address;
        config.heap_size = manifest->heap.size;
        config.romfs_image_path = manifest->romfs_image_path;
        config.romfs_service_offset = manifest->romfs_service_offset;
        config.romfs_service_size = manifest->romfs_service_size;
        config.save_data_directory = saveFolder;
        session.hostServices = std::make_unique<NativeA32DmrHostServices>(config);
        session.process = std::make_unique<NativeA32Process>(registry, *session.hostServices);
        if (!MountNativeA32ProcessImage(*session.process, *manifest, std::filesystem::path(), &error)) {
            throw std::runtime_error("boot package does not mount: " + error);
        }
        std::vector<NativeA32DspPhysicalRegion> dspRegions = BuildNativeA32DspPhysicalRegions(*manifest);
        // The GPU sees the package's VRAM region; the drain's command lists place everything there.
        std::vector<WexorPicaPhysicalMemoryRegion> regions = {{kVramPhysical, kVramGuest, kVramSize}};
        session.physicalMemoryView =
            std::make_unique<WexorPicaPhysicalMemoryView>(session.process->Memory(), std::move(regions));
        session.submissionQueue = std::make_unique<WexorNativePicaSubmissionQueue>(*session.physicalMemoryView, true);
        session.dspHle = std::make_unique<NativeA32DspHle>(std::move(dspRegions));
        session.uiBridge = std::make_unique<WexorNativeUiLifecycleBridge>(session.process->Memory());
        session.ObserveGuestWrites();
        session.Bind();
    }

    // The boot run of the setup: the guest until it first waits.
    static void Boot(Session& session) { session.refresh.RunGuestTimed(false); }

    // One refresh as the host frame plays it; false when the services or the input end the run.
    static bool Refresh(Session& session, const WexorNativeGame::NativeA32InputFrame& polledInput = {}) {
        WexorNativeGame::NativeA32InputFrame polled = polledInput;
        WexorNativeGame::NativeA32InputFrame guest;
        bool touch = false;
        std::uint32_t word = 0;
        bool gameplay = false;
        const std::uint32_t index = 0;
        if (!session.refresh.SampleGuestRefreshInput(index, touch, word, gameplay, polled, guest) ||
            !session.refresh.UpdateGuestServicesForRefresh(gameplay, guest)) {
            return false;
        }
        session.refresh.RunGuestRefresh();
        ++session.hostFrameStats.guest_refreshes_run;
        return true;
    }
    static bool Services(Session& session, WexorNativeGame::NativeA32InputFrame guest = {}) {
        bool gameplay = false;
        return session.refresh.UpdateGuestServicesForRefresh(gameplay, guest);
    }
    static const NativeSingleScreenPadRecord& Pad(const Session& session) { return session.singleScreenInput.pad; }
    // The services of one refresh over the given guest frame, which they may change.
    static bool Services(Session& session, WexorNativeGame::NativeA32InputFrame& guest, bool gameplay) {
        return session.refresh.UpdateGuestServicesForRefresh(gameplay, guest);
    }
    static WexorNativeGame::TopScreenUiConfig& Config(Session& session) { return session.topScreenConfig; }
    // The pause runtimes as the setup makes them for the single-screen profile.
    static WexorNativeGame::TopScreenPauseTransactionRuntime& PauseRuntimes(Session& session) {
        session.itemDescriptionRuntime.emplace(session.process->Memory());
        WexorNativeGame::TopScreenPauseTransactionRuntime& runtimes =
            session.pauseTransactionRuntime.emplace(session.process->Memory());
        session.Bind();
        return runtimes;
    }
    static bool DescriptionShown(const Session& session) { return session.itemDescriptionRuntime->shown; }
    static const NativeSingleScreenRouting& Routing(const Session& session) {
        return session.singleScreenInput.routing;
    }
    static const WexorNativeGame::TopScreenStartRoutingState& StartRouting(const Session& session) {
        return session.singleScreenInput.startRouting;
    }
    static DuomarRecomp::Input::AxisInputAccumulator& CStick(Session& session) {
        return session.candidateDispatch.freeCameraAxis;
    }
    static void SetMouseOwned(Session& session, bool owned) { session.gameplayMouseOwned = owned; }
    static void Drain(Session& session) { session.refresh.RunGuestRefresh(); }
    static bool Sample(Session& session, std::uint32_t refreshIndex, bool& touch, std::uint32_t& word, bool& gameplay,
                       WexorNativeGame::NativeA32InputFrame polled, WexorNativeGame::NativeA32InputFrame& guest) {
        return session.refresh.SampleGuestRefreshInput(refreshIndex, touch, word, gameplay, polled, guest);
    }
    static bool GuestWordValid(const Session& session) { return session.singleScreenInput.guestWordValid; }

    static WexorNativeGame::NativeA32DmrHostServices& Host(Session& session) { return *session.hostServices; }
    static WexorNativeGame::NativeA32Memory& Memory(Session& session) { return session.process->Memory(); }
    static WexorNativeGame::NativeA32Process& Process(Session& session) { return *session.process; }
    static WexorNativeGame::WexorNativePicaSubmissionQueue& Queue(Session& session) { return *session.submissionQueue; }
    static NativeGuestRefreshStats& Stats(Session& session) { return session.refresh.State().refreshStats; }
    static const nlohmann::json& DrawEvents(Session& session) { return session.drain.State().DrawRecords(); }
    static const nlohmann::json& TransferEvents(Session& session) { return session.drain.State().TransferRecords(); }
    static std::size_t LatestTransferCount(Session& session) {
        return session.presentation.State().latestTransfers.size();
    }
    // The plans captured into the current visual frame.
    static std::size_t CapturedPlans(const Session& session) {
        return session.presentation.State().picaScheduler.PendingDrawCount();
    }
    static const WexorNativeGame::WexorPicaDrawPlanRefusals& PlanRefusals(const Session& session) {
        return session.drain.State().planRefusals;
    }
    static const WexorNativeGame::WexorPicaDrawPlanHeadMemo& PlanHeads(const Session& session) {
        return session.drain.State().planHeadMemo;
    }
    static const std::vector<std::pair<std::uint32_t, std::uint32_t>>& CopyWatch(Session& session) {
        return session.drain.State().textureCopyWatch;
    }
    static void OpenTrace(Session& session, const std::filesystem::path& path) {
        session.semanticTrace = std::make_unique<WexorNativeGame::WexorPicaSemanticTraceWriter>(path);
        session.semanticTrace->BeginSession("test", "fixed", "wexor");
        session.Bind();
    }
    static void CloseTrace(Session& session) {
        session.semanticTrace.reset();
        session.Bind();
    }
    static void SetPlayer(Session& session, Vuri::AudioPlayer* player) {
        session.audioPlayer = player;
        session.Bind();
    }
    static void WriteDump(Session& session) { session.WriteExitPcmDump(); }
};

using session_test::ThrownBy;
using wexor::test::PicaCommandListBuilder;
using wexor::test::PicaRegisterStateBuilder;
using WexorNativeGame::SleepNanosecondsToTicks;

// The boot program's `results` block and the words read here.
constexpr std::uint32_t kResults = 0x00102000;
constexpr std::uint32_t kThreadSleepResult = 0x94;  // the tick the sleeping thread woke at
constexpr std::uint32_t kGspMapResult = 0xAC;       // set once the interrupt relay is mapped
constexpr std::uint32_t kDoneResult = 0x00;
constexpr std::uint32_t kDoneMark = 0x600DB007;
constexpr std::uint64_t kRefreshTicks = kGuestTicksPer60Refreshes / 60;  // 4,468,530 (and 56 over 60)
const std::uint64_t kSleeperTicks = SleepNanosecondsToTicks(2'000'000);

std::filesystem::path TempDir(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("wexor_refresh_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::uint32_t Word(WexorNativeGame::NativeA32Memory& memory, std::uint32_t offset) {
    std::uint32_t value = 0;
    EXPECT_TRUE(memory.Read32(kResults + offset, &value));
    return value;
}

// A session over the boot package; `boot` runs the setup's boot run.
struct BootRefresh {
    explicit BootRefresh(const std::string& name, bool boot = true) : folder(TempDir(name)) {
        // The entry names the boot program's title module; it is chosen once, before anything asks for it.
        static const bool selected = [] {
            if (const char* module = std::getenv("WEXOR_TITLE_MODULE")) {
                WexorNativeGame::ConfigureTitlePlugin(module);
            }
            return WexorNativeGame::WexorWholeAotAvailable();
        }();
        if (!selected) {
            throw std::runtime_error("the boot program's title module offers no code");
        }
        session = std::make_unique<RefreshRig>(launch);
        Access::AdoptBootPackage(*session, folder);
        if (boot) {
            Access::Boot(*session);
        }
    }
    ~BootRefresh() {
        session.reset();
        std::filesystem::remove_all(folder);
    }
    WexorNativeGame::NativeA32DmrHostServices& Host() { return Access::Host(*session); }
    WexorNativeGame::NativeA32Memory& Memory() { return Access::Memory(*session); }
    NativeGuestRefreshStats& Stats() { return Access::Stats(*session); }

    WexorNativeGameLaunch launch;
    std::filesystem::path folder;
    std::unique_ptr<RefreshRig> session;
};

TEST(NativeGuestRefreshBoot, SixtyRefreshesAdvanceTheClockByExactlyOneSecondOfTicks) {
    BootRefresh boot("clock");
    for (std::uint64_t refresh = 1; refresh <= 60; ++refresh) {
        ASSERT_TRUE(Access::Refresh(*boot.session)) << refresh;
        // The deadline keeps the remainder, so the ticks never drift from refresh × 268,111,856 / 60.
        ASSERT_EQ(boot.Host().SystemTicks(), refresh * kGuestTicksPer60Refreshes / 60) << refresh;
    }
    EXPECT_EQ(boot.Host().SystemTicks(), kGuestTicksPer60Refreshes);
    EXPECT_EQ(boot.Stats().clock.overshoots, 0u);
    EXPECT_EQ(boot.Stats().audio.vblanks_signalled, 60u);
}

TEST(NativeGuestRefreshBoot, AThreadSleepingInsideTheRefreshRunsBeforeTheVBlank) {
    BootRefresh boot("sleeper");
    ASSERT_LT(kSleeperTicks, kRefreshTicks);
    // The boot's second thread sleeps 2 ms; the boot's main thread waits for it before it maps the GSP
    // interrupt relay, so the VBlank of this refresh reaches the guest only if the sleeper ran first.
    ASSERT_TRUE(Access::Services(*boot.session));
    EXPECT_EQ(Word(boot.Memory(), kThreadSleepResult), kSleeperTicks) << "woken at its own tick, not the target";
    EXPECT_NE(Word(boot.Memory(), kGspMapResult), 0xFFFFFFFFu);
    EXPECT_EQ(boot.Host().SystemTicks(), kRefreshTicks);
    EXPECT_EQ(boot.Stats().audio.vblanks_signalled, 1u);
}

TEST(NativeGuestRefreshBoot, AThreadSleepingPastTheTargetStaysAsleep) {
    BootRefresh boot("late_sleeper", false);
    const std::uint64_t start = 50 * kRefreshTicks;
    boot.Host().AdvanceSystemTicks(start);
    Access::Boot(*boot.session);  // the sleeper now wakes at start + 2 ms
    // The next deadline falls halfway to the sleeper's wake tick.
    boot.Stats().clock.tick_target = start + kSleeperTicks / 2 - kRefreshTicks;
    EXPECT_EQ(ThrownBy([&] { Access::Services(*boot.session); }), "native VBlank could not enter the GSP relay queue")
        << "the main thread still waits for the sleeper, so the relay is not mapped yet";
    EXPECT_EQ(boot.Host().SystemTicks(), start + kSleeperTicks / 2);
    EXPECT_EQ(Word(boot.Memory(), kThreadSleepResult), 0u);
    EXPECT_EQ(boot.Host().NextSleepWakeTick(), start + kSleeperTicks);

    // The refresh after it reaches the wake tick.
    ASSERT_TRUE(Access::Services(*boot.session));
    EXPECT_EQ(Word(boot.Memory(), kThreadSleepResult), start + kSleeperTicks);
}

TEST(NativeGuestRefreshBoot, AClockAlreadyPastTheTargetIsNotAdvancedAndCountsAnOvershoot) {
    BootRefresh boot("overshoot");
    ASSERT_TRUE(Access::Refresh(*boot.session));
    const NativeGuestClockState clock = boot.Stats().clock;
    const std::uint64_t nextTarget = clock.tick_target + (clock.tick_remainder + kGuestTicksPer60Refreshes) / 60;
    boot.Host().AdvanceSystemTicks(3 * kRefreshTicks);
    const std::uint64_t now = boot.Host().SystemTicks();
    ASSERT_TRUE(Access::Services(*boot.session));
    EXPECT_EQ(boot.Host().SystemTicks(), now);
    EXPECT_EQ(boot.Stats().clock.overshoots, 1u);
    EXPECT_EQ(boot.Stats().clock.largest_overshoot, now - nextTarget);
}

TEST(NativeGuestRefreshBoot, OnlyTheFirstRefreshOfAHostFrameKeepsTheValuesComputedBeforePolling) {
    BootRefresh boot("sample");
    struct Case {
        const char* name;
        std::uint32_t refreshIndex;
        std::uint32_t word;  // after the call
        bool gameplay;
    };
    // The game word at 0x588E3C is not mapped in the boot package: a recomputation reads -1, which is no
    // valid word, and no gameplay is presented.
    for (const Case& c : {Case{"first refresh", 0, 0, true}, Case{"second refresh", 1, 0xFFFFFFFF, false}}) {
        SCOPED_TRACE(c.name);
        bool touch = true;
        std::uint32_t word = 0;
        bool gameplay = true;
        WexorNativeGame::NativeA32InputFrame polled;
        polled.buttons = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::A);
        WexorNativeGame::NativeA32InputFrame guest;
        ASSERT_TRUE(Access::Sample(*boot.session, c.refreshIndex, touch, word, gameplay, polled, guest));
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(gameplay, c.gameplay);
        EXPECT_EQ(touch, c.refreshIndex == 0) << "no native touch screen is presented";
        EXPECT_FALSE(Access::GuestWordValid(*boot.session));
        EXPECT_EQ(guest.buttons, polled.buttons);
    }
    bool touch = false;
    std::uint32_t word = 0;
    bool gameplay = false;
    WexorNativeGame::NativeA32InputFrame quit;
    quit.close_requested = true;
    WexorNativeGame::NativeA32InputFrame guest;
    EXPECT_FALSE(Access::Sample(*boot.session, 0, touch, word, gameplay, quit, guest))
        << "a headless session has no window to close and still ends";
}

TEST(NativeGuestRefreshBoot, TheSingleScreenPadRecordFollowsTheGuestWordAndKeepsEveryNewPress) {
    using DuomarRecomp::Input::Button;
    BootRefresh boot("pad");
    boot.launch.uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    // The single-screen routing reads the game's state every refresh; here the game has no scene yet.
    ASSERT_TRUE(boot.Memory().MapRegion({"game state", 0x00500000, 0x100000, true, false, {}}));
    ASSERT_TRUE(Access::Refresh(*boot.session));
    struct Step {
        std::uint32_t buttons;
        std::uint16_t word;
        std::uint16_t accumulated;
    };
    const auto bits = [](std::initializer_list<Button> buttons) {
        std::uint32_t word = 0;
        for (const Button button : buttons) {
            word |= static_cast<std::uint32_t>(button);
        }
        return word;
    };
    const Step steps[] = {
        {bits({Button::ZR, Button::X, Button::DpadLeft}), 0x8420, 0x8420},
        {bits({Button::ZL, Button::Y, Button::DpadUp, Button::DpadRight}), 0x4850, 0xCC70},
        {bits({Button::A}), 0x0000, 0xCC70},
    };
    for (const Step& step : steps) {
        WexorNativeGame::NativeA32InputFrame guest;
        guest.buttons = step.buttons;
        ASSERT_TRUE(Access::Services(*boot.session, guest));
        const NativeSingleScreenPadRecord& pad = Access::Pad(*boot.session);
        EXPECT_EQ(pad.word, step.word) << std::hex << step.buttons;
        EXPECT_EQ(pad.accumulated, step.accumulated) << std::hex << step.buttons;
        EXPECT_EQ(pad.zr_or_action5, (step.buttons & bits({Button::ZR})) != 0);
        EXPECT_EQ(pad.dpad_up, (step.buttons & bits({Button::DpadUp})) != 0);
    }
}

// Interleaved 16-bit stereo handed to the player, kept whole.
class RecordingPlayer : public Vuri::AudioPlayer {
public:
    RecordingPlayer() : Vuri::AudioPlayer(Vuri::AudioSettings{}) {}
    std::int32_t Buffered() override { return static_cast<std::int32_t>(bytes.size() / 4); }
    std::vector<std::uint8_t> bytes;
    std::uint64_t calls = 0;

protected:
    bool DoInit() override { return true; }
    void DoClose() override {}
    void DoPlay(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        ++calls;
    }
    void DoFlush() override {}
};

// Frames, rate, channels and width of the dump, the FNV-1a 64 of its sample bytes, non-zero samples and
// the peak magnitude, as Python's wave module reads them.
constexpr const char* kWaveOracle = R"(
import array, json, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    data = w.readframes(w.getnframes())
    info = [w.getnframes(), w.getframerate(), w.getnchannels(), w.getsampwidth()]
h = 14695981039346656037
for b in data:
    h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
samples = array.array("h", data)
print(json.dumps({"info": info, "hash": h, "nonzero": sum(1 for s in samples if s != 0),
                  "peak": max([abs(s) for s in samples] or [0])}))
)";

TEST(NativeGuestRefreshBoot, TheDumpHoldsEveryMixedSampleAndThePlayerOnlyWithAudioOn) {
    for (const bool disableAudio : {false, true}) {
        SCOPED_TRACE(disableAudio ? "audio disabled" : "audio on");
        BootRefresh boot(disableAudio ? "dump_disabled" : "dump_on", false);
        boot.launch.disableAudio = disableAudio;
        boot.launch.audioPcmDumpPath = boot.folder / "dump.wav";
        RecordingPlayer player;
        ASSERT_TRUE(player.Init());
        Access::SetPlayer(*boot.session, &player);
        Access::Boot(*boot.session);
        for (int refresh = 0; refresh < 30; ++refresh) {
            ASSERT_TRUE(Access::Refresh(*boot.session)) << refresh;
        }
        Access::WriteDump(*boot.session);
        const NativeGuestAudioStats& audio = boot.Stats().audio;
        ASSERT_GT(audio.dsp_frames_mixed, 0u) << "the boot program starts the DSP";
        EXPECT_EQ(audio.stereo_frames, audio.dsp_frames_mixed * WexorNativeGame::NativeA32DspHle::kSamplesPerFrame);
        EXPECT_EQ(audio.dsp_frames_mixed_output_disabled, disableAudio ? audio.dsp_frames_mixed : 0u);

        const auto printed = wexor_test::RunPython(kWaveOracle, "'" + boot.launch.audioPcmDumpPath.string() + "'");
        if (!printed) {
            GTEST_SKIP() << "python3 is not available";
        }
        const nlohmann::json oracle = nlohmann::json::parse(*printed);
        EXPECT_EQ(oracle["info"], nlohmann::json({audio.stereo_frames, 32728, 2, 2}));
        EXPECT_EQ(oracle["hash"].get<std::uint64_t>(), audio.sample_hash);
        EXPECT_EQ(oracle["nonzero"].get<std::uint64_t>(), audio.nonzero_samples);
        EXPECT_EQ(oracle["peak"].get<std::uint32_t>(), audio.peak_sample);

        std::ifstream dump(boot.launch.audioPcmDumpPath, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
        ASSERT_GE(file.size(), 44u);
        if (disableAudio) {
            EXPECT_EQ(player.calls, 0u);
        } else {
            EXPECT_GT(player.calls, 0u);
            EXPECT_EQ(std::string(player.bytes.begin(), player.bytes.end()), file.substr(44))
                << "the player receives the bytes the dump keeps";
        }
    }
}

// The real SDL player on SDL's disk driver (its own test entry sets SDL_AUDIODRIVER=disk): what the
// device writes is the dump's bytes, after a silent prebuffer and the player's fade-in of its first 5 ms,
// then the fade-out of the last frame and silence once the producer stops.
TEST(NativeGuestRefreshDiskAudio, TheDiskDeviceWritesTheBytesTheDumpKeeps) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || std::string(driver) != "disk") {
        GTEST_SKIP() << "runs in its own entry with SDL_AUDIODRIVER=disk";
    }
    BootRefresh boot("disk_audio", false);
    const std::filesystem::path deviceFile = boot.folder / "device.raw";
    ::setenv("SDL_DISKAUDIOFILE", deviceFile.c_str(), 1);
    boot.launch.audioPcmDumpPath = boot.folder / "dump.wav";
    Vuri::AudioSettings settings;
    settings.SampleRate = 32728;  // the console DSP's rate, as the session's setup opens the player
    settings.DesiredBuffered = 3273;
    auto player = std::make_unique<Vuri::SDLAudioPlayer>(settings);
    ASSERT_TRUE(player->Init());
    Access::SetPlayer(*boot.session, player.get());
    Access::Boot(*boot.session);
    // The boot program starts the DSP but plays nothing: one voice plays a second of an uneven 8-bit
    // pattern from the linear heap, so a lost, repeated or changed frame shows.
    constexpr std::uint32_t kSamples = 0x8000;
    std::vector<std::uint8_t> pattern(kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        pattern[i] = static_cast<std::uint8_t>(i * 13 + (i >> 7));
    }
    // The boot program allocates no linear heap; the voice's bytes get one page range of it.
    if (!boot.Memory().IsMapped(0x14080000, kSamples)) {
        ASSERT_TRUE(boot.Memory().MapRegion({"linear heap", 0x14080000, kSamples, true, false, {}}));
    }
    ASSERT_TRUE(boot.Memory().WriteBytes(0x14080000, pattern));
    DspTest::DspRegionImage image;
    image.SetFrameCounter(1);
    image.Source(0)
        .Dirty((1u << 16) | (1u << 19) | (1u << 0) | (1u << 1) | (1u << 25))  // enable, queue, format, layout, gain
        .Enable(1)
        .Gain(0, {1, 1, 0, 0})
        .BufferDirtyMask(1)
        .Queue(0, {0x20080000, kSamples, 0, 0, 0, 0, 0, 1});
    image.Put16(image.Source(0).Offset() + 180, 1);  // PCM8, mono
    image.SetDspDirty(1u << 16);
    image.SetMixVolume(0, 1.0f);
    ASSERT_TRUE(boot.Memory().WriteBytes(0x1FF50000, image.Bytes()));
    // Refresh only while the device is less than two prebuffers behind: it never starves and the ring
    // never overflows, so nothing but the two fades changes a sample.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int refresh = 0; refresh < 45;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        if (player->Buffered() < 2 * settings.DesiredBuffered) {
            ASSERT_TRUE(Access::Refresh(*boot.session)) << refresh;
            ++refresh;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    while (player->Buffered() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the fade-out and some silence
    EXPECT_EQ(player->OutputUnderruns(), 1u) << "only the end starves the device";
    Access::SetPlayer(*boot.session, nullptr);
    player.reset();
    Access::WriteDump(*boot.session);
    ASSERT_GT(boot.Stats().audio.nonzero_samples, 0u) << "the boot program plays something";

    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string dump = read(boot.launch.audioPcmDumpPath);
    const std::string device = read(deviceFile);
    ASSERT_GE(dump.size(), 44u);
    const std::string samples = dump.substr(44);
    constexpr std::size_t kFrameBytes = 4;
    const std::size_t fadeBytes = static_cast<std::size_t>(settings.SampleRate / 200) * kFrameBytes;
    ASSERT_GT(samples.size(), fadeBytes);
    const std::size_t at = device.find(samples.substr(fadeBytes));
    ASSERT_NE(at, std::string::npos) << "the device output holds the dump after its fade-in";
    ASSERT_GE(at, fadeBytes);
    const std::size_t start = at - fadeBytes;
    EXPECT_EQ(start % kFrameBytes, 0u);
    EXPECT_GE(device.find_first_not_of('\0'), start) << "nothing but silence before the first sample";
    const std::size_t end = start + samples.size();
    EXPECT_EQ(device.find_first_not_of('\0', end + fadeBytes), std::string::npos) << "silence after the fade-out";
}

// --- The PICA drain ------------------------------------------------------------------------------------

constexpr std::uint32_t kDrawArrays = 0x22E;
constexpr std::uint32_t kDrawElements = 0x22F;
constexpr std::uint32_t kInterruptRequest = 0x010;

// A booted session whose guest has mapped its GSP interrupt relay, a front end feeding its queue, and
// command lists of draws into one colour target in the linear heap.
struct Drain : BootRefresh {
    // `mapRelay`: one refresh first, in which the boot maps its GSP interrupt relay.
    explicit Drain(const std::string& name, bool extended = false, bool mapRelay = true) : BootRefresh(name) {
        launch.extendedDiagnostics = extended;
        // With Start held the boot program leaves its start screen and ends, so no guest thread but the
        // tests' own waits on the GSP interrupt event.
        WexorNativeGame::NativeA32InputFrame start;
        start.buttons = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
        for (int refresh = 0; mapRelay && refresh < 16 && Word(Memory(), kDoneResult) != kDoneMark; ++refresh) {
            EXPECT_TRUE(Access::Refresh(*session, start));
        }
        EXPECT_TRUE(!mapRelay || Word(Memory(), kDoneResult) == kDoneMark) << "the boot program did not end";
    }
    // Everything lies in the VRAM region: fills from 0x100, the 64x64 colour target at 0x1000, transfer
    // outputs from 0x6000, copies from 0xB000, vertices at 0xC000 and indices at 0xD000.
    static constexpr std::uint32_t kHeapPhysical = Access::kVramPhysical;
    static constexpr std::uint32_t kVertices = kHeapPhysical + 0xC000;
    static constexpr std::uint32_t kTarget = kHeapPhysical + 0x1000;
    std::uint32_t Guest(std::uint32_t physical) const { return Access::kVramGuest + (physical - kHeapPhysical); }

    static PicaRegisterStateBuilder TargetDraw() {
        PicaRegisterStateBuilder b;
        b.SetAttributeBase(kVertices)
            .SetAttributeCount(1)
            .SetAttribute(0, 3, 1, false)
            .SetLoader(0, 0, 16, {0})
            .SetVertexCount(3)
            .SetBaseVertex(0)
            .SetColorBuffer(kTarget, 0)
            .SetFramebufferSize(64, 64, false)
            .SetWritesAllowed(true, true)
            .SetViewport(32.0f, 32.0f, 0, 0)
            .SetCullMode(0)
            .SetOutputMap(0, {0, 1, 2, 3})
            .SetOutputMapTotal(1)
            .SetVertexShaderOutputMask(0x1)
            .SetVertexShaderEntry(0);
        // One input register, loaded from attribute 0.
        b.Set(0x2B9, 0xA0000000).Set(0x2BB, 0x0);
        return b;
    }

    // The program every list uploads first: the position to output 0, so each draw has a plan to build.
    static void AppendProgram(PicaCommandListBuilder& words) {
        constexpr std::uint16_t kProgramIndex = 0x2CB;
        constexpr std::uint16_t kProgramData = 0x2CC;
        constexpr std::uint16_t kDescriptorIndex = 0x2D5;
        constexpr std::uint16_t kDescriptorData = 0x2D6;
        using namespace wexor::test;
        VertexProgramAssembler program;
        program.Arith(VertexOp::MOV, Out(0), In(0));
        program.End();
        words.Write(kProgramIndex, 0);
        for (std::uint32_t i = 0; i < program.Extent(); ++i) {
            words.Write(kProgramData, program.Program()[i]);
        }
        words.Write(kDescriptorIndex, 0);
        for (std::uint32_t i = 0; i < program.DescriptorCount(); ++i) {
            words.Write(kDescriptorData, program.Descriptors()[i]);
        }
    }

    static PicaRegisterStateBuilder UndecodableDraw() {
        PicaRegisterStateBuilder b = TargetDraw();
        b.SetCullMode(3);
        return b;
    }

    void List(int draws, bool interrupt, const PicaRegisterStateBuilder& draw = TargetDraw(),
              std::uint32_t trigger = kDrawArrays) {
        PicaCommandListBuilder words;
        AppendProgram(words);
        for (int d = 0; d < draws; ++d) {
            draw.AppendTo(words);
            words.Write(static_cast<std::uint16_t>(trigger), 1);
        }
        if (interrupt) {
            words.Write(kInterruptRequest, 0x78);
        }
        std::string error;
        ASSERT_TRUE(wexor::test::SubmitList(frontend, words, 0x18008000, &error)) << error;
    }
    void Command(const WexorNativeGame::WexorGspCommandPacket& packet) {
        std::string error;
        ASSERT_TRUE(frontend.SubmitGspCommand(packet, {}, &error)) << error;
    }
    void Transfer(std::uint32_t outputOffset) {
        Command(wexor::test::GspDisplayTransfer(Guest(kTarget), Guest(kHeapPhysical + outputOffset), 0x00080008,
                                                0x00080008, 0));
    }
    void TextureCopy(std::uint32_t outputOffset) {
        Command(
            wexor::test::GspTextureCopy(Guest(kTarget), Guest(kHeapPhysical + outputOffset), 0x60, 0, 0x00010002, 0));
    }
    // Two fill units; the second raises the fill interrupt.
    void Fill() {
        Command(wexor::test::GspMemoryFill(Guest(kHeapPhysical + 0x100), 0x11223344, Guest(kHeapPhysical + 0x200),
                                           Guest(kHeapPhysical + 0x300), 0x55667788, Guest(kHeapPhysical + 0x340),
                                           0x0001, 0x0201));
    }
    NativePicaDrainStats& DrainStats() { return Stats().drain; }

    WexorNativeGame::WexorNativePicaFrontend frontend{&Access::Queue(*session)};
};

// The "event" names of the trace's fill and transfer events, in the order they were written.
std::vector<std::string> TraceOrder(const std::filesystem::path& path) {
    std::vector<std::string> order;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        const std::string kind = event.value("event", "");
        if (kind == "memory_fill" || kind == "display_transfer") {
            order.push_back(kind);
        }
    }
    return order;
}

TEST(NativeGuestRefreshBoot, ARefreshWithNothingSubmittedCountsNoPass) {
    Drain drain("drain_empty");
    const NativePicaDrainStats before = drain.DrainStats();
    Access::Drain(*drain.session);
    EXPECT_EQ(drain.DrainStats().passes_with_work, before.passes_with_work);
    EXPECT_EQ(drain.DrainStats().largest_passes_per_refresh, 0u);
    EXPECT_EQ(drain.DrainStats().refreshes_with_draws, 0u);
}

TEST(NativeGuestRefreshBoot, APassOfOnlyFillsRunsThemAllAndRaisesTheirInterrupt) {
    Drain drain("drain_fills");
    drain.Fill();
    Access::Drain(*drain.session);
    const NativePicaDrainStats& stats = drain.DrainStats();
    EXPECT_EQ(stats.memory_fills_executed, 2u);
    EXPECT_EQ(stats.completions_signalled, 1u);
    EXPECT_EQ(stats.passes_with_work, 1u) << "the guest woken by the interrupt submitted nothing more";
    EXPECT_EQ(stats.draws_drained, 0u);
    EXPECT_TRUE(Access::Queue(*drain.session).IsQuiescent());
}

TEST(NativeGuestRefreshBoot, WorkAfterTheLastDrawKeepsItsPlaceInTheStream) {
    struct Case {
        const char* name;
        std::function<void(Drain&)> first;   // submitted before the first refresh
        std::function<void(Drain&)> second;  // before the second
        std::vector<std::string> order;      // of the second refresh's fills and transfers
    };
    const std::vector<Case> cases = {
        {"a transfer after a drained draw runs at the next pass's start, before the next draw's fill",
         [](Drain& d) { d.List(1, false); },
         [](Drain& d) {
             d.Transfer(0x6000);
             d.Fill();
             d.List(1, false);
         },
         {"display_transfer", "memory_fill", "memory_fill"}},
        {"a fill after the batch's last draw runs after all its draws and their transfers",
         [](Drain&) {},
         [](Drain& d) {
             d.List(2, false);
             d.Fill();
             d.Transfer(0x6000);
         },
         {"display_transfer", "memory_fill", "memory_fill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drain drain(std::string("drain_order_") + std::to_string(&c - cases.data()));
        c.first(drain);
        Access::Drain(*drain.session);
        const auto trace = drain.folder / "trace.jsonl";
        Access::OpenTrace(*drain.session, trace);
        c.second(drain);
        Access::Drain(*drain.session);
        Access::CloseTrace(*drain.session);
        EXPECT_EQ(TraceOrder(trace), c.order);
        EXPECT_TRUE(Access::Queue(*drain.session).IsQuiescent());
    }
}

TEST(NativeGuestRefreshBoot, ACompletionForAnEarlierPassesDrawIsSignalledAtTheNextPassAndLoggedOnce) {
    Drain drain("drain_late");
    drain.List(1, false);
    Access::Drain(*drain.session);
    const std::uint64_t before = drain.DrainStats().completions_signalled;
    testing::internal::CaptureStderr();
    for (int refresh = 0; refresh < 2; ++refresh) {
        // A list whose only draw the queue skips raises its interrupt after draw 1, drained already.
        drain.List(1, true, Drain::UndecodableDraw());
        Access::Drain(*drain.session);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(drain.DrainStats().late_completions_signalled, 2u);
    EXPECT_EQ(drain.DrainStats().completions_signalled, before + 2);
    EXPECT_EQ(drain.DrainStats().command_list_completions, 2u);
    const std::string line = "after draw 1 drained earlier";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once: " << log;
}

TEST(NativeGuestRefreshBoot, OnlyADisplayTransferRaisesItsInterruptHere) {
    struct Case {
        const char* name;
        bool textureCopy;
        std::uint64_t interrupts;
    };
    for (const Case& c : {Case{"display transfer", false, 1}, Case{"texture copy marked signalling", true, 0}}) {
        SCOPED_TRACE(c.name);
        Drain drain(c.textureCopy ? "drain_copy" : "drain_transfer");
        drain.List(1, false);
        c.textureCopy ? drain.TextureCopy(0xB000) : drain.Transfer(0x6000);
        ASSERT_EQ(Access::Queue(*drain.session).PendingDisplayTransfers().size(), 1u);
        ASSERT_TRUE(Access::Queue(*drain.session).PendingDisplayTransfers()[0].signal_interrupt);
        Access::Drain(*drain.session);
        EXPECT_EQ(drain.DrainStats().display_transfers_executed, 1u);
        EXPECT_EQ(drain.DrainStats().display_transfer_completions, c.interrupts);
        EXPECT_EQ(Access::LatestTransferCount(*drain.session), 1u);
    }
}

TEST(NativeGuestRefreshBoot, TheDiagnosticsListsKeepTheNewestRecords) {
    Drain drain("drain_lists", true);
    drain.List(129, false);
    for (std::uint32_t t = 0; t < 65; ++t) {
        drain.Transfer(0x6000 + t * 0x100);
    }
    Access::Drain(*drain.session);
    const nlohmann::json& draws = Access::DrawEvents(*drain.session);
    ASSERT_EQ(draws.size(), 128u);
    EXPECT_EQ(draws.front()["submission_id"], 2u) << "the 129th record erased the first";
    EXPECT_EQ(draws.back()["submission_id"], 129u);
    EXPECT_EQ(draws.front().size(), 37u);
    const nlohmann::json& transfers = Access::TransferEvents(*drain.session);
    ASSERT_EQ(transfers.size(), 64u);
    EXPECT_EQ(transfers.front()["output_address"], drain.Guest(Drain::kHeapPhysical + 0x6100));
    EXPECT_EQ(transfers.front().size(), 12u);
    EXPECT_EQ(Access::LatestTransferCount(*drain.session), 65u);
}

TEST(NativeGuestRefreshBoot, ATextureCopyWatchesTheGuestBytesItWritesOnce) {
    Drain drain("drain_watch", true);
    drain.List(1, false);
    // 0x60 bytes in lines of 32 with 16-byte gaps: three lines, the last ending 128 bytes in.
    drain.TextureCopy(0xB000);
    drain.TextureCopy(0xB000);
    Access::Drain(*drain.session);
    const std::uint32_t begin = drain.Guest(Drain::kHeapPhysical + 0xB000);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> watched = {{begin, begin + 128}};
    EXPECT_EQ(Access::CopyWatch(*drain.session), watched);
    EXPECT_TRUE(drain.Memory().WatchActive());
    EXPECT_EQ(drain.Memory().WatchRangeCount(), 1u);
    EXPECT_EQ(drain.DrainStats().display_transfers_executed, 2u);
}

TEST(NativeGuestRefreshBoot, OutsideTheSingleScreenProfileACanvasInitialisationIsTracedNotSuppressed) {
    Drain drain("drain_canvas", true);
    const std::uint8_t indices[] = {0, 1, 2, 3};
    ASSERT_TRUE(drain.Memory().WriteBytes(drain.Guest(Drain::kVertices + 0x1000), indices));
    PicaRegisterStateBuilder clear = Drain::TargetDraw();
    clear.SetIndexArray(0x1000, false)
        .SetVertexCount(4)
        .SetColorWriteMask(0xF)
        .SetLogicOperation(3)
        .SetBlend(true, 0, 0, 1, 0, 1, 0)
        .SetDepthTest(true, 1, true);
    drain.List(1, false, clear, kDrawElements);
    drain.List(1, false);
    Access::Drain(*drain.session);
    const nlohmann::json& draws = Access::DrawEvents(*drain.session);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]["native_frontend_target_initialization"], true);
    EXPECT_EQ(draws[1]["native_frontend_target_initialization"], false);
    for (const auto& draw : draws) {
        EXPECT_EQ(draw["topscreen_frontend_backdrop_suppressed"], false);
        EXPECT_EQ(draw["native_frontend_background_texture"], false);
    }
    EXPECT_EQ(drain.DrainStats().canvas_initialisations_suppressed, 0u);
    EXPECT_EQ(Access::CapturedPlans(*drain.session), 2u) << "an unsuppressed draw reaches the visual frame";
}

// A plan the builder refuses names guest state the renderer cannot draw: the draw is skipped and counted, its
// message is logged the first time, the draws around it are captured, and the work after it keeps its place.
TEST(NativeGuestRefreshBoot, ARefusedPlanIsSkippedCountedAndLoggedOnceWhileTheNextDrawIsCaptured) {
    Drain drain("drain_refused");
    PicaRegisterStateBuilder geometry = Drain::TargetDraw();
    geometry.SetGeometryStage(2);
    // The register file keeps the geometry stage until a list selects none again.
    PicaRegisterStateBuilder plain = Drain::TargetDraw();
    plain.SetGeometryStage(0);
    testing::internal::CaptureStderr();
    drain.List(1, false);
    drain.List(2, false, geometry);
    drain.List(1, true, plain);
    drain.Transfer(0x6000);
    Access::Drain(*drain.session);
    const std::string log = testing::internal::GetCapturedStderr();
    const NativePicaDrainStats& stats = drain.DrainStats();
    EXPECT_EQ(stats.draws_drained, 4u);
    EXPECT_EQ(stats.draws_without_plan, 2u);
    EXPECT_EQ(Access::CapturedPlans(*drain.session), 2u);
    EXPECT_EQ(stats.command_list_completions, 1u) << "the last draw's completion is signalled";
    EXPECT_EQ(stats.display_transfers_executed, 1u);
    const auto& refusals = Access::PlanRefusals(*drain.session);
    EXPECT_EQ(refusals.total, 2u);
    EXPECT_EQ(refusals.byMessage.at("native PICA Vulkan draw uses a geometry shader"), 2u);
    // One kept plan head per drained draw, refused ones included (they keep nothing in theirs).
    EXPECT_EQ(Access::PlanHeads(*drain.session).Size(), 4u);
    const std::string line =
        "wexor_native_game: native PICA Vulkan plan failed: native PICA Vulkan draw uses a geometry shader";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once: " << log;

    // The same lists in the next refresh meet the heads the first one kept: refused again, drawn again.
    drain.List(1, false, plain);
    drain.List(2, false, geometry);
    drain.List(1, true, plain);
    drain.Transfer(0x6000);
    Access::Drain(*drain.session);
    EXPECT_EQ(stats.draws_drained, 8u);
    EXPECT_EQ(stats.draws_without_plan, 4u);
    EXPECT_EQ(refusals.total, 4u);
    EXPECT_EQ(Access::PlanHeads(*drain.session).Size(), 4u);
}

// A guest worker thread played by the native-block callback: each time the GSP interrupt event wakes it, it
// takes the relay's entries and, when the drain has taken what it submitted before, submits its next work
// (by default one command list of a draw and its interrupt); when it has none left it only waits. Its chain
// of completions is what the drain follows.
struct InterruptWorker {
    static constexpr std::uint32_t kEntry = 0x00100F00;  // in the text segment's padding
    static constexpr std::uint32_t kStackTop = 0x00105000;
    static constexpr std::uint32_t kGspEventResult = 0x9C;
    static constexpr std::uint32_t kGspThreadIndexResult = 0xA4;
    static constexpr std::uint32_t kGspSharedMemory = 0x10002000;
    static constexpr std::uint32_t kWaitSynchronizationN = 0x25;

    Drain& drain;
    std::vector<std::function<void(Drain&)>> work;
    std::size_t submitted = 0;

    static bool Play(std::uint32_t pc, wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus,
                     wexor::recomp::a32::ExecutionResult* result, std::uint32_t, std::uint32_t* used, void* context) {
        using wexor::recomp::a32::ExecutionResult;
        using wexor::recomp::a32::ExecutionResultKind;
        if (pc < kEntry || pc >= kEntry + 0x100) {
            return false;  // the boot program's own code
        }
        auto& worker = *static_cast<InterruptWorker*>(context);
        *used = 1;
        if (pc != kEntry) {
            *result = ExecutionResult::Make(ExecutionResultKind::Branch, kEntry);
            return true;
        }
        std::uint32_t index = 0;
        bus.Read32(kResults + kGspThreadIndexResult, &index);
        bus.Write8(kGspSharedMemory + 0x40 * index + 1, 0);  // the relay's entry count: all taken
        // One piece of work per wake-up that found the previous one drained: one pass each.
        if (worker.submitted < worker.work.size() && Access::Queue(*worker.drain.session).IsQuiescent()) {
            worker.work[worker.submitted++](worker.drain);
        }
        state.r[0] = 0xFFFFFFFF;
        state.r[1] = kResults + kGspEventResult;
        state.r[2] = 1;
        state.r[3] = 0;
        state.r[4] = 0x7FFFFFFF;
        *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, kWaitSynchronizationN);
        return true;
    }

    InterruptWorker(Drain& d, int lists)
        : InterruptWorker(d, std::vector<std::function<void(Drain&)>>(static_cast<std::size_t>(lists),
                                                                      [](Drain& drain) { drain.List(1, true); })) {}
    InterruptWorker(Drain& d, std::vector<std::function<void(Drain&)>> pieces) : drain(d), work(std::move(pieces)) {
        auto& process = Access::Process(*drain.session);
        process.SetNativeBlockCallback(&Play, this);
        WexorNativeGame::NativeA32ThreadConfig config;
        config.entry_address = kEntry;
        config.stack_top = kStackTop;
        config.cpsr = 0x10;
        config.priority = 0x30;
        std::string error;
        const auto thread = process.CreateThread(config, &error);
        EXPECT_TRUE(thread.has_value()) << error;
    }
};

TEST(NativeGuestRefreshBoot, SixtyFourPassesEndTheRefreshOnlyWhenTheQueueIsEmpty) {
    struct Case {
        const char* name;
        int lists;  // submitted by the worker, one per pass, the first before the refresh's guest run
        std::string thrown;
    };
    const std::vector<Case> cases = {
        {"the chain ends within the limit", 63, "(nothing thrown)"},
        {"exactly 64 passes leave the queue empty", 64, "(nothing thrown)"},
        {"64 passes with a list still queued", 65, "native PICA completion chain exceeded the per-refresh drain limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drain drain(std::string("drain_limit_") + std::to_string(c.lists));
        InterruptWorker worker(drain, c.lists);
        EXPECT_EQ(ThrownBy([&] { Access::Drain(*drain.session); }), c.thrown);
        EXPECT_EQ(drain.DrainStats().passes_with_work, std::min(c.lists, 64));
        EXPECT_EQ(drain.DrainStats().draws_drained, static_cast<std::uint64_t>(std::min(c.lists, 64)));
        if (c.thrown == "(nothing thrown)") {
            EXPECT_EQ(drain.DrainStats().largest_passes_per_refresh, static_cast<std::uint64_t>(c.lists));
            EXPECT_EQ(drain.DrainStats().refreshes_with_draws, 1u);
        }
        Access::Process(*drain.session).SetNativeBlockCallback(nullptr, nullptr);
    }
}

TEST(NativeGuestRefreshBoot, ATransferTheGuestQueuesAfterADrainedDrawRunsFirstInTheNextPass) {
    Drain drain("drain_next_pass");
    const auto trace = drain.folder / "trace.jsonl";
    Access::OpenTrace(*drain.session, trace);
    // Woken by draw 1's completion, the guest queues a transfer after draw 1, a fill before draw 2, and draw 2.
    InterruptWorker worker(drain, {[](Drain& d) { d.List(1, true); },
                                   [](Drain& d) {
                                       d.Transfer(0x6000);
                                       d.Fill();
                                       d.List(1, true);
                                   }});
    Access::Drain(*drain.session);
    Access::CloseTrace(*drain.session);
    EXPECT_EQ(TraceOrder(trace), (std::vector<std::string>{"display_transfer", "memory_fill", "memory_fill"}));
    EXPECT_EQ(drain.DrainStats().passes_with_work, 2u);
    EXPECT_EQ(drain.DrainStats().draws_drained, 2u);
    EXPECT_EQ(drain.DrainStats().display_transfers_executed, 1u);
    EXPECT_EQ(drain.DrainStats().late_completions_signalled, 0u);
    Access::Process(*drain.session).SetNativeBlockCallback(nullptr, nullptr);
}

// The game's state words the single-screen routing reads, in a region of their own beside the boot
// program: in the field (scene 3/2, routing word 2) with the game's own song UI down and no pause page.
struct SingleScreenGame {
    static constexpr std::uint32_t kContext = 0x00520000;

    explicit SingleScreenGame(const std::string& name) : boot(name) {
        boot.launch.uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
        std::string error;
        EXPECT_TRUE(boot.Memory().MapRegion({"game state", 0x00500000, 0x100000, true, false, {}}, &error)) << error;
        Word(0x005043E0, kContext);
        Byte(kContext + 0x100, 3);
        Byte(kContext + 0x101, 2);
        Half(kContext + 0x2B82, 255);
        Word(0x0050AF68, 2);
        Word(0x005C4344, 0xFFFFFFFF);  // no child screen
    }
    void Word(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(boot.Memory().Write32(address, value)); }
    void Half(std::uint32_t address, std::uint16_t value) { ASSERT_TRUE(boot.Memory().Write16(address, value)); }
    void Byte(std::uint32_t address, std::uint8_t value) { ASSERT_TRUE(boot.Memory().Write8(address, value)); }
    // The guest frame after one refresh's services with these buttons held.
    std::uint32_t Refresh(std::uint32_t buttons, bool gameplay = true) {
        WexorNativeGame::NativeA32InputFrame guest;
        guest.buttons = buttons;
        EXPECT_TRUE(Access::Services(*boot.session, guest, gameplay));
        return guest.buttons;
    }
    RefreshRig& Session() { return *boot.session; }

    BootRefresh boot;
};

constexpr std::uint32_t Bits(std::initializer_list<DuomarRecomp::Input::Button> buttons) {
    std::uint32_t word = 0;
    for (const auto button : buttons) {
        word |= static_cast<std::uint32_t>(button);
    }
    return word;
}

TEST(NativeGuestRefreshBoot, TheInstrumentPageKeepsTheDpadFromTheGameButNotFromThePadRecord) {
    using DuomarRecomp::Input::Button;
    constexpr std::uint32_t kLeftRight = Bits({Button::DpadLeft, Button::DpadRight});
    constexpr std::uint32_t kHeld =
        Bits({Button::DpadLeft, Button::DpadRight, Button::DpadUp, Button::DpadDown, Button::A});
    struct Case {
        const char* what;
        std::uint32_t page;      // the instrument page word; 0 is no page
        std::uint16_t songUi;    // 255: the game's own song UI is down
        std::uint32_t withheld;  // what the game does not see
    };
    const Case cases[] = {
        {"no instrument page", 0, 255, 0},
        {"a song view", 4, 255, kLeftRight},
        {"the song list", 12, 255, kLeftRight | Bits({Button::DpadUp})},
        {"the game's song UI owns the screen", 12, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleScreenGame game(std::string("instrument_") + std::to_string(&c - cases));
        game.Word(0x005093F8, c.page);
        game.Half(SingleScreenGame::kContext + 0x2B82, c.songUi);
        for (int refresh = 0; refresh < 2; ++refresh) {  // new presses, then held
            // Outside gameplay: the D-pad carries no actions, only the page decides.
            EXPECT_EQ(game.Refresh(kHeld, false), kHeld & ~c.withheld) << refresh;
            const NativeSingleScreenPadRecord& pad = Access::Pad(game.Session());
            EXPECT_TRUE(pad.dpad_left && pad.dpad_right && pad.dpad_up) << "the page browses with them";
        }
    }
}

TEST(NativeGuestRefreshBoot, SelectGoesToTheDescriptionBoxThePauseSaveScreenOrTheMinimap) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::TopScreenPauseRequest;
    constexpr std::uint32_t kSelect = Bits({Button::Select});
    {
        SCOPED_TRACE("in the field, SELECT opens the save screen");
        SingleScreenGame game("select_save");
        auto& pause = Access::PauseRuntimes(game.Session());
        EXPECT_EQ(game.Refresh(kSelect), 0u);
        EXPECT_EQ(pause.Request(), TopScreenPauseRequest::SelectSave);
        EXPECT_EQ(game.Refresh(kSelect), kSelect) << "a held SELECT is no new press and reaches the game";
        EXPECT_EQ(game.Refresh(0), 0u);
        EXPECT_EQ(game.Refresh(kSelect), 0u) << "pressed again";
    }
    {
        SCOPED_TRACE("in the field with the minimap action, SELECT toggles the minimap");
        SingleScreenGame game("select_minimap");
        auto& pause = Access::PauseRuntimes(game.Session());
        Access::Config(game.Session()).select_action = WexorNativeGame::TopScreenSelectAction::MinimapToggle;
        const bool visible = Access::Config(game.Session()).minimap_visible;
        EXPECT_EQ(game.Refresh(kSelect), 0u);
        EXPECT_EQ(Access::Config(game.Session()).minimap_visible, !visible);
        for (int held = 0; held < 3; ++held) {
            EXPECT_EQ(game.Refresh(kSelect), kSelect);
        }
        EXPECT_EQ(Access::Config(game.Session()).minimap_visible, !visible) << "holding SELECT toggles once";
        EXPECT_EQ(pause.Request(), TopScreenPauseRequest::None);
    }
    {
        SCOPED_TRACE("on the items page, SELECT toggles the description and never reaches the game");
        SingleScreenGame game("select_description");
        auto& pause = Access::PauseRuntimes(game.Session());
        game.Word(0x0050AF68, 16);  // a pause page
        game.Word(0x0050672C, 2);   // the items page
        const std::uint64_t sounds = game.boot.Stats().single_screen.item_description_sounds;
        std::uint32_t seen = 0;
        try {
            seen = game.Refresh(kSelect);
        } catch (const std::runtime_error& error) {
            // The boot program has no sound routine: the toggle is taken, its sound cannot play.
            EXPECT_EQ(std::string(error.what()).rfind("TopScreen description sound failed: ", 0), 0u) << error.what();
        }
        EXPECT_EQ(seen, 0u);
        EXPECT_TRUE(Access::DescriptionShown(game.Session()));
        EXPECT_EQ(game.boot.Stats().single_screen.item_description_sounds, sounds + 1);
        EXPECT_EQ(pause.Request(), TopScreenPauseRequest::None);
    }
}

TEST(NativeGuestRefreshBoot, StartOnAnOpenPausePageClosesItAndTheRouteStaysActive) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::TopScreenPauseRequest;
    SingleScreenGame game("start_close");
    auto& pause = Access::PauseRuntimes(game.Session());
    game.Word(0x0050AF68, 16);
    game.Word(0x00504484, 5);  // page owner a open
    game.Word(0x00588E3C, 1);  // the pause menu is up
    EXPECT_EQ(game.Refresh(Bits({Button::Start, Button::A})), Bits({Button::A}));
    EXPECT_EQ(pause.Request(), TopScreenPauseRequest::StartClose);
    EXPECT_TRUE(Access::StartRouting(game.Session()).close_gesture_consumed);
    EXPECT_EQ(Access::StartRouting(game.Session()).last_page, 3) << "owner a's page is the one to reopen";
    EXPECT_TRUE(Access::Routing(game.Session()).pauseRouteActive);

    game.Word(0x00504484, 0);
    game.Word(0x00588E3C, 0);
    game.Refresh(0);
    EXPECT_TRUE(Access::Routing(game.Session()).pauseRouteActive) << "held on the top screen after the menu";

    // A scene record whose pause phase lies beyond the game's memory: the pause state cannot be read.
    game.Word(0x005043E0, 0x005FD000);
    game.Refresh(0);
    EXPECT_TRUE(Access::Routing(game.Session()).pauseRouteActive);
}

TEST(NativeGuestRefreshBoot, TheDpadActionsResolveOnlyInTheFieldDuringGameplay) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::TopScreenDpadAction;
    struct Case {
        const char* what;
        bool gameplay;
        std::uint32_t word;  // the HUD's routing word
        bool toggles;
    };
    const Case cases[] = {
        {"in the field", true, 2, true},
        {"not presenting gameplay", false, 2, false},
        {"on a pause page", true, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleScreenGame game(std::string("dpad_") + std::to_string(&c - cases));
        Access::PauseRuntimes(game.Session());
        auto& config = Access::Config(game.Session());
        config.dpad_adult[0] = TopScreenDpadAction::MinimapToggle;  // up
        config.dpad_adult[3] = TopScreenDpadAction::ItemZr;         // right
        game.Word(0x0050AF68, c.word);
        const bool visible = config.minimap_visible;
        game.Refresh(Bits({Button::DpadUp, Button::DpadRight}), c.gameplay);
        EXPECT_EQ(config.minimap_visible, c.toggles ? !visible : visible);
        EXPECT_EQ(Access::Pad(game.Session()).zr_or_action5, c.toggles) << "right carries the ZR item";
        game.Refresh(Bits({Button::DpadUp, Button::DpadRight}), c.gameplay);
        EXPECT_EQ(config.minimap_visible, c.toggles ? !visible : visible) << "a held direction is no new press";
    }
}

TEST(NativeGuestRefreshBoot, AStartGestureInTheFieldReopensTheLastPausePage) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::NativeA32TopScreenPage;
    using WexorNativeGame::TopScreenPauseRequest;
    SingleScreenGame game("reopen");
    auto& pause = Access::PauseRuntimes(game.Session());
    game.Word(0x0050AF68, 16);
    game.Word(0x00504484, 5);  // the items page open ...
    game.Refresh(0);
    game.Word(0x0050AF68, 2);  // ... and closed again, back in the field
    game.Word(0x00504484, 0);
    game.Refresh(0);
    ASSERT_EQ(pause.Request(), TopScreenPauseRequest::None);

    // START pressed during gameplay: the input routing takes it to open the page again.
    WexorNativeGame::NativeA32InputFrame polled;
    polled.buttons = Bits({Button::Start});
    WexorNativeGame::NativeA32InputFrame guest;
    bool touch = false;
    std::uint32_t word = 0;
    bool gameplay = true;
    ASSERT_TRUE(Access::Sample(game.Session(), 0, touch, word, gameplay, polled, guest));
    EXPECT_EQ(guest.buttons & Bits({Button::Start}), 0u);
    ASSERT_TRUE(Access::Services(game.Session(), guest, gameplay));
    EXPECT_EQ(pause.Request(), TopScreenPauseRequest::OpenLastPage);
    EXPECT_EQ(pause.LastPage(), NativeA32TopScreenPage::Items);
    EXPECT_FALSE(Access::Routing(game.Session()).openLastPageRequested) << "every refresh clears the request";
}

TEST(NativeGuestRefreshBoot, TheCStickAddsUpForTheFreeCameraOrFollowsTheStick) {
    using DuomarRecomp::Input::AxisInputSample;
    const auto frame = [](std::int16_t x, std::int16_t y, bool relative) {
        WexorNativeGame::NativeA32InputFrame guest;
        guest.c_stick_x = x;
        guest.c_stick_y = y;
        guest.c_stick_relative = relative;
        return guest;
    };
    {
        SCOPED_TRACE("single screen, free camera on, mouse look");
        SingleScreenGame game("cstick_camera");
        Access::Config(game.Session()).free_camera_enabled = true;
        Access::SetMouseOwned(game.Session(), true);
        for (auto guest : {frame(10, -4, true), frame(0, 0, true), frame(5, 1, true)}) {
            ASSERT_TRUE(Access::Services(game.Session(), guest, false));
        }
        EXPECT_EQ(Access::CStick(game.Session()).Peek(), (AxisInputSample{15, -3, true}))
            << "a still mouse between moves keeps what the game has not read";
    }
    {
        SCOPED_TRACE("free camera off: an idle stick clears the movement");
        SingleScreenGame game("cstick_idle");
        Access::SetMouseOwned(game.Session(), true);
        for (auto guest : {frame(10, -4, true), frame(0, 0, true), frame(5, 1, true)}) {
            ASSERT_TRUE(Access::Services(game.Session(), guest, false));
        }
        EXPECT_EQ(Access::CStick(game.Session()).Peek(), (AxisInputSample{5, 1, true}));
        auto absolute = frame(60, 70, false);
        ASSERT_TRUE(Access::Services(game.Session(), absolute, false));
        EXPECT_EQ(Access::CStick(game.Session()).Peek(), (AxisInputSample{60, 70, false}));
    }
}

TEST(NativeGuestRefreshBoot, TheChildHoldingTheBoomerangDirectionPutsItOnTheDirectSlotAndUsesIt) {
    using DuomarRecomp::Input::Button;
    using WexorNativeGame::TopScreenDpadAction;
    SingleScreenGame game("direct_item");
    std::string error;
    ASSERT_TRUE(game.boot.Memory().MapRegion({"game tables", 0x004D0000, 0x30000, true, false, {}}, &error)) << error;
    constexpr std::uint32_t kPlayer = 0x00530000;
    game.Word(0x0058795C, 1);  // the hero is a child
    game.Half(0x0058799C, 1);  // actions are open
    game.Word(SingleScreenGame::kContext + 0x20AC, kPlayer);
    game.Byte(0x0053CC00 + 0x52, 5);  // the boomerang's inventory slot ...
    game.Byte(0x005879E4 + 5, 14);    // ... holds it
    game.Byte(0x004DBD9A + 14, 0x21);
    Access::Config(game.Session()).dpad_child[2] = TopScreenDpadAction::Boomerang;  // left

    game.Refresh(Bits({Button::DpadLeft}));
    std::uint8_t slot = 0;
    std::uint32_t use = 0;
    std::uint32_t confirm = 0;
    ASSERT_TRUE(game.boot.Memory().Read8(0x005879E1, &slot));
    ASSERT_TRUE(game.boot.Memory().Read32(kPlayer + 0x29E4, &use));
    ASSERT_TRUE(game.boot.Memory().Read32(kPlayer + 0x29E8, &confirm));
    EXPECT_EQ(slot, 0x21);
    EXPECT_EQ(use, 3u);
    EXPECT_EQ(confirm, 1u);
    const auto& stats = Access::Routing(game.Session()).consumerStats;
    EXPECT_EQ(stats.attempts, 1u);
    EXPECT_EQ(stats.eligible, 1u);
    EXPECT_EQ(stats.direct_item_assignments, 1u);
    EXPECT_EQ(stats.direct_item_triggers, 1u);

    // Released with the item in the hand, then put away: the slot is cleared once.
    game.Byte(kPlayer + 0x1A9, 0x21);
    game.Byte(kPlayer + 0x1AC, 0x21);
    game.Refresh(0);
    game.Byte(kPlayer + 0x1A9, 0);
    game.Byte(kPlayer + 0x1AC, 0);
    game.Refresh(0);
    ASSERT_TRUE(game.boot.Memory().Read8(0x005879E1, &slot));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(stats.direct_item_clears, 1u);
    EXPECT_EQ(stats.direct_item_triggers, 1u);
    game.Refresh(0);
    EXPECT_EQ(stats.direct_item_clears, 1u);
}

TEST(NativeGuestRefreshBoot, ARefusedGspRelayGivesEachCompletionItsMessage) {
    struct Case {
        const char* name;
        std::function<void(Drain&)> submit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"draw completion", [](Drain& d) { d.List(1, true); },
         "native PICA draw completion could not enter the GSP relay queue"},
        {"display transfer completion",
         [](Drain& d) {
             d.List(1, false);
             d.Transfer(0x6000);
         },
         "native PICA display transfer completion could not enter the GSP relay queue"},
        {"memory fill completion", [](Drain& d) { d.Fill(); },
         "native PICA memory fill completion could not enter the GSP relay queue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Booted but not refreshed: the guest has not mapped its interrupt relay yet.
        Drain drain(std::string("drain_refused_") + std::to_string(&c - cases.data()), false, false);
        c.submit(drain);
        EXPECT_EQ(ThrownBy([&] { Access::Drain(*drain.session); }), c.message);
    }
}

}  // namespace
