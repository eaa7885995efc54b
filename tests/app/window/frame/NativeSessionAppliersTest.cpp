// The session's appliers, built from collaborators of the test's own: the HUD configuration adopted once per
// revision, the minimap flag handed to the UI bridge, the wide items runtime's changes previewed, the rain
// setting, the composition policy, the single-screen layout line and settings tab and the UI texture provider
// they make; and the HD UI atlas and custom textures over real image files.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/timing/PresentationPacingPolicy.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/setup/NativeSettingsPanels.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/runtimes/TopScreenVerifiedLayout.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/app/window/frame/support/AppliersRig.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/app/window/support/ThrownBy.h"

namespace {

using namespace WexorA32Window;
using frame_test::AppliersRig;

// Reaches the appliers' collaborators the way the session's setup fills them.
struct NativeA32WindowAppliersAccess {
    // The rig owns the collaborators and the appliers under test. This struct only borrows it, so
    // the rig must be declared first in a test and stay in place while the access object is in
    // use.
    AppliersRig& session;
    // Backs the bridge, the rain adapter, the runtimes and the object bank built below. No helper
    // maps a region into it, so the tests check these parts through their host-side state. It is
    // not the memory of a process taken in by AdoptProcess.
    WexorNativeGame::NativeA32Memory memory;

    explicit NativeA32WindowAppliersAccess(AppliersRig& s) : session(s) {}

