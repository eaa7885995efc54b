// The window session's setup over the boot package, headless: the real console services, the version-2
// title module and the engine context without a window. Each setup runs in a forked child, because the
// engine context, the graphics settings and the environment switches exist once per process; the child
// reports what it saw as key=value lines, its standard output and error go to files the test reads.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context/EngineHostContext.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/app/window/support/HeadlessBootSession.h"
#include "tests/support/Isolated.h"
#include "vuri/Context.h"
#include "vuri/audio/AudioPlayer.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace WexorA32Window {

// What a test reads of a session after its setup.
struct SetupSession {
    using Report = std::map<std::string, std::string>;

    // This and the helpers below run only inside the forked child, where the session lives. The
    // parent process sees nothing but the text that the child writes to its files.
    static void Setup(NativeA32WindowSession& session) { session.Setup(); }
    // Dereferences the library without a check, so Setup must have returned first. The callers are
    // `after` callbacks, which RunSetup skips when Setup throws.
    static WexorNativeGame::SavestateLibrary& Library(NativeA32WindowSession& session) {
        return *session.Members().savestates_.State().savestateLibrary;
    }
    // Handles the request a test has queued with the library's Request; the result is read
    // afterwards from LastOutcome.
    static void ServiceRequests(NativeA32WindowSession& session) { session.ServiceSavestateRequests(); }
    // Takes the state as a value, so a test can reach the settings step with a default-constructed
    // state and needs no state file.
    static void ApplySettings(NativeA32WindowSession& session,
                              const WexorNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings) {
        session.Members().savestates_.ApplyLoadedSavestateSettings(state, withSettings);
    }
    // Refers to the live text, which a later ApplySettings call changes. Copy it, as the tests do
    // by assigning it to the report, before making another call.
    static const std::string& Note(NativeA32WindowSession& session) {
        return session.Members().savestates_.State().savestateError;
    }
    // Throws std::runtime_error when the scheduler refuses its section, so a caller that feeds it
    // a damaged state has to catch.
    static void RestoreTiming(NativeA32WindowSession& session,
                              const WexorNativeGame::NativeA32SavestateRuntimeState& state) {
        session.Members().savestates_.RestoreSavestateTiming(state);
    }
    // The timing sections as the session's save fills them.
    static WexorNativeGame::NativeA32SavestateRuntimeState CapturedTiming(NativeA32WindowSession& session) {
        // Each section's available flag is set together with its data, because a section without
        // the flag is counted as absent on restore. The frame rate policy and the presentation
        // scheduler are dereferenced, so this too needs a finished Setup.
        WexorNativeGame::NativeA32SavestateRuntimeState state;
        state.gameplay_clock_available = true;
        state.timing_mode = session.Members().frameRateContract_.mode;
        state.gameplay_clock = session.Members().frameRatePolicy_->GameplayClock().CaptureState();
        state.presentation_scheduler_available = true;
        state.presentation_scheduler = session.Members().frame_.State().presentationScheduler->CaptureState();
        state.frame_rate_policy_available = true;
        state.frame_rate_policy_temporal_state = session.Members().frameRatePolicy_->CaptureTemporalState();
        return state;
    }
    // Gives the running counters, not a snapshot. A test that compares the effect of two calls
    // copies the struct after each one.
    static const NativeSavestateStats& SavestateStats(NativeA32WindowSession& session) {
        return session.Members().savestates_.State().savestateStats;
    }

    // Also runs after a Setup that threw, when any part may not exist yet. Parts held by pointer
    // are therefore tested before they are read, and details of an absent part are left out of the
    // report, where SetupOutcome answers "<missing>" for them.
    static Report Inspect(NativeA32WindowSession& session) {
        using namespace WexorNativeGame;
        Report report;
        NativeSessionMembers& members = session.Members();
        // Writes "0" as well as "1", so a key reported through it is present even when the answer
        // is no. That lets a test tell an absent part from a key that was never reported.
        auto flag = [&](const char* key, bool value) { report[key] = value ? "1" : "0"; };
        // A recorded guest run is the sign that the guest was started; tests use this key to show
        // that a failed setup stopped before the boot.
        flag("booted", members.refresh_.State().lastGuestRun.has_value());
        if (members.refresh_.State().lastGuestRun) {
            report["run_status"] = std::to_string(members.refresh_.State().lastGuestRun->status);
        }
        flag("manifest", members.manifest_.has_value());
        flag("services", members.hostServices_ != nullptr);
        flag("process", members.process_ != nullptr);
        flag("ui_bridge", members.uiBridge_ != nullptr);
        // The bridge watches the single-screen items runtime's D-pad picker.
        flag("ui_bridge_wide_items", members.uiBridge_ != nullptr && members.wideItemsRuntime_.has_value() &&
                                         members.uiBridge_->wide_items == &*members.wideItemsRuntime_);
        flag("view", members.physicalMemoryView_ != nullptr);
        flag("queue", members.submissionQueue_ != nullptr);
        flag("dsp", members.dspHle_ != nullptr);
        flag("semantic_trace", members.semanticTrace_ != nullptr);
        flag("presentation_scheduler", members.frame_.State().presentationScheduler != nullptr);
        flag("pacer", members.frame_.State().refreshPacer != nullptr);
        flag("frame_rate_policy", members.frameRatePolicy_ != nullptr);
        flag("savestate_library", members.savestates_.State().savestateLibrary != nullptr);
        flag("language", members.languageSettings_ != nullptr);
        flag("engine_context", Vuri::Context::GetRawInstance() != nullptr);
        flag("window", members.window_ != nullptr);
        flag("rendering_api", members.renderingApi_ != nullptr);
        flag("memory_access", members.links_.PhysicalMemoryAccessInstalled());
        flag("stream_worker", members.renderStream_.CurrentMode() == NativeRenderCommandStream::Mode::Worker);
        // The null tests come before the comparison because the frontend is dereferenced, and
        // because a null sink would equal a null queue and pass for a connected one. The cast
        // turns the queue into the packet sink base type that the frontend holds.
        flag("packet_sink", members.picaFrontend_ != nullptr && members.submissionQueue_ != nullptr &&
                                members.picaFrontend_->PacketSink() ==
                                    static_cast<WexorPicaPacketSink*>(members.submissionQueue_.get()));
        flag("services_frontend", members.hostServices_ != nullptr &&
                                      members.hostServices_->Config().pica_frontend == members.picaFrontend_.get());
        flag("oxbrim_host", members.hostServices_ != nullptr && members.hostServices_->Config().oxbrim_frontend);
        // Compares function addresses, so the flag tells that this very function is installed and
        // not merely that some callback is.
        flag("native_block_callback", members.process_ != nullptr && members.process_->InstalledNativeBlockCallback() ==
                                                                         &ExecuteProductTopScreenHook);
        flag("block_entry_callback", members.process_ != nullptr && members.process_->InstalledBlockEntryCallback() ==
                                                                        &ApplyNativeWidescreenProjectionPolicy);
        // True only when the pointer leads to this session's own bridge. The frame rate test
        // expects it for the Enhanced60 timing alone.
        flag("temporal_bridge", members.projectionState_.temporalBridge == &members.playerTemporalBridge_);
        flag("parallel", members.links_.ParallelPresentation());
        flag("pacing_trace", members.frame_.State().pacingTrace);
        flag("frame_time_distribution", members.frame_.State().benchmarkStats.frame_time_distribution != nullptr);
        report["watched_ranges"] = std::to_string(members.refresh_.State().watchedRanges.size());
        // With no process the key is left out altogether, so it reads "<missing>" and not "0".
        if (members.process_ != nullptr) {
            flag("watch_active", members.process_->Memory().WatchActive());
        }
        // The three numbers are sample rate, sample length and desired buffering, as in
        // "32728/160/3273".
        if (members.audioPlayer_ != nullptr) {  // the engine context's player, with the format setup chose
            report["audio"] = std::to_string(members.audioPlayer_->GetSampleRate()) + "/" +
                              std::to_string(members.audioPlayer_->GetSampleLength()) + "/" +
                              std::to_string(members.audioPlayer_->GetDesiredBuffered());
        }
        // The timing mode is written as its enum number, followed by whether a loaded state is
        // checked against it, as in "1/checked" for the enumerator with value 1.
        report["savestate_timing"] =
            std::to_string(static_cast<int>(members.savestates_.State().savestateCompatibility.timing_mode)) + "/" +
            (members.savestates_.State().savestateCompatibility.check_timing_mode ? "checked" : "unchecked");
        // Code digest, process name and source snapshot in this order, joined by '|'. The first
        // test cuts the snapshot off after the last '|' and looks for the process name between two
        // of them, so changing the order breaks both.
        report["compat"] = members.savestates_.State().savestateCompatibility.code_bin_sha256 + "|" +
                           members.savestates_.State().savestateCompatibility.process_name + "|" +
                           members.savestates_.State().savestateCompatibility.a32_source_snapshot_id;
        // Translation needs the view, and the addresses to translate come from the manifest, so
        // both must exist before either mapping key is written.
        if (members.physicalMemoryView_ != nullptr && members.manifest_) {
            // Readability is not asked: the guest may not have touched the heap by its first wait.
            const auto heap =
                members.physicalMemoryView_->TranslateGuest(members.manifest_->linear_heap.base_address, 1);
            flag("heap_mapped", heap && *heap == kPicaLinearHeapPhysical);
            // The fixture's VRAM region is named "vram", not "dmr_vram": the GPU sees no VRAM.
            bool vram = false;
            // Asks each system region's first byte whether it lands on the physical VRAM base. One
            // hit is enough; a region that does not translate counts as no hit.
            for (const auto& region : members.manifest_->system_regions) {
                const auto physical = members.physicalMemoryView_->TranslateGuest(region.address, 1);
                vram = vram || (physical && *physical == kPicaVramPhysical);
            }
            flag("vram_mapped", vram);
        }
        // Rate, paced or free, and samples per logical frame: "60/paced/2" for doubled frames,
        // "0/free/0" for the uncapped mode.
        const Frelk::Wexor::PresentationPacingPolicy& pacing = members.frame_.State().pacingPolicy;
        report["pacing"] = std::to_string(pacing.presentationRate) + "/" + (pacing.paced ? "paced" : "free") + "/" +
                           std::to_string(pacing.sampleMultiplier);
        // The policy mode's number and its multiplier. They differ from the pacing triple when the
        // gameplay timing vetoes interpolation: pacing can read "60/paced/2" while this reads
        // "0/1".
        report["composition"] = std::to_string(members.presentation_.State().activeCompositionPolicy.policyMode) + "/" +
                                std::to_string(members.presentation_.State().activeCompositionPolicy.multiplier);
        report["cadence"] = std::to_string(members.visualSampleCadence_.FixedSampleMultiplier());
        // The pacer's existence is reported above; only its state needs the pointer. An existing
        // pacer can still be disabled, as in the uncapped mode and in bounded runs.
        if (members.frame_.State().refreshPacer != nullptr) {
            flag("pacer_enabled", members.frame_.State().refreshPacer->Enabled());
            report["pacer_rate"] = std::to_string(members.frame_.State().refreshPacer->TargetRateHz());
        }
        if (members.frame_.State().presentationScheduler != nullptr) {
            report["batch_limit"] = std::to_string(members.frame_.State().presentationScheduler->BatchLimit());
        }
        // These frontend values are globals of the process and not members of the session, one
        // reason why each setup gets a child of its own.
        report["font_weight"] = SolvaneFrontend::ActiveDialogueFontWeight;
        flag("frontend_enabled", SolvaneFrontend::NativeFrontendEnabled.load());
        flag("startup_visible", SolvaneFrontend::StartupVisible);
        flag("hd_fonts", members.hdFontsLoaded_);
        // Counts of ordinary entries and of profile textures, as in "0/1" for a pack with a single
        // profile texture. The key is absent when no pack was loaded.
        if (members.textureOverridePack_ != nullptr) {
            report["texture_pack"] = std::to_string(members.textureOverridePack_->entries.size()) + "/" +
                                     std::to_string(members.textureOverridePack_->profile_textures.size());
        }
        report["hook_sites"] = std::to_string(members.hookSitePlan_.hookSites.size());
        // True only for a strictly rising list. The sort check alone lets equal neighbours
        // through, so the second test looks for them; once the list is sorted, any duplicates are
        // neighbours.
        flag("hook_sites_sorted",
             std::is_sorted(members.hookSitePlan_.hookSites.begin(), members.hookSitePlan_.hookSites.end()) &&
                 std::adjacent_find(members.hookSitePlan_.hookSites.begin(), members.hookSitePlan_.hookSites.end()) ==
                     members.hookSitePlan_.hookSites.end());
        flag("typed_dispatch", members.candidateDispatch_.typedGameplayDispatchActive);
        flag("initial_settings", members.savestates_.State().initialStateSettings.has_value());
        flag("preparation_backend", members.frame_.State().preparationBackend != nullptr);
        if (members.window_ != nullptr) {
            report["target_fps"] = std::to_string(members.window_->GetTargetFps());
        }
        flag("pica_backend", members.presentation_.PicaBackend() != nullptr);
        flag("engine_gui", members.engineGui_ != nullptr);
        flag("gui_routing", members.links_.RendererRoutingInstalled());
        // Compares addresses: the pointer has to lead to the render-side counters of this same
        // presentation state, which the windowed test expects.
        flag("render_side_stats",
             members.presentation_.State().renderChargedStats == &members.presentation_.State().renderSideStats);
        std::string tabs;
        std::string lightingTabs;  // those the host draws under "Lights & Shadows"
        // Labels are joined by '|' in the order of the snapshot. The order matters, because a test
        // requires the front end's tabs at the very start of the text.
        for (const auto& tab : Frelk::Wexor::SnapshotPanelTabs()) {
            tabs += std::string(tabs.empty() ? "" : "|") + tab->Label();
            // The null test has to come first, since building a std::string from a null pointer is
            // undefined.
            if (tab->Group() != nullptr && std::string(tab->Group()) == "Lighting") {
                lightingTabs += std::string(lightingTabs.empty() ? "" : "|") + tab->Label();
            }
        }
        report["tabs"] = tabs;
        report["lighting_tabs"] = lightingTabs;
        std::string hashes;
        // Hashes are written in decimal, in list order and with repeats kept, so the text shows
        // exactly which entries setup dropped.
        for (const std::uint64_t hash : SolvaneFrontend::InterfaceTextureHashes) {
            hashes += (hashes.empty() ? "" : "|") + std::to_string(hash);
        }
        report["interface_hashes"] = hashes;
        flag("touch_hud_bound", SolvaneFrontend::NativeTouchHud.Bound());
        // Either half of the HUD being marked valid counts as captured, so the flag is "0" only
        // when both marks are cleared.
        flag("touch_hud_captured",
             SolvaneFrontend::NativeTouchHud.itemsValid || SolvaneFrontend::NativeTouchHud.actionValid);
        // The user's folder comes before the resource folder, and the first test compares the
        // joined text in that order.
        if (members.sceneEnvironment_ != nullptr) {
            report["environments"] = members.sceneEnvironment_->UserFolder().string() + "|" +
                                     members.sceneEnvironment_->ResourceFolder().string();
        }
        return report;
    }
};

}  // namespace WexorA32Window

namespace {

namespace fs = std::filesystem;
using namespace WexorA32Window;
using Access = SetupSession;

// The entry name that most of these tests hand to the isolation macro. The single-screen and
// windowed tests pass names of their own.
constexpr const char* kEntry = "app_window_setup";

// The parent's view of one child run, rebuilt from the exit status and the files the child left
// behind. No object of the session is reachable from here.
struct SetupOutcome {
    // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS, not an exit
    // code. It is -1 until a child has run.
    int status = -1;
    std::string thrown;  // the exception text; empty when Setup returned
    std::string out;
    std::string err;
    Access::Report report;