    // The single-screen parts setup builds, over a memory of the test's own.
    void BuildSingleScreenParts(const WexorNativeGame::TopScreenUiConfig& config) {
        // Shared, because InstallSettingsPanels later passes the same runtime on. The config given
        // here is what the first ApplyTopScreenConfigSnapshot is expected to adopt.
        session.topScreenConfigRuntime = std::make_shared<WexorNativeGame::TopScreenUiConfigRuntime>("", config);
        session.uiBridge = std::make_unique<WexorNativeGame::WexorNativeUiLifecycleBridge>(memory);
        session.rainAdapter.emplace(memory);
        session.wideItemsRuntime.emplace(memory);
        session.gameplayRuntime.emplace(memory, "");
        // The helpers that make or replace a part all call Bind afterwards. Here it must also come
        // before the callbacks are installed, since those connect the wide items runtime to the
        // configuration runtime.
        session.Bind();
        session.appliers.InstallWideItemsCallbacks();
    }
    // This accessor and the ones for the bridge, rain, wide items and gameplay dereference without
    // a check, so BuildSingleScreenParts has to run first. Policy and Dispatch return plain
    // members of the rig and need no such call.
    WexorNativeGame::TopScreenUiConfigRuntime& Runtime() { return *session.topScreenConfigRuntime; }
    // The session's adopted copy, not the runtime's current configuration. The two differ after a
    // preview until the next application, and after the minimap flag is set for the session alone.
    const WexorNativeGame::TopScreenUiConfig& Snapshot() const { return session.topScreenConfig; }
    WexorNativeGame::WexorNativeUiLifecycleBridge& Bridge() { return *session.uiBridge; }
    WexorNativeGame::TopScreenRainAdapter& Rain() { return *session.rainAdapter; }
    WexorNativeGame::TopScreenWideItemsRuntime& WideItems() { return *session.wideItemsRuntime; }
    WexorNativeGame::TopScreenGameplayRuntime& Gameplay() { return *session.gameplayRuntime; }
    NativeWidescreenProjectionState& Policy() { return session.projectionState; }
    NativeCandidateDispatchState& Dispatch() { return session.candidateDispatch; }
    WexorNativeGame::ObjectBankExtension& BuildObjectBank() {
        // emplace destroys a bank made earlier, so a reference returned by a previous call must
        // not be used after a second one.
        WexorNativeGame::ObjectBankExtension& bank = session.objectBank.emplace(memory);
        session.Bind();
        return bank;
    }
    // Takes ownership, which leaves the caller's pointer empty. Whatever a test wants to map or
    // write through its guest fixture has to be done before this call.
    void AdoptProcess(std::unique_ptr<WexorNativeGame::NativeA32Process> process) {
        session.process = std::move(process);
        session.Bind();
    }
    // A plain value is overwritten and no Bind follows. The composition test relies on this: it
    // sets three contracts in turn and expects each to be used by the next resolve.
    void SetContract(const WexorNativeGame::NativeFrameRateContract& contract) { session.frameRateContract = contract; }
    // The settings panels as the setup installs them before the engine context: only the HUD
    // configuration runtime is made by then in these cases.
    void InstallSettingsPanels() {
        InstallNativeSettingsPanels({.profile = session.launch.uiProfile,
                                     .sceneEnvironment = nullptr,
                                     .controlConfigRuntime = nullptr,
                                     .topScreenConfigRuntime = session.topScreenConfigRuntime,
                                     .savestateLibrary = nullptr,
                                     .languageSettings = nullptr});
    }
};

using namespace WexorA32Window;
using session_test::ThrownBy;
using WexorNativeGame::TopScreenDpadAction;
using WexorNativeGame::TopScreenUiConfig;
using WexorNativeGame::WexorUiProfile;

// Returns a fresh value on each call, so tests can compare against it after the session has
// changed its own copy. The minimap flag keeps its default, which the revision test expects to be
// true, and the adult d-pad keeps its default so that a later change to it stands out.
TopScreenUiConfig RainyConfig() {
    TopScreenUiConfig config;
    config.rain_3d = true;
    config.rain_3d_density_percent = 250;
    config.free_camera_enabled = true;
    config.items_shortcut_order = {3, 2, 1, 0};
    config.dpad_child = {TopScreenDpadAction::Boomerang, TopScreenDpadAction::None, TopScreenDpadAction::None,
                         TopScreenDpadAction::Slingshot};
    return config;
}

TEST(NativeWindowSessionAppliers, ConfigurationIsAdoptedOncePerRevision) {
    WexorNativeGameLaunch launch;
    // The rain expectation below depends on this profile, because the two-screen profiles force
    // the rain off whatever the configuration says.
    launch.uiProfile = WexorUiProfile::TopScreen;
    AppliersRig rig(launch);
    NativeSessionAppliers& session = rig.appliers;
    NativeA32WindowAppliersAccess access(rig);
    access.BuildSingleScreenParts(RainyConfig());

    // The first application finds a revision not yet adopted, so the configuration goes out to the
    // bridge, the projection policy, the gameplay runtime, the rain, the wide items and the free
    // camera in one call.
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_EQ(access.Snapshot(), RainyConfig());
    EXPECT_EQ(access.Bridge().TopScreenConfig(), RainyConfig());
    EXPECT_EQ(access.Policy().topScreenConfig, RainyConfig());
    EXPECT_EQ(access.Gameplay().config, RainyConfig());
    // The rain adapter gets a reduced form of the configuration: rain_3d true becomes 1 and the
    // density of 250 percent is passed through unchanged.
    EXPECT_EQ(access.Rain().config, (WexorNativeGame::TopScreenRainConfig{1, 250}));
    EXPECT_EQ(access.WideItems().shortcuts.order, RainyConfig().items_shortcut_order);
    EXPECT_EQ(access.WideItems().dpadChild, RainyConfig().dpad_child);
    EXPECT_TRUE(access.Dispatch().freeCameraState.enabled);

    // The minimap flag changes the session's snapshot and reaches the bridge's pause projection, but the
    // runtime's revision is unchanged: applying the snapshot again must not undo it.
    session.SetTopScreenSessionMinimapVisible(false);
    EXPECT_FALSE(access.Bridge().TopScreenConfig().minimap_visible);
    EXPECT_FALSE(access.Bridge().TopScreenPauseProjection().visible);
    // The policy holds its own copy of the configuration, so the flag has to be written there as
    // well as to the bridge. The next check shows that the runtime still says true.
    EXPECT_FALSE(access.Policy().topScreenConfig.minimap_visible);
    EXPECT_TRUE(access.Runtime().Snapshot().config.minimap_visible);
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_FALSE(access.Snapshot().minimap_visible);

    // A change made on the items page is previewed, then adopted at the next application.
    access.WideItems().onShortcutOrderChanged({1, 0, 3, 2});
    const std::array<TopScreenDpadAction, 4> adult = {TopScreenDpadAction::View, TopScreenDpadAction::View,
                                                      TopScreenDpadAction::View, TopScreenDpadAction::View};
    // The first argument selects the age: false writes the adult assignments, and the checks below
    // confirm that the child ones keep their old value.
    access.WideItems().onDpadAssignmentsChanged(false, adult);
    // The preview lands in the runtime at once. The order set by the first callback also survives
    // the second, so a preview must change its own field and carry the rest of the current
    // configuration along.
    EXPECT_EQ(access.Runtime().Snapshot().config.items_shortcut_order, (std::array<std::uint8_t, 4>{1, 0, 3, 2}));
    EXPECT_EQ(access.Runtime().Snapshot().config.dpad_adult, adult);
    EXPECT_EQ(access.Runtime().Snapshot().config.dpad_child, RainyConfig().dpad_child);
    session.ApplyTopScreenConfigSnapshot();
    // The new revision is adopted whole, so the session's hidden minimap gives way to the
    // runtime's true. The session flag lasts only until the next configuration change.
    EXPECT_TRUE(access.Snapshot().minimap_visible);
    EXPECT_EQ(access.WideItems().shortcuts.order, (std::array<std::uint8_t, 4>{1, 0, 3, 2}));
    EXPECT_EQ(access.WideItems().dpadAdult, adult);
}

// Stick movement held for the free camera is dropped when a configuration turns the camera off, and kept
// while it stays on.
TEST(NativeWindowSessionAppliers, TurningTheFreeCameraOffDropsItsHeldMovement) {
    WexorNativeGameLaunch launch;
    AppliersRig rig(launch);
    NativeSessionAppliers& session = rig.appliers;
    NativeA32WindowAppliersAccess access(rig);
    access.BuildSingleScreenParts(RainyConfig());
    // A reference to the accumulator in the dispatch state, so the movement observed here is the
    // same that the applier may clear.
    DuomarRecomp::Input::AxisInputAccumulator& axis = access.Dispatch().freeCameraAxis;
    axis.Observe({12, -3, true});
    session.ApplyTopScreenConfigSnapshot();
    // The first application turns the camera on and must leave movement gathered before it alone.
    // Peek is used so that the check itself does not consume the sample.
    EXPECT_EQ(axis.Peek(), (DuomarRecomp::Input::AxisInputSample{12, -3, true}));
    TopScreenUiConfig off = RainyConfig();
    off.free_camera_enabled = false;
    // Previewing gives the runtime a new revision. Without that the next application would find
    // nothing to adopt and the movement would stay.
    access.Runtime().Preview(off);
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_FALSE(access.Dispatch().freeCameraState.enabled);
    EXPECT_EQ(axis.Peek(), DuomarRecomp::Input::AxisInputSample{});
}

TEST(NativeWindowSessionAppliers, TwoScreenProfilesKeepTheRainOff) {
    for (WexorUiProfile profile : {WexorUiProfile::Wexor, WexorUiProfile::Oxbrim}) {
        WexorNativeGameLaunch launch;
        launch.uiProfile = profile;
        AppliersRig rig(launch);
        NativeSessionAppliers& session = rig.appliers;
        NativeA32WindowAppliersAccess access(rig);
        access.BuildSingleScreenParts(RainyConfig());
        // Starts from rain that is on, with a density other than the configured 250, so the
        // expected result can only come from the call below and not from a value left by
        // construction.
        access.Rain().config = {1, 200};
        session.ApplyTopScreenRainConfig();
        // Off also resets the density: neither the 200 set above nor the 250 of the configuration
        // remains, but 100.
        EXPECT_EQ(access.Rain().config, (WexorNativeGame::TopScreenRainConfig{0, 100}));
    }
}

TEST(NativeWindowSessionAppliers, CompositionPolicyFollowsTheContract) {
    WexorNativeGameLaunch launch;
    AppliersRig rig(launch);
    NativeSessionAppliers& session = rig.appliers;
    NativeA32WindowAppliersAccess access(rig);
    // Each row pairs a timing mode with a pacing setting and gives the expected policy. In the
    // first row the setting asks for interpolation but the 60 Hz contract wins, giving a
    // multiplier of 1. In the second the same setting over a 30 Hz simulation gives mode 2 and a
    // multiplier of 3.
    struct Case {
        WexorNativeGame::GameplayTimingMode mode;
        std::uint8_t setting;  // FrameRate.Mode
        std::uint8_t frameRateMode;
        std::uint32_t simulationRate;
        std::uint8_t sampleMultiplier;
    };
    for (const Case& test : {
             Case{WexorNativeGame::GameplayTimingMode::Enhanced60, 2, 0, 60, 1},  // Interpolated3x, no interpolation
             Case{WexorNativeGame::GameplayTimingMode::Native30Interpolated, 2, 2, 30, 3},
             Case{WexorNativeGame::GameplayTimingMode::Native30NoInterpolation, 1, 0, 30, 1},
         }) {
        // The contract is set before the policy is resolved because the source rate comes from it,
        // while the setting only reaches the call as a pacing policy.
        access.SetContract(WexorNativeGame::ResolveNativeFrameRateContract(test.mode, 60));
        const Frelk::RendererDuomar::PicaFrameCompositionPolicy policy =
            session.ResolveFrameCompositionPolicy(Frelk::Wexor::ResolvePresentationPacingPolicy(test.setting));
        EXPECT_EQ(policy.policyMode, test.frameRateMode) << static_cast<int>(test.mode);
        EXPECT_EQ(policy.sourceRate, test.simulationRate) << static_cast<int>(test.mode);
        EXPECT_EQ(policy.multiplier, test.sampleMultiplier) << static_cast<int>(test.mode);
    }
}

TEST(NativeWindowSessionAppliers, ScenePresentationReachesTheObjectBank) {
    WexorNativeGameLaunch launch;
    AppliersRig rig(launch);
    NativeSessionAppliers& session = rig.appliers;
    NativeA32WindowAppliersAccess access(rig);
    // The bank is built and bound before the first update, since the draw distance flag is handed
    // over during that call.
    WexorNativeGame::ObjectBankExtension& bank = access.BuildObjectBank();
    session.UpdateScenePresentation(1280, 720, 1.25f, true);
    EXPECT_TRUE(bank.ExtendedDrawDistance());
    EXPECT_EQ(access.Policy().camera.FovMultiplier, 1.25f);
    // A 1280 by 720 view gives aspect mode 1. The next test ends on a view counted as 1 by 1,
    // which gives mode 2.
    EXPECT_EQ(access.Policy().sceneProjection.aspectMode, 1);
    // The second update checks that the flag follows each call in both directions and does not
    // stay on once set.
    session.UpdateScenePresentation(1280, 720, 1.0f, false);
    EXPECT_FALSE(bank.ExtendedDrawDistance());
}

TEST(NativeWindowSessionAppliers, ScenePresentationReachesTheActorVisibilityHook) {
    WexorNativeGameLaunch launch;
    AppliersRig rig(launch);
    NativeSessionAppliers& session = rig.appliers;
    NativeA32WindowAppliersAccess access(rig);
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        float multiplier;
        bool extended;
    } cases[] = {{1280, 720, 1.25f, true}, {400, 480, 1.0f, false}, {0, 0, 1.5f, true}};
    // All cases run on one rig, so each update must overwrite what the previous one left in the
    // actor state.
    for (const auto& c : cases) {
        session.UpdateScenePresentation(c.width, c.height, c.multiplier, c.extended);
        const auto& scene = access.Policy().sceneProjection;
        const WexorNativeGame::NativeActorVisibilityState& actors = access.Policy().actorVisibility;
        // The actor values are compared with the scene projection of the same update instead of
        // fixed numbers. The rule is that both agree, so that actors are judged visible against
        // the same view that is drawn.
        EXPECT_EQ(actors.nativeAspect, scene.nativeAspect);
        EXPECT_EQ(actors.outputAspect, scene.outputAspect);
        EXPECT_EQ(actors.horizontalExpansion, scene.horizontalExpansion);
        EXPECT_EQ(actors.verticalExpansion, scene.verticalExpansion);
        EXPECT_EQ(actors.aspectMode, scene.aspectMode);
        // Holds for the zero-sized view too: the aspect is still marked valid there, because the
        // size is replaced before any division.
        EXPECT_EQ(actors.aspectValid, 1);
        EXPECT_EQ(actors.fovMultiplier, c.multiplier);
        EXPECT_EQ(actors.extended, c.extended);
    }
    // Reads the state left by the last row of the table, so the zero-sized case has to stay last.
    EXPECT_EQ(access.Policy().actorVisibility.aspectMode, 2);  // a zero-sized view counts as 1 by 1
}