    // Looks a key up without adding it, so it works on a const outcome. An unreported key gives
    // "<missing>", which makes a comparison with "0" or the empty string fail instead of passing
    // by accident.
    const std::string& operator[](const std::string& key) const {
        // Static, because the function returns a reference and a local string would be gone by
        // then.
        static const std::string missing = "<missing>";
        const auto found = report.find(key);
        // The found value lives as long as the outcome. For a temporary outcome, as in
        // RunSetup()["key"], it may be used only within the same expression.
        return found == report.end() ? missing : found->second;
    }
};

// One test may start many children through RunSetup. Each child gets a new session, but launch_
// and the files in dir_ stay as the previous run left them, so a test has to reset any option it
// no longer wants.
class NativeA32WindowSetupTest : public testing::Test {
protected:
    // Runs Setup in a child with the environment changes (a null value unsets), after `prepare`.
    using After = std::function<void(NativeA32WindowSession&, Access::Report&)>;
    // `after` runs in the child once Setup has returned and may add to the report.
    SetupOutcome RunSetup(const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {},
                          const std::function<void()>& prepare = {}, const After& after = {}) {
        // Removes the previous run's files first. Otherwise a child that dies before it writes its
        // report would appear to have produced the old one.
        for (const char* name : {"stdout.txt", "stderr.txt", "thrown.txt", "report.txt"}) {
            fs::remove(dir_ / name);
        }
        // The variables are changed before `prepare` is called, so `prepare` already sees the new
        // environment.
        const auto setEnvironment = [&] {
            for (const auto& [name, value] : environment) {
                // A present but empty value sets the variable to the empty string, which differs
                // from unsetting it. Several case tables test both.
                if (value) {
                    // The last argument makes the new value replace an inherited one.
                    setenv(name.c_str(), value->c_str(), 1);
                } else {
                    unsetenv(name.c_str());
                }
            }
            if (prepare) {
                prepare();
            }
        };
        const int status = boot_.RunInChild(
            [&] {
                // Declared outside the try block so that a session whose Setup threw is still
                // alive for Inspect. It is destroyed at the end of this function, after the report
                // has been written.
                NativeA32WindowSession session(launch_);
                // Stays false when Setup throws, which keeps `after` away from a half-built
                // session.
                bool setUp = false;
                try {
                    Access::Setup(session);
                    setUp = true;
                } catch (const std::exception& error) {
                    // Written only on an exception. After a normal return the file does not exist,
                    // and the outcome's exception text is empty.
                    std::ofstream(dir_ / "thrown.txt") << error.what();
                }
                // Taken before `after` runs, so the keys describe the session as Setup left it,
                // whatever the callback does to it next.
                Access::Report inspected = Access::Inspect(session);
                if (setUp && after) {
                    after(session, inspected);
                }
                std::ofstream file(dir_ / "report.txt");
                for (const auto& [key, value] : inspected) {
                    // One line for each key, so a value must not contain a line break: the rest of
                    // it would be parsed as another line, or dropped if it has no equals sign.
                    file << key << '=' << value << '\n';
                }
            },
            setEnvironment);
        SetupOutcome outcome;
        outcome.status = status;
        outcome.thrown = boot_.Read("thrown.txt");
        outcome.out = boot_.Read("stdout.txt");
        outcome.err = boot_.Read("stderr.txt");
        std::istringstream lines(boot_.Read("report.txt"));
        for (std::string line; std::getline(lines, line);) {
            // Splits at the first equals sign only, so a value may contain more of them but a key
            // may not.
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                outcome.report[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        // Checked here for each run, so a child that crashes or exits with an error fails the test
        // even if the caller looks at nothing else. It is an EXPECT because GoogleTest's fatal
        // assertions work only in functions that return void.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << outcome.err;
        return outcome;
    }

    // Has to stay the first of the three members: the two references below are bound to parts of
    // it, and members are initialised in the order of declaration.
    HeadlessBootSession boot_{"wexor_setup_"};
    const fs::path& dir_ = boot_.Dir();
    // A reference to the launch the child's session is built from, so a change made before
    // RunSetup takes effect in the next run and lasts for the later ones.
    WexorNativeGameLaunch& launch_ = boot_.Launch();
};

TEST_F(NativeA32WindowSetupTest, AHeadlessSetupBootsTheGuestToItsFirstWaitWithEveryPartEngaged) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const SetupOutcome setup = RunSetup();
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["booted"], "1");
    // The report holds the status as a number, so the expected enumerator is converted the same
    // way.
    EXPECT_EQ(setup["run_status"], std::to_string(static_cast<int>(WexorNativeGame::NativeA32RunStatus::AllWaiting)));
    // The names are Inspect's keys. A misspelled one would read "<missing>" and fail, so the list
    // cannot pass by checking nothing.
    for (const char* engaged : {"manifest",
                                "services",
                                "process",
                                "ui_bridge",
                                "ui_bridge_wide_items",
                                "view",
                                "queue",
                                "dsp",
                                "semantic_trace",
                                "presentation_scheduler",
                                "pacer",
                                "frame_rate_policy",
                                "savestate_library",
                                "language",
                                "engine_context",
                                "packet_sink",
                                "services_frontend",
                                "native_block_callback",
                                "heap_mapped",
                                "hook_sites_sorted"}) {
        EXPECT_EQ(setup[engaged], "1") << engaged;
    }
    // The block-entry hub is installed at the hook sites.
    EXPECT_EQ(setup["block_entry_callback"], "1");
    // Headless: no window, rendering API or renderer callbacks, and the stream stays inline even though
    // parallel presentation is chosen.
    for (const char* absent : {"window", "rendering_api", "memory_access", "stream_worker", "vram_mapped"}) {
        EXPECT_EQ(setup[absent], "0") << absent;
    }
    // The launch's choice is kept although the stream worker is off; the two keys are separate on
    // purpose, one for the choice and one for its effect.
    EXPECT_EQ(setup["parallel"], "1");
    // The buffering is the floor of the audio rule: a tenth of 32728 is 3272.8, which becomes
    // 3273.
    EXPECT_EQ(setup["audio"], "32728/160/3273");
    // Only a count above zero is required, since the exact number depends on the hook plan and not
    // on the behaviour tested here.
    EXPECT_NE(setup["hook_sites"], "0");
    // The fixture's manifest gives the code image's digest and the process name; the snapshot is the build's.
    const std::string compat = setup["compat"];
    // Takes what follows the last '|', which is the snapshot because Inspect writes it as the
    // third part.
    const std::string snapshot = compat.substr(compat.rfind('|') + 1);
    // The form is checked apart from the value: 16 lower-case hexadecimal digits, so an empty or
    // unformatted identifier fails even if both sides agreed on it.
    EXPECT_EQ(snapshot.size(), 16u);
    EXPECT_EQ(snapshot.find_first_not_of("0123456789abcdef"), std::string::npos) << snapshot;
    EXPECT_EQ(snapshot, NativeA32SourceSnapshotId());
    EXPECT_NE(compat.find("|fixture|"), std::string::npos) << compat;
    // A plain start-up prints nothing on standard output. Later tests rely on this when they
    // compare the whole text or its beginning.
    EXPECT_EQ(setup.out, "");
    EXPECT_EQ(setup["environments"],
              (dir_ / "environments").string() + "|" + (dir_ / "resources" / "environments").string());
}

// A screenshot is no longer refused; a schedule or timeline file that cannot be used ends setup with its
// own message, naming the file.
TEST_F(NativeA32WindowSetupTest, ScriptedRunFilesAreReadAndBadOnesEndSetup) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    launch_.screenshotPath = dir_ / "shot.bmp";
    const SetupOutcome screenshot = RunSetup();
    EXPECT_EQ(screenshot.thrown, "");
    EXPECT_EQ(screenshot["booted"], "1");

    // Clears the option just tested before the next is set, because launch_ carries over between
    // runs. The same happens with the schedule below; otherwise its error would end the run before
    // the timeline is judged.
    launch_.screenshotPath.clear();
    launch_.graphicsSettingsSchedulePath = dir_ / "missing-schedule.json";
    EXPECT_EQ(RunSetup().thrown, "cannot open graphics settings schedule " + (dir_ / "missing-schedule.json").string());

    launch_.graphicsSettingsSchedulePath.clear();
    launch_.inputTimelinePath = dir_ / "timeline.json";
    // Well-formed JSON with a foreign schema name, so it is the schema that is refused and not the
    // syntax. The temporary stream closes at the end of the statement, so the child finds the
    // complete file.
    std::ofstream(launch_.inputTimelinePath, std::ios::binary) << R"({"schema": "other", "segments": []})";
    EXPECT_EQ(RunSetup().thrown, "unsupported native input timeline schema: " + launch_.inputTimelinePath.string());
}

}  // namespace

namespace {

TEST_F(NativeA32WindowSetupTest, OnlyTheThreeLowerCaseRendererNamesPass) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // An empty `thrown` marks a name that must be accepted; otherwise it is the exact message.
    // "Vulkan" differs from an accepted name only in its capital, which shows that the comparison
    // respects case.
    const struct {
        const char* name;
        const char* thrown;
    } cases[] = {
        {"Vulkan", "the native process requires the OpenGL or NRI/Vulkan backend"},
        {"metal", "the native process requires the OpenGL or NRI/Vulkan backend"},
        {"nri", ""},
        {"opengl", ""},
        {"vulkan", ""},
    };
    for (const auto& test : cases) {
        launch_.renderer = test.name;
        const SetupOutcome setup = RunSetup();
        EXPECT_EQ(setup.thrown, test.thrown) << test.name;
        // Ties the boot to the refusal: a refused name must stop the start-up before the guest
        // runs, and an accepted one must let it through.
        EXPECT_EQ(setup["booted"], test.thrown[0] == '\0' ? "1" : "0") << test.name;
    }
}