// Over the game's layout words the single-screen profile patches them and rebinds the (unbuilt) pages:
// the line is printed once with the rebind's figures, and a second application after a load changes
// nothing and skips the rebind. A guest without those words ends the run naming the first one.
TEST(NativeWindowSessionAppliers, SingleScreenLayoutPrintsItsLine) {
    // Fills a guest with the words the layout check expects. With a non-null bad, that one
    // contract gets a wrong value instead. The lambda returns void because ASSERT macros need it,
    // and a failed ASSERT leaves only the lambda, not the calling test.
    const auto withLayout = [](session_test::GuestFixture& guest, const WexorNativeGame::TopScreenLayoutPatch* bad) {
        WexorNativeGame::NativeA32Memory& memory = guest.process->Memory();
        // The two regions touch without overlapping: 0x002F0000 plus 0x00200000 is 0x004F0000,
        // where the second starts. The contract at 0x42d9f0 falls in the first and the one at
        // 0x506b30 in the second.
        ASSERT_TRUE(memory.MapRegion({"layout literals", 0x002F0000, 0x00200000, false, false, {}}));
        ASSERT_TRUE(memory.MapRegion({"layout globals", 0x004F0000, 0x00020000, true, false, {}}));
        for (const WexorNativeGame::TopScreenLayoutPatch& patch : WexorNativeGame::TopScreenVerifiedLayoutPatches()) {
            for (std::uint32_t i = 0; i < patch.word_count; ++i) {
                // The row is matched by its address in the table, not by its contents, so exactly
                // one contract is spoiled. This needs the table function to return the same
                // storage on every call.
                const std::uint32_t word = &patch == bad ? 0x7F7F7F7F : patch.shipped[i];
                // Guest words are little-endian, so the low byte goes first: 0x41a00000 is written
                // as 00 00 a0 41.
                const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                               static_cast<std::uint8_t>(word >> 16),
                                               static_cast<std::uint8_t>(word >> 24)};
                ASSERT_TRUE(memory.WriteHostBytes(patch.address + 4 * i, bytes));
            }
        }
    };
    for (WexorUiProfile profile : {WexorUiProfile::TopScreen, WexorUiProfile::Wexor}) {
        WexorNativeGameLaunch launch;
        launch.uiProfile = profile;
        AppliersRig rig(launch);
        NativeSessionAppliers& session = rig.appliers;
        NativeA32WindowAppliersAccess access(rig);
        session_test::GuestFixture guest;
        withLayout(guest, nullptr);
        access.AdoptProcess(std::move(guest.process));
        testing::internal::CaptureStdout();
        session.ApplySelectedUiProfile();
        // The second call meets words that are already patched and must accept them as well as the
        // shipped ones. It still prints its line, with changed_words falling from 139 to 0.
        session.ApplySelectedUiProfile();
        const std::string out = testing::internal::GetCapturedStdout();
        if (profile == WexorUiProfile::TopScreen) {
            EXPECT_EQ(out,
                      "TopScreen source-port layout: contracts=102 words=141 changed_words=139 rebound_streams=0 "
                      "rebound_quads=0\n"
                      "TopScreen source-port layout: contracts=102 words=141 changed_words=0 rebound_streams=0 "
                      "rebound_quads=0\n");
        } else {
            // The guest holds the same words as in the other profile, so the silence comes from
            // the profile alone.
            EXPECT_EQ(out, "");
        }
    }

    // Row 39 is dungeon_map_count_x, the name the second expected message gives. The index is a
    // position, so reordering the table means changing it here.
    const WexorNativeGame::TopScreenLayoutPatch* countRow = &WexorNativeGame::TopScreenVerifiedLayoutPatches()[39];
    // Without words the guest has no layout regions and the first read fails. With words all
    // contracts match except the spoiled row, so the run must get as far as that row and name it.
    struct Case {
        bool words;
        const char* thrown;
    };
    for (const Case& c : {Case{false,
                               "TopScreen source-port layout rejected the process image: cannot read TopScreen layout "
                               "contract pause_items_page_origin at 0x506b30"},
                          Case{true,
                               "TopScreen source-port layout rejected the process image: TopScreen layout contract "
                               "mismatch for dungeon_map_count_x at 0x42d9f0: expected 0x41a00000 but found "
                               "0x7f7f7f7f"}}) {
        WexorNativeGameLaunch launch;
        launch.uiProfile = WexorUiProfile::TopScreen;
        AppliersRig rig(launch);
        NativeSessionAppliers& session = rig.appliers;
        NativeA32WindowAppliersAccess access(rig);
        session_test::GuestFixture guest;
        if (c.words) {
            withLayout(guest, countRow);
        }
        access.AdoptProcess(std::move(guest.process));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ThrownBy([&] { session.ApplySelectedUiProfile(); }), c.thrown);
        // A rejected image prints nothing, because the exception comes before the summary line.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(NativeWindowSessionAppliers, TheTopScreenTabIsInstalledOnlyInTheSingleScreenProfile) {
    for (WexorUiProfile profile : {WexorUiProfile::TopScreen, WexorUiProfile::Wexor}) {
        WexorNativeGameLaunch launch;
        launch.uiProfile = profile;
        AppliersRig rig(launch);
        NativeA32WindowAppliersAccess access(rig);
        access.BuildSingleScreenParts(WexorNativeGame::TopScreenUiConfig{});
        access.InstallSettingsPanels();
        std::vector<std::string> groups;
        // The tab list belongs to the process, not to the rig. The second pass therefore also
        // checks that installing for the Wexor profile leaves no tab behind from the TopScreen
        // pass.
        for (const auto& tab : Frelk::Wexor::SnapshotPanelTabs()) {
            if (std::string(tab->Label()) == "TopScreen") {
                groups.push_back(tab->Group());
            }
        }
        // Comparing the whole list catches a missing tab, a tab installed twice and a tab in the
        // wrong group with one check.
        EXPECT_EQ(groups, profile == WexorUiProfile::TopScreen ? std::vector<std::string>{"Display"}
                                                               : std::vector<std::string>{})
            << WexorNativeGame::WexorUiProfileName(profile);
    }
    // Empties the process-wide list so that later tests do not see tabs made over this test's
    // runtimes.
    Frelk::Wexor::InstallGraphicsSettingsPanelTabs({});
}