TEST_F(NativeA32WindowSetupTest, ParallelPresentationFollowsTheEnvironmentOnlyForASingleZeroOrOne) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // "0" and "1" are paired with the opposite launch choice to show that they override it. The
    // other values must leave the choice alone. "00" with the choice on would turn it off if read
    // as a number, and " 1" with the choice off would turn it on if blanks were skipped.
    const struct {
        std::optional<std::string> environment;
        bool launchChoice;
        const char* parallel;
    } cases[] = {
        {"0", true, "0"}, {"1", false, "1"}, {"true", false, "0"},       {"true", true, "1"}, {"00", true, "1"},
        {"", false, "0"}, {"", true, "1"},   {std::nullopt, false, "0"}, {" 1", false, "0"},  {std::nullopt, true, "1"},
    };
    for (const auto& test : cases) {
        launch_.parallelPresentation = test.launchChoice;
        // An unset case removes the variable explicitly, so a value inherited from the shell that
        // runs the tests cannot decide the result.
        const SetupOutcome setup = RunSetup({{"KESTROWE_PARALLEL_PRESENTATION", test.environment}});
        const std::string label = test.environment.value_or("<unset>") + (test.launchChoice ? " on" : " off");
        EXPECT_EQ(setup["parallel"], test.parallel) << label;
        // Headless, the stream stays inline whatever the choice.
        EXPECT_EQ(setup["stream_worker"], "0") << label;
    }
}

TEST_F(NativeA32WindowSetupTest, ThePacingTraceIsOnOnlyForTheSingleCharacterOne) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // "11" catches a check of the first character only; "0" and the empty string catch a check for
    // mere presence.
    const struct {
        std::optional<std::string> environment;
        const char* trace;
    } cases[] = {{"1", "1"}, {"11", "0"}, {"0", "0"}, {"", "0"}, {std::nullopt, "0"}};
    for (const auto& test : cases) {
        const SetupOutcome setup = RunSetup({{"KESTROWE_PACING_TRACE", test.environment}});
        const std::string label = test.environment.value_or("<unset>");
        EXPECT_EQ(setup["pacing_trace"], test.trace) << label;
        // The frame-time distribution exists exactly for a pacing trace (no throughput benchmark here).
        EXPECT_EQ(setup["frame_time_distribution"], test.trace) << label;
    }
}

TEST_F(NativeA32WindowSetupTest, TheGuestRangeWatchTakesOnlyTwoFieldsANonZeroSizeAndARangeBelowTwoToThe32) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // Both fields are hexadecimal, so "8000000:100" covers 0x100 bytes from 0x8000000. `first`
    // echoes the raw text, the number of fields read and their values; a field that could not be
    // read shows as 0. "1000" gives parsed=1 and "zz" gives parsed=0, and neither activates a
    // watch nor prints a second line.
    const struct {
        const char* raw;
        const char* first;
        const char* second;  // the active line, the refusal, or nothing
        const char* ranges;
    } cases[] = {
        {"1000", "KESTROWE_WATCH_GUEST_RANGE raw='1000' parsed=1 start=0x1000 size=0x0\n", "", "0"},
        {"1000:0", "KESTROWE_WATCH_GUEST_RANGE raw='1000:0' parsed=2 start=0x1000 size=0x0\n", "", "0"},
        {"zz", "KESTROWE_WATCH_GUEST_RANGE raw='zz' parsed=0 start=0x0 size=0x0\n", "", "0"},
        {"8000000:100", "KESTROWE_WATCH_GUEST_RANGE raw='8000000:100' parsed=2 start=0x8000000 size=0x100\n",
         "KESTROWE_WATCH_GUEST_RANGE active=1 ranges=1\n", "1"},
        {"FFFFFF00:FF", "KESTROWE_WATCH_GUEST_RANGE raw='FFFFFF00:FF' parsed=2 start=0xFFFFFF00 size=0xFF\n",
         "KESTROWE_WATCH_GUEST_RANGE active=1 ranges=1\n", "1"},
        // Ends that do not fit 32 bits are refused, not truncated into some other range.
        {"FFFFF000:2000", "KESTROWE_WATCH_GUEST_RANGE raw='FFFFF000:2000' parsed=2 start=0xFFFFF000 size=0x2000\n",
         "KESTROWE_WATCH_GUEST_RANGE refused: the range passes the end of the guest space\n", "0"},
        {"FFFFFF00:100", "KESTROWE_WATCH_GUEST_RANGE raw='FFFFFF00:100' parsed=2 start=0xFFFFFF00 size=0x100\n",
         "KESTROWE_WATCH_GUEST_RANGE refused: the range passes the end of the guest space\n", "0"},
        {"100000000:10", "KESTROWE_WATCH_GUEST_RANGE raw='100000000:10' parsed=2 start=0x100000000 size=0x10\n",
         "KESTROWE_WATCH_GUEST_RANGE refused: the range passes the end of the guest space\n", "0"},
    };
    // The limit lies where start plus size reaches 0x100000000. FFFFFF00 plus FF is FFFFFFFF and
    // passes; FFFFFF00 plus 100 is 100000000 and is refused. Cut to 32 bits, FFFFF000 plus 2000
    // would end at 0x1000, below its own start.
    for (const auto& test : cases) {
        const SetupOutcome setup = RunSetup({{"KESTROWE_WATCH_GUEST_RANGE", std::string(test.raw)}});
        ASSERT_EQ(setup.thrown, "") << test.raw;
        // Compares all of standard error, so any additional message from setup fails the case too.
        EXPECT_EQ(setup.err, std::string(test.first) + test.second) << test.raw;
        EXPECT_EQ(setup["watched_ranges"], test.ranges) << test.raw;
        // The same column serves for the flag, because a case activates either no range or exactly
        // one.
        EXPECT_EQ(setup["watch_active"], test.ranges) << test.raw;
    }
    // Unset: no line at all.
    const SetupOutcome quiet = RunSetup({{"KESTROWE_WATCH_GUEST_RANGE", std::nullopt}});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet["watch_active"], "0");
}

TEST_F(NativeA32WindowSetupTest, TheFrameRateModeChoosesThePacingAndTheTimingModeMayVetoInterpolation) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    using Frelk::Wexor::FrameRateMode;
    using WexorNativeGame::GameplayTimingMode;
    // The first four rows use the timing that allows interpolation, and there the composition and
    // the cadence follow the frame rate mode. In the last two rows the timing vetoes it: the pacer
    // still runs at 60 or 90, but composition falls back to "0/1" and the cadence to "0".
    const struct {
        // Used only in the failure label. The value that reaches the child is the spelled name, so
        // the two columns have to be kept in step by hand.
        FrameRateMode mode;
        const char* name;  // as the graphics settings' environment override spells it
        GameplayTimingMode timing;
        const char* pacing;  // rate/paced/multiplier
        const char* composition;
        const char* cadence;
        const char* pacerEnabled;
        const char* pacerRate;
    } cases[] = {
        {FrameRateMode::Original30, "Original30", GameplayTimingMode::Native30Interpolated, "30/paced/1", "0/1", "0",
         "1", "30"},
        {FrameRateMode::Interpolated2x, "Interpolated2x", GameplayTimingMode::Native30Interpolated, "60/paced/2", "1/2",
         "2", "1", "60"},
        {FrameRateMode::Interpolated3x, "Interpolated3x", GameplayTimingMode::Native30Interpolated, "90/paced/3", "2/3",
         "3", "1", "90"},
        {FrameRateMode::Uncapped, "Uncapped", GameplayTimingMode::Native30Interpolated, "0/free/0", "3/0", "0", "0",
         "0"},
        {FrameRateMode::Interpolated2x, "Interpolated2x", GameplayTimingMode::Native30NoInterpolation, "60/paced/2",
         "0/1", "0", "1", "60"},
        {FrameRateMode::Interpolated3x, "Interpolated3x", GameplayTimingMode::Enhanced60, "90/paced/3", "0/1", "0", "1",
         "90"},
    };
    for (const auto& test : cases) {
        launch_.gameplayTiming = test.timing;
        // The mode is chosen through the environment while the timing goes through the launch, so
        // the two inputs vary independently.
        const SetupOutcome setup = RunSetup({{"WEXOR_GRAPHICS_FRAME_RATE", std::string(test.name)}});
        const std::string label =
            std::to_string(static_cast<int>(test.mode)) + " " + WexorNativeGame::GameplayTimingModeName(test.timing);
        ASSERT_EQ(setup.thrown, "") << label;
        EXPECT_EQ(setup["pacing"], test.pacing) << label;
        EXPECT_EQ(setup["composition"], test.composition) << label;
        EXPECT_EQ(setup["cadence"], test.cadence) << label;
        EXPECT_EQ(setup["pacer_enabled"], test.pacerEnabled) << label;
        EXPECT_EQ(setup["pacer_rate"], test.pacerRate) << label;
        // Only the enhanced mode's block entries reach the player temporal bridge.
        EXPECT_EQ(setup["temporal_bridge"], test.timing == GameplayTimingMode::Enhanced60 ? "1" : "0") << label;
        // A state is loaded only under the gameplay timing it was saved with.
        EXPECT_EQ(setup["savestate_timing"], std::to_string(static_cast<int>(test.timing)) + "/checked") << label;
    }
}

TEST_F(NativeA32WindowSetupTest, ABoundedOrBenchmarkRunIsNotPacedAndOnlyTheBenchmarkMeasuresFrameTimes) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // The four rows are every combination of bounded and benchmark. Either one turns the pacer
    // off, but only the benchmark creates the frame time distribution: 100 frames without it gives
    // "0" in both columns.
    const struct {
        std::uint32_t frames;
        bool benchmark;
        const char* pacerEnabled;
        const char* distribution;
    } cases[] = {{0, false, "1", "0"}, {100, false, "0", "0"}, {0, true, "0", "1"}, {100, true, "0", "1"}};
    for (const auto& test : cases) {
        // Both fields are assigned in each round, so no value from the previous row remains in
        // launch_.
        launch_.frameCount = test.frames;
        launch_.throughputBenchmark = test.benchmark;
        const SetupOutcome setup = RunSetup();
        const std::string label = std::to_string(test.frames) + (test.benchmark ? " benchmark" : "");
        EXPECT_EQ(setup["pacer_enabled"], test.pacerEnabled) << label;
        EXPECT_EQ(setup["frame_time_distribution"], test.distribution) << label;
    }
}

TEST_F(NativeA32WindowSetupTest, TheDialogueFontWeightIsRegularOnlyWhenSpelledSoAndAMissingPackIsSilent) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // Without font_coverage.zip nothing is said and the fonts stay native.
    const SetupOutcome native = RunSetup();
    EXPECT_EQ(native.err, "");
    EXPECT_EQ(native["hd_fonts"], "0");

    // Without a texture pack the pack's folder is the working folder, where the child runs.
    std::ofstream(dir_ / "font_coverage.zip") << "not a pack";
    // Only the exact lower-case word selects the regular weight. Other spellings, unknown words
    // and the empty string fall back to bold without an error.
    const struct {
        const char* configured;
        const char* weight;
    } cases[] = {{"regular", "regular"}, {"Regular", "bold"}, {"REGULAR", "bold"}, {"light", "bold"}, {"", "bold"}};
    for (const auto& test : cases) {
        // Replaces the whole configuration for each case. The stream is a temporary that closes at
        // the end of the statement, before the child reads the file.
        std::ofstream(launch_.configPath, std::ios::trunc)
            << "{\"Interface\": {\"DialogueFontWeight\": \"" << test.configured << "\"}}\n";
        const SetupOutcome setup = RunSetup();
        ASSERT_EQ(setup.thrown, "") << test.configured;
        EXPECT_EQ(setup["font_weight"], test.weight) << test.configured;
        // The pack is found but cannot be used: said once on standard error, and the run goes on.
        EXPECT_EQ(setup.err, "HD font coverage unavailable; re-run Anvren: cannot open HD font coverage pack\n")
            << test.configured;
        EXPECT_EQ(setup["hd_fonts"], "0") << test.configured;
        EXPECT_EQ(setup["booted"], "1") << test.configured;
    }
}

TEST_F(NativeA32WindowSetupTest, AStructuralScenarioFailsBeforeAnyFontOrPackIsRead) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // A font pack beside the texture pack, and a texture pack that cannot load: either would speak first
    // if the scenario were checked after them.
    fs::create_directories(dir_ / "pack");
    std::ofstream(dir_ / "pack" / "font_coverage.zip") << "not a pack";
    // Only the font pack beside it is written. This path names a file that does not exist yet, so
    // reaching the pack step gives a recognisable error.
    launch_.topScreenTextureOverridesPath = (dir_ / "pack" / "overrides.zip").string();
    launch_.scenarioId = "no-such-scenario";
    launch_.scenarioCatalogPath = dir_ / "scenarios.json";
    const SetupOutcome setup = RunSetup();
    EXPECT_EQ(setup.thrown, "cannot open structural scenario catalog: " + launch_.scenarioCatalogPath.string());
    // An empty standard error proves the order: had the font pack been opened first, its complaint
    // would be here.
    EXPECT_EQ(setup.err, "");
    EXPECT_EQ(setup["booted"], "0");
    // The console services are not built either, so the scenario check stands ahead of them as
    // well.
    EXPECT_EQ(setup["services"], "0");

    // A catalog that loads but lists no such scenario ends the start-up as early.
    std::ofstream(launch_.scenarioCatalogPath)
        << R"({"format": "wexor_structural_scenario_catalog_v2", "source_policy": "developer",
               "runtime_contract": {"request_transition_function": 1, "prepare_transition_effect_function": 2,
                 "direct_call_return_address": 3, "current_entrance_address": 4, "play_scene_id_offset": 5,
                 "pending_entrance_offset": 0, "pending_trigger_offset": 0, "transition_effect_offset": 0,
                 "transition_trigger": 20,
                 "accepted_transition_identity": "requested_entrance_observed_before_target_scene",
                 "native_departure_completion": "complete_after_settle"},
               "summary": {"recipe_count": 0, "unique_scene_count": 0}, "recipes": []})";
    const SetupOutcome unknown = RunSetup();
    // The file is now accepted and the lookup of the identifier fails instead. The catalog's
    // summary counts are zero to agree with its empty recipe list.
    EXPECT_EQ(unknown.thrown, "unknown structural scenario: no-such-scenario");
    EXPECT_EQ(unknown.err, "");
    EXPECT_EQ(unknown["booted"], "0");

    // A listed scenario is selected and announced; the start-up then goes on to the (missing) pack.
    std::ofstream(launch_.scenarioCatalogPath)
        << R"({"format": "wexor_structural_scenario_catalog_v2", "source_policy": "developer",
               "runtime_contract": {"request_transition_function": 1, "prepare_transition_effect_function": 2,
                 "direct_call_return_address": 3, "current_entrance_address": 4, "play_scene_id_offset": 5,
                 "pending_entrance_offset": 0, "pending_trigger_offset": 0, "transition_effect_offset": 0,
                 "transition_trigger": 20,
                 "accepted_transition_identity": "requested_entrance_observed_before_target_scene",
                 "native_departure_completion": "complete_after_settle"},
               "summary": {"recipe_count": 1, "unique_scene_count": 1},
               "recipes": [{"id": "no-such-scenario", "category": "c", "entrance_index": 420, "scene_id": 85,
                 "local_entrance_index": 0, "field": 0, "scene_path": "scenes/forest.bin",
                 "scene_source_basename": "b", "scene_index_symbol": "s", "semantic_scene": "forest",
                 "validation_status": "v", "reference_kinds": "k", "reference_use_count": 0,
                 "coverage": {"setup_count": 0, "gameplay_setup_count": 0, "cutscene_setup_count": 0,
                   "spawn_count": 0, "transition_actor_count": 0, "light_setting_count": 0,
                   "cutscene_reference_count": 0, "actor_placement_count": 0, "decoded_light_record_count": 0,
                   "cutscene_source_count": 0, "unresolved_command_count": 0},
                 "execution": {"settle_frames": 1, "capture_frames": 1, "ready_timeout_guest_frames": 1}}]})";
    const SetupOutcome selected = RunSetup();
    EXPECT_EQ(selected.thrown, "cannot load TopScreen texture overrides: cannot open TopScreen texture override pack");
    // The path and the number come from the recipe's scene_path and entrance_index. The
    // announcement is on standard output although the run ends with an error, which places the
    // selection before the pack is loaded.
    EXPECT_NE(selected.out.find(
                  "wexor_native_game: structural scenario no-such-scenario selects scenes/forest.bin entrance 420\n"),
              std::string::npos)
        << selected.out;

    // Without the scenario the pack step is reached: a missing pack and a damaged one end the start-up with
    // the pack's message, after the font pack was looked at.
    launch_.scenarioId.clear();
    const SetupOutcome missing = RunSetup();
    EXPECT_EQ(missing.thrown, "cannot load TopScreen texture overrides: cannot open TopScreen texture override pack");
    EXPECT_NE(missing.err.find("HD font coverage unavailable"), std::string::npos) << missing.err;
    // Inspect writes this key only for a loaded pack, so its absence shows that none was kept.
    EXPECT_EQ(missing["texture_pack"], "<missing>");

    // A version 2 pack with no entry and one 1 x 1 profile texture of two bytes {7, 9}.
    std::string valid("WXTU\x02\0\0\0\0\0\0\0\x01\0\0\0", 16);
    const std::string profile("\x01\0\0\0\x01\0\x01\0\x0D\0\0\0\x02\0\0\0", 16);
    // Computes the 64-bit FNV-1a hash of the two payload bytes: for each byte an XOR and then a
    // multiplication that wraps at 64 bits. It has to cover the same bytes, in the same order, as
    // the payload appended below.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : {std::uint8_t{7}, std::uint8_t{9}}) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    valid += profile;
    for (int i = 0; i < 8; ++i) {
        // Appends the hash with its lowest byte first; each round shifts the next eight bits down
        // and keeps only those.
        valid += static_cast<char>(hash >> (8 * i));
    }
    valid += "a\x07\x09";
    // Drops the final byte, so one of the two payload bytes is gone while the header still
    // announces both. The header and hash are those of the valid pack, which leaves the payload as
    // the only thing to refuse.
    std::ofstream(launch_.topScreenTextureOverridesPath, std::ios::binary) << valid.substr(0, valid.size() - 1);
    const SetupOutcome damaged = RunSetup();
    EXPECT_EQ(damaged.thrown, "cannot load TopScreen texture overrides: invalid TopScreen profile texture payload");

    std::ofstream(launch_.topScreenTextureOverridesPath, std::ios::binary | std::ios::trunc) << valid;
    const SetupOutcome loaded = RunSetup();
    EXPECT_EQ(loaded.thrown, "");
    // No ordinary entry and one profile texture, the content described in the pack's header.
    EXPECT_EQ(loaded["texture_pack"], "0/1");
}