// A binary PPM, which the atlas decoder reads like any other image file.
std::filesystem::path WriteImage(const std::string& name, int width, int height) {
    // The process id keeps test processes running at the same time from overwriting each other's
    // images, and the name separates the images within one process. The caller removes the file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wexor_atlas_" + std::to_string(::getpid()) + "_" + name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<char> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        // Red holds the column modulo 256, so a decoded pixel can be traced to its place: pixel 5
        // has red 5, and column 256 starts again at 0.
        row[x * 3] = static_cast<char>(x);
        row[x * 3 + 1] = 0x40;
        row[x * 3 + 2] = static_cast<char>(0x80);
    }
    for (int y = 0; y < height; ++y) {
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    // The stream is closed when the function returns, so the file is complete before a caller
    // decodes it.
    return path;
}

// The UI texture provider is the appliers': none before setup installs the texture sources, then one over
// the view and the pack bound at the time, with the custom source and, only with HD fonts, the font
// resolver; installing again replaces it with one over the objects bound then.
TEST(NativeWindowSessionAppliers, InstallingTheUiTextureSourcesMakesTheAppliersProvider) {
    using WexorNativeGame::WexorPicaPhysicalMemoryView;
    for (const bool hdFonts : {false, true}) {
        SCOPED_TRACE(hdFonts ? "HD fonts" : "native fonts");
        WexorNativeGameLaunch launch;
        AppliersRig rig(launch);
        WexorNativeGame::NativeA32Memory memory;
        rig.hdFontsLoaded = hdFonts;
        // The view has no regions, which is enough here: the test compares which objects the
        // provider refers to and reads no texture through it.
        rig.physicalMemoryView = std::make_unique<WexorPicaPhysicalMemoryView>(
            memory, std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion>{});
        rig.Bind();
        EXPECT_EQ(rig.appliers.UiTextureProvider(), nullptr);

        rig.appliers.InstallUiTextureSources();
        const WexorNativeGame::WexorNativeA32UiTextureProvider* first = rig.appliers.UiTextureProvider();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(&first->View(), rig.physicalMemoryView.get());
        EXPECT_EQ(first->Pack(), nullptr);
        EXPECT_TRUE(first->HasCustomTextureSource());
        EXPECT_EQ(static_cast<bool>(first->fontResolver), hdFonts);

        // A later install, with another view and a pack bound, serves those.
        std::unique_ptr<WexorPicaPhysicalMemoryView> firstView = std::move(rig.physicalMemoryView);
        // The first view is kept alive in firstView, so the new one cannot be given the same
        // address. Otherwise the address comparison below could pass with a provider still bound
        // to the old view.
        rig.physicalMemoryView = std::make_unique<WexorPicaPhysicalMemoryView>(
            memory, std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion>{});
        WexorNativeGame::TopScreenTextureOverridePack pack;
        rig.textureOverridePack = &pack;
        // Bind has to come before the install, as the provider is made from what is bound at that
        // moment. The pointer first is not used again, because the install replaces the provider
        // it points to.
        rig.Bind();
        rig.appliers.InstallUiTextureSources();
        const WexorNativeGame::WexorNativeA32UiTextureProvider* second = rig.appliers.UiTextureProvider();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(&second->View(), rig.physicalMemoryView.get());
        EXPECT_EQ(second->Pack(), &pack);
        EXPECT_TRUE(second->HasCustomTextureSource());
        EXPECT_EQ(static_cast<bool>(second->fontResolver), hdFonts);
    }
}