TEST_F(NativeA32WindowSetupTest, TheFrontEndProfileDefersUpToFourRefreshesAndHidesItsStartScreenForALoadedState) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // The two Wexor rows differ only in timing and expect the same limit of 2, so the higher limit
    // of 4 belongs to the Oxbrim profile and not to a timing mode.
    const struct {
        WexorNativeGame::WexorUiProfile profile;
        WexorNativeGame::GameplayTimingMode timing;
        const char* batchLimit;
        const char* frontend;
    } cases[] = {
        {WexorNativeGame::WexorUiProfile::Oxbrim, WexorNativeGame::GameplayTimingMode::Native30Interpolated, "4", "1"},
        {WexorNativeGame::WexorUiProfile::Wexor, WexorNativeGame::GameplayTimingMode::Native30Interpolated, "2", "0"},
        {WexorNativeGame::WexorUiProfile::Wexor, WexorNativeGame::GameplayTimingMode::Enhanced60, "2", "0"},
    };
    for (const auto& test : cases) {
        launch_.uiProfile = test.profile;
        launch_.gameplayTiming = test.timing;
        const SetupOutcome setup = RunSetup();
        const std::string label = WexorNativeGame::WexorUiProfileName(test.profile);
        ASSERT_EQ(setup.thrown, "") << label;
        EXPECT_EQ(setup["batch_limit"], test.batchLimit) << label;
        EXPECT_EQ(setup["frontend_enabled"], test.frontend) << label;
        // Without a state to load the start screen shows (the other profiles leave it as it was).
        EXPECT_EQ(setup["startup_visible"], "1") << label;
    }
    // Only the single-screen profile checks its sites; the boot program's module starts blocks at the
    // object-bank and rain sites alone, so that profile stops before the guest boots.
    launch_.uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    const SetupOutcome topScreen = RunSetup();
    // Finding the text at position 0 means that the message starts with it. The list of sites in
    // the middle is left open; only its start and its last address are fixed.
    EXPECT_EQ(topScreen.thrown.rfind("the title module does not start a block at the TopScreen sites 0x", 0), 0u)
        << topScreen.thrown;
    EXPECT_NE(topScreen.thrown.find(" 0x00478EBC; rebuild it with whole_aot_observed_sites.json"), std::string::npos)
        << topScreen.thrown;
    EXPECT_EQ(topScreen["booted"], "0");

    // A state to load hides the start screen; the state itself cannot be read in this build.
    launch_.uiProfile = WexorNativeGame::WexorUiProfile::Oxbrim;
    launch_.loadStatePath = dir_ / "start.state";
    std::ofstream(launch_.loadStatePath) << "a state";
    // No exception text is checked, since this Setup fails on the unreadable state. The two flags
    // can be read all the same because Inspect also runs after a failure.
    const SetupOutcome loaded = RunSetup();
    EXPECT_EQ(loaded["frontend_enabled"], "1");
    // Already cleared when the load fails, so the start screen is hidden before the state file is
    // read.
    EXPECT_EQ(loaded["startup_visible"], "0");
}

// The single-screen profile with the module that starts blocks at every single-screen site: over the boot
// package that holds the game's layout words the verified layout is applied before the guest boots (every
// page is unbuilt, so nothing is rebound); over the plain boot package the first word cannot be read and
// the run ends before the boot.
class NativeA32WindowSetupTopScreenTest : public NativeA32WindowSetupTest {};

// Kept apart from kEntry because this test needs a title module that starts blocks at the
// single-screen sites; the module behind the other entry stops at that check.
constexpr const char* kTopScreenEntry = "app_window_setup_topscreen";

TEST_F(NativeA32WindowSetupTopScreenTest, TheVerifiedLayoutIsAppliedOnlyOverAnImageHoldingItsWords) {
    WEXOR_REQUIRE_ISOLATED(kTopScreenEntry);
    launch_.uiProfile = WexorNativeGame::WexorUiProfile::TopScreen;
    // Points the launch at the boot package whose image holds the layout words; the profile and
    // the module stay the same for the second run below.
    launch_.processManifestPath = (fs::path(WEXOR_TOPSCREEN_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const SetupOutcome setup = RunSetup();
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["booted"], "1");
    // Fixes the whole summary, including 139 of 141 words reported as changed, so a contract that
    // is added, lost or no longer applied shows up as a different count.
    EXPECT_NE(setup.out.find("TopScreen source-port layout: contracts=102 words=141 changed_words=139 "
                             "rebound_streams=0 rebound_quads=0\n"),
              std::string::npos)
        << setup.out;

    // Only the image differs from the run above, so the refusal comes from its content and not
    // from the profile or the module.
    launch_.processManifestPath = (fs::path(WEXOR_BOOT_PACKAGE_DIR) / "manifest.json").string();
    const SetupOutcome plain = RunSetup();
    EXPECT_EQ(plain.thrown,
              "TopScreen source-port layout rejected the process image: cannot read TopScreen layout contract "
              "pause_items_page_origin at 0x506b30");
    EXPECT_EQ(plain["booted"], "0");
    // The summary must not appear for a refused image, since it announces a layout that has been
    // applied.
    EXPECT_EQ(plain.out.find("TopScreen source-port layout:"), std::string::npos) << plain.out;
}

// The front end's tabs lead the settings window, and its manifest's texture aliases become the interface
// textures: zero hashes dropped, duplicates and order kept. An invalid list ends the launch before the boot.
TEST_F(NativeA32WindowSetupTest, TheFrontEndProfileListsItsTabsFirstAndPublishesTheManifestsTextureAliases) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    // Taken before writeManifest replaces the launch's manifest path; afterwards the original
    // folder could no longer be derived from it.
    const fs::path fixture = fs::path(launch_.processManifestPath).parent_path();
    nlohmann::json base;
    std::ifstream(launch_.processManifestPath) >> base;
    // The copy lives elsewhere, so its inputs are named by absolute paths.
    base["source"]["code_bin_path"] = (fixture / "code.bin").string();
    base["source"]["romfs_image_path"] = (fixture / "romfs.bin").string();
    // Starts from the unchanged base each time, so aliases of an earlier case do not remain. An
    // empty optional adds no alias member at all, which is a different case from an empty array.
    const auto writeManifest = [&](const std::optional<nlohmann::json>& aliases) {
        nlohmann::json manifest = base;
        if (aliases) {
            manifest["texture_hash_aliases"] = *aliases;
        }
        const fs::path path = dir_ / "frontend_manifest.json";
        std::ofstream(path) << manifest.dump();
        // Redirects the launch as a side effect, so each RunSetup that follows uses the manifest
        // written last.
        launch_.processManifestPath = path.string();
    };
    // Takes the native hash as a JSON value and not as an integer, so the refused cases can pass a
    // negative number or a text through the same helper.
    const auto alias = [](nlohmann::json native, bool modern = false) {
        return nlohmann::json{{"native", std::move(native)}, {"original", 5}, {"modern", modern}};
    };

    launch_.uiProfile = WexorNativeGame::WexorUiProfile::Oxbrim;
    // The zero entry has its modern flag set and must still be dropped. The last value is the
    // largest 64-bit number, which would be lost if hashes passed through a signed or
    // floating-point type. Of four entries three remain, in order: 17, 17 and the maximum.
    writeManifest(nlohmann::json::array({alias(17), alias(0, true), alias(17), alias(18446744073709551615ull)}));
    const SetupOutcome frontend = RunSetup();
    ASSERT_EQ(frontend.thrown, "") << frontend.err;
    EXPECT_EQ(frontend["booted"], "1");
    EXPECT_EQ(frontend["interface_hashes"], "17|17|18446744073709551615");
    EXPECT_EQ(frontend["oxbrim_host"], "1");
    EXPECT_EQ(frontend["tabs"].rfind("Camera|Oxbrim controls|HUD|Quality of life", 0), 0u) << frontend["tabs"];

    // Without the member the list is empty; the other profiles neither read it nor add the tabs.
    writeManifest(std::nullopt);
    // Shows that an absent member is accepted and gives an empty list, not an error.
    EXPECT_EQ(RunSetup()["interface_hashes"], "");
    launch_.uiProfile = WexorNativeGame::WexorUiProfile::Wexor;
    // A valid alias is present here, so an empty result means that this profile does not publish
    // it, not that there was nothing to publish.
    writeManifest(nlohmann::json::array({alias(17)}));
    const SetupOutcome other = RunSetup();
    ASSERT_EQ(other.thrown, "") << other.err;
    EXPECT_EQ(other["interface_hashes"], "");
    EXPECT_EQ(other["oxbrim_host"], "0");
    EXPECT_EQ(other["tabs"].find("Camera"), std::string::npos) << other["tabs"];
    // Both the text and the label are wrapped in '|', so a tab matches only by its whole label,
    // wherever it stands in the list.
    EXPECT_NE(("|" + other["tabs"] + "|").find("|Controls|"), std::string::npos) << "the controls tab is installed";
    EXPECT_EQ(other["lighting_tabs"], "Scene lights") << other["tabs"];

    launch_.uiProfile = WexorNativeGame::WexorUiProfile::Oxbrim;
    nlohmann::json tooMany = nlohmann::json::array();
    for (int i = 0; i < 257; ++i) {
        // Hashes start at 1 because zero entries are dropped; this way the 257 entries all count,
        // whichever comes first, the limit or the dropping of zeros.
        tooMany.push_back(alias(i + 1));
    }
    nlohmann::json lastAllowed = tooMany;
    // Removes one entry to land exactly on the limit: 256 must be accepted where 257 are refused.
    lastAllowed.erase(lastAllowed.size() - 1);
    // For the refused lists the column holds just the telling part of the message, such as the
    // field and the position of the bad alias. That is why it is searched for and not compared
    // whole.
    const struct {
        const char* name;
        nlohmann::json aliases;
        const char* thrown;  // a part of the message; empty: accepted
    } lists[] = {
        {"256 entries", lastAllowed, ""},
        {"257 entries", tooMany, "Invalid texture compatibility manifest"},
        {"an object", nlohmann::json::object(), "Invalid texture compatibility manifest"},
        {"a negative hash", nlohmann::json::array({alias(-1)}), "\"native\" of alias 0"},
        {"a text hash", nlohmann::json::array({alias("17")}), "\"native\" of alias 0"},
        {"no modern flag", nlohmann::json::array({nlohmann::json{{"native", 1}, {"original", 2}}}), "modern"},
    };
    for (const auto& list : lists) {
        writeManifest(list.aliases);
        const SetupOutcome setup = RunSetup();
        if (std::string(list.thrown).empty()) {
            EXPECT_EQ(setup.thrown, "") << list.name;
            EXPECT_EQ(setup["booted"], "1") << list.name;
        } else {
            EXPECT_NE(setup.thrown.find(list.thrown), std::string::npos) << list.name << ": " << setup.thrown;
            // A malformed list has to stop the start-up before the guest runs, not merely leave
            // the interface textures empty.
            EXPECT_EQ(setup["booted"], "0") << list.name;
        }
    }
}

// A touch HUD bound and filled by an earlier session in the process is cleared, so nothing is placed at
// addresses of another process image.
TEST_F(NativeA32WindowSetupTest, SetupClearsTheTouchHudAnEarlierSessionLeftBound) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const SetupOutcome setup = RunSetup({}, [] {
        SolvaneFrontend::TouchHudBridge::Configuration& c = SolvaneFrontend::NativeTouchHud.configuration;
        // All seven addresses get the same non-zero placeholder. Only the fact that they are set
        // matters here, because the test asks whether they are cleared again.
        c.itemsHookPc = c.actionHookPc = c.itemLayout = c.flagA = c.flagB = c.actionPointer = c.uvTable = 0x100000;
        SolvaneFrontend::NativeTouchHud.itemsValid = true;
        SolvaneFrontend::NativeTouchHud.actionValid = true;
        if (!SolvaneFrontend::NativeTouchHud.Bound()) {
            // Ends the child by a signal, which RunSetup reports as a failure through its exit
            // check. Without this the test could pass on a bridge that was never bound.
            std::abort();  // the fixture must start from a bound bridge to show the reset
        }
    });
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["touch_hud_bound"], "0");
    EXPECT_EQ(setup["touch_hud_captured"], "0");
}

TEST_F(NativeA32WindowSetupTest, AnInitialLoadStateReplacesTheBootAndFailsWithTheReadersMessage) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    launch_.loadStatePath = dir_ / "start.state";
    // A few bytes of plain text, far too short for a state, so the reader refuses it by its size
    // before it looks at any content.
    std::ofstream(launch_.loadStatePath) << "a state";
    const SetupOutcome setup = RunSetup();
    // The message is built from the launch's path and the reader's reason, so it names the file
    // that was refused.
    EXPECT_EQ(setup.thrown,
              "native savestate load failed: " + launch_.loadStatePath.string() + ": savestate file size is invalid");
    // The guest was not booted: the state would have been its first state.
    EXPECT_EQ(setup["booted"], "0");
    // Settings kept from an initial state must not be left behind by a load that failed.
    EXPECT_EQ(setup["initial_settings"], "0");
    EXPECT_EQ(setup.out, "");
}

TEST_F(NativeA32WindowSetupTest, SavestateRequestsReportEachOutcomeOnceWithTheNote) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    fs::create_directories(dir_ / "states");
    std::ofstream(dir_ / "states" / "old.state") << "a state";
    // An ordinary file under a name that is used as a folder further down, which makes creating
    // that folder impossible.
    const fs::path blocked = dir_ / "not-a-folder";
    std::ofstream(blocked) << "a file";

    using WexorNativeGame::SavestateRequest;
    const SetupOutcome setup = RunSetup({}, {}, [&](NativeA32WindowSession& session, Access::Report& report) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        // Numbers the outcomes in the order of the calls, giving outcome0 to outcome5. Inserting a
        // request shifts the keys that follow and with them the expectations below.
        int step = 0;
        // Queues one request, lets the session handle it at once and records the result. Reading
        // the outcome after each call matters because LastOutcome gives the latest one only.
        auto serve = [&](const SavestateRequest& request) {
            library.Request(request);
            Access::ServiceRequests(session);
            const auto outcome = library.LastOutcome();
            report["outcome" + std::to_string(step++)] =
                outcome ? (outcome->succeeded ? "ok: " : "failed: ") + outcome->message : "none";
        };
        // The fields are the kind, whether settings are included, and the path. An empty path on a
        // load means the last state, and at this point there is none.
        serve({WexorNativeGame::SavestateRequestKind::Load, false, ""});                          // no last state yet
        serve({WexorNativeGame::SavestateRequestKind::Load, false, (dir_ / "states").string()});  // a folder
        // Appending an empty part leaves a separator at the end, so the path has no file name of
        // its own. The message must name the folder "states" all the same.
        serve({WexorNativeGame::SavestateRequestKind::Load, false,
               (dir_ / "states" / "").string()});  // a folder with a trailing separator
        serve({WexorNativeGame::SavestateRequestKind::Load, true,
               (dir_ / "states" / "old.state").string()});                     // the reader refuses
        // A failed request left in the queue would be handed out here and reported as "1".
        report["pending_after_failures"] = library.TakeRequest() ? "1" : "0";  // a failure is not retried
        serve({WexorNativeGame::SavestateRequestKind::Save, false, ""});       // kept for the run
        serve({WexorNativeGame::SavestateRequestKind::Save, true, ""});        // and with settings
        report["pending"] = library.TakeRequest() ? "1" : "0";
        // Read after both saves, so it names the file of the second one, the save with settings;
        // the last save message is compared with it.
        report["last_state"] = library.LastState() ? library.LastState()->filename().string() : "none";
        // "+ settings" from a state without a block keeps the settings and says so.
        Access::ApplySettings(session, WexorNativeGame::NativeA32SavestateRuntimeState{}, true);
        report["note"] = Access::Note(session);
        // The previous call left a note, so this one also shows that applying a state without
        // settings clears it.
        Access::ApplySettings(session, WexorNativeGame::NativeA32SavestateRuntimeState{}, false);
        report["note_without"] = Access::Note(session);
        report["failed_saves"] = std::to_string(Access::SavestateStats(session).failed_saves);
    });
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["outcome0"], "failed: No save state to load yet");
    EXPECT_EQ(setup["outcome1"], "failed: Save state not found: states");
    EXPECT_EQ(setup["outcome2"], "failed: Save state not found: states");
    // The reader's message carries the full path, unlike the two messages above, which name just
    // the last part of it.
    const std::string refused = (dir_ / "states" / "old.state").string() + ": savestate file size is invalid";
    EXPECT_EQ(setup["outcome3"], "failed: Load failed: " + refused);
    // A headless save keeps the guest without colour targets, and says once that it does.
    const std::string last = setup["last_state"];
    // The rest of the file name is not fixed here. Only its beginning and the mark for included
    // settings are part of the rule.
    EXPECT_EQ(last.rfind("state-", 0), 0u) << last;
    EXPECT_NE(last.find("+settings"), std::string::npos) << last;
    // The report does not hold the first save's file name, so only the beginning of its message
    // can be compared.
    EXPECT_EQ(setup["outcome4"].rfind("ok: State saved: state-", 0), 0u) << setup["outcome4"];
    EXPECT_EQ(setup["outcome5"], "ok: State and settings saved: " + last);
    EXPECT_EQ(setup["pending_after_failures"], "0");
    EXPECT_EQ(setup["pending"], "0");
    EXPECT_EQ(setup["note"], "this state has no saved settings; current settings kept");
    EXPECT_EQ(setup["note_without"], "");
    // The counter is for saves alone: the four failed loads above must not raise it.
    EXPECT_EQ(setup["failed_saves"], "0");
    // Finding the text at position 0 fixes the order of the first five lines: the four failures,
    // then the first save at frame 0. It stops before that save's path, which the parent does not
    // know.
    EXPECT_EQ(setup.out.rfind("wexor_native_game: savestate request failed: No save state to load yet\n"
                              "wexor_native_game: savestate request failed: Save state not found: states\n"
                              "wexor_native_game: savestate request failed: Save state not found: states\n"
                              "wexor_native_game: savestate request failed: Load failed: " +
                                  refused +
                                  "\n"
                                  "wexor_native_game: saved state at frame 0 to ",
                              0),
              0u)
        << setup.out;
    EXPECT_NE(setup.out.find("wexor_native_game: savestate request succeeded: State and settings saved: " + last +
                             "\nwexor_native_game: savestate settings: none stored\n"),
              std::string::npos)
        << setup.out;
    // Two saves were made but the note about colour targets appears once, so it is given once per
    // session and not per save. The refused load is the only other message.
    EXPECT_EQ(setup.err, "wexor_native_game: savestate load failed: " + refused +
                             "\n"
                             "wexor_native_game: savestate without a renderer keeps no colour targets\n");

    // A save whose folder cannot be made names the state file and says why.
    launch_.quickStatePath = blocked / "quick.state";
    const SetupOutcome folder = RunSetup({}, {}, [&](NativeA32WindowSession& session, Access::Report& report) {
        WexorNativeGame::SavestateLibrary& library = Access::Library(session);
        // The request names no path, yet the save goes to the launch's quick state file, as the
        // message below shows.
        library.Request({WexorNativeGame::SavestateRequestKind::Save, false, ""});
        Access::ServiceRequests(session);
        report["outcome"] = library.LastOutcome() ? library.LastOutcome()->message : "none";
    });
    // The reason in parentheses comes after the fixed text and is not compared. The check on the
    // last character only makes sure that the parenthesis is closed.
    EXPECT_EQ(folder["outcome"].rfind(
                  "Save state failed: " + (blocked / "quick.state").string() + ": cannot create the folder (", 0),
              0u)
        << folder["outcome"];
    EXPECT_EQ(folder["outcome"].back(), ')');
}

}  // namespace