TEST(NativeWindowAppliers, HdAtlasIsDecodedAndCheckedAgainstThePackTexture) {
    WexorNativeGame::TopScreenProfileTextureAsset native;
    native.width = 512;
    native.height = 256;
    // Four bytes are far fewer than a 512 by 256 texture needs, but the loader checks only the
    // dimensions. The payload serves as the key that requests are matched against.
    native.payload = {1, 2, 3, 4};

    // Both sides are four times the native size, 2048 over 512 and 1024 over 256, so the image is
    // accepted.
    const std::filesystem::path accepted = WriteImage("accepted", 2048, 1024);
    const NativeHdUiAtlas atlas = LoadHdUiAtlas(accepted, &native);
    ASSERT_NE(atlas.pixels, nullptr);
    EXPECT_EQ(atlas.width, 2048);
    EXPECT_EQ(atlas.height, 1024);
    ASSERT_EQ(atlas.pixels->size(), 2048u * 1024u * 4u);
    // The file has three bytes per pixel and the decoded atlas four, so pixel 5 starts at byte 20
    // and its alpha is byte 23.
    EXPECT_EQ((*atlas.pixels)[4 * 5], 5);  // red of pixel 5, with an opaque alpha added
    EXPECT_EQ((*atlas.pixels)[4 * 5 + 3], 0xFF);
    // The atlas refers to the asset's own payload and does not copy it, so the asset must outlive
    // the atlas and any source made from it.
    EXPECT_EQ(atlas.nativeBytes.data(), native.payload.data());

    // The width still divides evenly but 1000 is not a multiple of 256, so one wrong side is
    // enough to refuse the image.
    const std::filesystem::path refused = WriteImage("refused", 2048, 1000);
    const std::filesystem::path missing = accepted.parent_path() / "wexor_atlas_missing.png";
    EXPECT_EQ(ThrownBy([&] { LoadHdUiAtlas(refused, &native); }),
              "the TopScreen HD UI atlas is not a multiple of the native atlas size");
    EXPECT_EQ(ThrownBy([&] { LoadHdUiAtlas(missing, &native); }),
              "cannot decode the TopScreen HD UI atlas " + missing.string());
    // The image itself is good here. It is refused because there is no native atlas to measure it
    // against or to recognise requests by.
    EXPECT_EQ(ThrownBy([&] { LoadHdUiAtlas(accepted, nullptr); }),
              "--topscreen-ui-atlas-hd needs the SingleScreen 3.0 atlas in the TopScreen pack");
    EXPECT_EQ(LoadHdUiAtlas("", nullptr).pixels, nullptr);

    // Without a texture pack the custom source answers the native atlas bytes with the HD atlas only.
    const WexorNativeGame::WexorNativeUiCustomTextureSource source = MakeCustomUiTextureSource(atlas);
    WexorNativeGame::WexorNativeUiCustomTextureRequest request;
    request.nativeBytes = native.payload;
    const WexorNativeGame::WexorNativeUiCustomTexture hd = source.resolve(request);
    EXPECT_EQ(hd.kind, 2);
    EXPECT_EQ(hd.width, 2048);
    // The source hands out the atlas's own pixel buffer, not a copy of it.
    EXPECT_EQ(hd.pixels, atlas.pixels);
    // Same length as the native payload and different only in the last byte, so a match on size or
    // on the first bytes alone would be caught. Kind 0 is the answer when there is no replacement.
    const std::vector<std::uint8_t> other = {1, 2, 3, 5};
    request.nativeBytes = other;
    EXPECT_EQ(source.resolve(request).kind, 0);
    // The source answers the pack runtime's generation, whatever earlier tests of the process configured.
    EXPECT_EQ(source.generation(), ::Wexor::Renderer::VavareTexturePackRuntime::Instance().Generation());
    std::filesystem::remove(accepted);
    std::filesystem::remove(refused);
}

}  // namespace