namespace {

using NativeA32WindowSetupWindowedTest = NativeA32WindowSetupTest;

TEST_F(NativeA32WindowSetupWindowedTest, AWindowedSetupBuildsTheRendererPathAndRunsTheStreamOnItsWorker) {
    // Runs under an entry of its own because it creates a real window and a Vulkan device, which
    // the headless tests do without.
    WEXOR_REQUIRE_ISOLATED("app_window_setup_windowed");
    launch_.headless = false;
    launch_.renderer = "nri";
    launch_.windowBackendId = Frelk::kWindowBackendWexorVulkan;
    launch_.width = 320;
    launch_.height = 240;
    launch_.frameCount = 1;  // a bounded run keeps the window's target frame rate
    // Declared here so that both lambdas can reach them, but filled only inside the child. The
    // parent's own copies stay empty, and in the child they outlive the session that uses them.
    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe;
    std::optional<wexor::test::vulkan::ValidationGuard> guard;
    const SetupOutcome setup = RunSetup(
        {},
        [&] {
            // Both are in place before Setup creates the rendering API, because `prepare` runs
            // ahead of it.
            lavapipe.emplace();
            guard.emplace();
        },
        [&](NativeA32WindowSession&, Access::Report& report) {
            // Collects what the guard recorded during Setup. Only the first message is reported,
            // as a report value has to fit on one line; an empty value means that there was none.
            const std::vector<std::string> lines = guard->Take();
            report["validation"] = lines.empty() ? "" : lines.front();
        });
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["booted"], "1");
    for (const char* engaged : {"window", "rendering_api", "pica_backend", "preparation_backend", "engine_gui",
                                "memory_access", "stream_worker", "gui_routing", "render_side_stats", "parallel"}) {
        EXPECT_EQ(setup[engaged], "1") << engaged;
    }
    EXPECT_EQ(setup["validation"], "");
    // A bounded plain run keeps the window's frame rate; an unbounded run and the throughput benchmark
    // leave pacing to the session (0).
    EXPECT_NE(setup["target_fps"], "0");
    // The second row is bounded as well, so it shows that the benchmark alone is enough to release
    // the window's frame rate. The bounded run without it is the one above.
    const struct {
        std::uint32_t frames;
        bool benchmark;
    } unpaced[] = {{0, false}, {1, true}};
    for (const auto& test : unpaced) {
        launch_.frameCount = test.frames;
        launch_.throughputBenchmark = test.benchmark;
        // Sets up the Vulkan environment again, since each child starts from the parent's empty
        // optional. No validation guard is installed, so these runs check the frame rate only.
        const SetupOutcome run = RunSetup({}, [&] { lavapipe.emplace(); });
        ASSERT_EQ(run.thrown, "") << run.err;
        EXPECT_EQ(run["target_fps"], "0") << test.frames << " " << test.benchmark;
    }
}

}  // namespace

namespace {

TEST_F(NativeA32WindowSetupTest, ALoadedStateWithoutTimingSectionsStartsThemAfreshAndSaysSoForTheClock) {
    WEXOR_REQUIRE_ISOLATED(kEntry);
    const SetupOutcome setup = RunSetup({}, {}, [](NativeA32WindowSession& session, Access::Report& report) {
        // Every section present, as a save captures them: nothing is said or counted.
        Access::RestoreTiming(session, Access::CapturedTiming(session));
        // A copy, because the next restore changes the counters that the reference leads to.
        const NativeSavestateStats captured = Access::SavestateStats(session);
        // The three counters are added up since each of them has to be zero; the separate values
        // matter only for the legacy state below.
        report["captured_missing"] =
            std::to_string(captured.missing_gameplay_clocks + captured.missing_presentation_schedulers +
                           captured.missing_temporal_states);
        // A legacy state: no clock, no scheduler, no temporal state.
        Access::RestoreTiming(session, WexorNativeGame::NativeA32SavestateRuntimeState{});
        // The counters run on from the first restore, which added nothing, so "1/1/1" is the
        // effect of this single call.
        const NativeSavestateStats legacy = Access::SavestateStats(session);
        report["legacy_missing"] = std::to_string(legacy.missing_gameplay_clocks) + "/" +
                                   std::to_string(legacy.missing_presentation_schedulers) + "/" +
                                   std::to_string(legacy.missing_temporal_states);
        // A scheduler state no scheduler can hold is refused with the scheduler's reason.
        WexorNativeGame::NativeA32SavestateRuntimeState broken = Access::CapturedTiming(session);
        // Everything else is a valid capture, so only the scheduler can object. The two fields
        // contradict each other: a scheduler that has not started cannot be halfway between two
        // samples.
        broken.presentation_scheduler.started = false;
        broken.presentation_scheduler.visual_sample_phase = 0.5;
        // Has to be caught here, because RunSetup guards only Setup itself. An exception leaving
        // this callback would prevent the report from being written.
        try {
            Access::RestoreTiming(session, broken);
            report["broken"] = "restored";
        } catch (const std::runtime_error& error) {
            report["broken"] = error.what();
        }
    });
    ASSERT_EQ(setup.thrown, "") << setup.err;
    EXPECT_EQ(setup["captured_missing"], "0");
    EXPECT_EQ(setup["legacy_missing"], "1/1/1");
    // The first half names the section that failed and the second half is the scheduler's own
    // reason, so both have to survive the rethrow.
    EXPECT_EQ(setup["broken"],
              "savestate presentation scheduler restore failed: native presentation scheduler state is invalid");
    // Three sections were absent but only the clock is announced; the scheduler and the temporal
    // state are merely counted. Neither the complete state nor the refused one adds a line.
    EXPECT_EQ(setup.err,
              "wexor_native_game: legacy savestate has no gameplay clock; starting at a quiescent logical-frame "
              "boundary\n");
}

}  // namespace
