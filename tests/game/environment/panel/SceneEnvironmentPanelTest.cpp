// The "Scene lights" tab in headless frames over a real scene environment runtime on a temporary folder:
// the placed-light list and its limit, the group-standard confirmations, the Day/Night controls and how
// edits reach the runtime's draft.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "game/environment/panel/SceneEnvironmentPanel.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

// Drives the tab through a headless ImGui harness that finds widgets by label, then compares the
// drawn text with the runtime's draft, its snapshot and the files in a temporary folder. Tests put
// profile files in place first. Open then builds the runtime over them, observes a scene, creates
// the tab and draws the first frames. Clicks go in through the harness, and their effect is read
// back from runtime->Snapshot(). The harness callback captures the fixture, so the tab and the
// scroll state are shared between a test and its frames. Drawn text lags behind the draft, which
// is why many checks draw another frame first.
constexpr std::uint16_t kScene = 0x51;

std::string ReadText(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk, so a before/after comparison is exact. A
    // missing file reads as an empty string, so two reads of a file that was never written would
    // compare equal.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SceneEnvironmentPanelTest : public testing::Test {
protected:
    void SetUp() override {
        // The settings runtime is reached through Instance() and outlives the fixture. Setting the
        // capability for each test keeps a test from depending on which one ran before it.
        Frelk::Wexor::GraphicsSettingsRuntime::Instance().SetCapability(
            Frelk::Wexor::GraphicsCapability::ModernSurfaceLighting, true, "");
    }

    // Call this before Open, so that the file exists when the scene is first observed. The same
    // night flag picks the file name and goes into the encoded content, which keeps the two in
    // agreement. The stream is a temporary and closes at the end of its statement, so the bytes
    // are on disk on return.
    void WriteScene(bool night, const SceneEnvironmentProfile& profile) {
        fs::create_directories(root);
        std::ofstream(SceneFile(night), std::ios::binary)
            << FormatSceneEnvironment(EncodeSceneEnvironment(profile, kScene, night));
    }
    void WriteGroup(bool night, const SceneEnvironmentProfile& profile) {
        fs::create_directories(root);
        // These names belong to the OutdoorTimeFlows value passed to the encoder below; change one
        // and the other must follow.
        const std::string name =
            night ? "group-outdoor-time-flows.night.environment.json" : "group-outdoor-time-flows.environment.json";
        std::ofstream(root / name, std::ios::binary)
            << FormatSceneEnvironment(EncodeGroupEnvironment(profile, SceneEnvironmentGroup::OutdoorTimeFlows, night));
    }
    // The 0051 in both names is kScene, 0x51, as four hex digits, so a different kScene needs
    // different names here.
    fs::path SceneFile(bool night) const {
        return root / (night ? "scene-0051.night.environment.json" : "scene-0051.environment.json");
    }

    // Starts the runtime and the tab with the scene observed; `dayNight` gives the scene a time of day.
    void Open(bool dayNight, std::optional<SceneEnvironmentGroup> group = std::nullopt,
              std::optional<ScenePlayerPlacement> player = std::nullopt) {
        // The lookup callback has no value for any key, and the clock callback reads the fixture's
        // now, so neither brings the machine's own state into a test.
        runtime = std::make_shared<SceneEnvironmentRuntime>(
            root, nullptr, dir.Path() / "shipped", [](const char*) { return std::optional<std::string>(); },
            [this] { return now; });
        // The scene is observed before the tab exists, so the first frame already has a scene to
        // show.
        Observe(kScene, dayNight, group, player);
        tab = CreateSceneEnvironmentPanel(runtime);
        ASSERT_NE(tab, nullptr);
        // A test may call Open twice. Plain assignment would build the new harness while the old
        // one was still alive, so the old one goes first, along with any scroll request it left
        // pending.
        gui.reset();
        scroll.reset();
        gui = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] {
            // The tab is taller than the harness's screen: tests scroll the host to what they aim at.
            if (scroll) {
                // ImGui applies this when the window next begins, not in the current frame.
                // Clearing the request afterwards makes it act once and leaves later frames free
                // to scroll.
                ImGui::SetScrollY(*scroll);
                scroll.reset();
            }
            scrolled = ImGui::GetScrollY();
            ImGui::PushID(tab->Label());
            tab->Draw();
            ImGui::PopID();
        });
        // ImGui works out a window's scroll range from the content size of the frame before, so
        // the layout settles in the second frame.
        gui->Frames(2);
    }
    void Observe(std::uint16_t scene, bool dayNight, std::optional<SceneEnvironmentGroup> group,
                 std::optional<ScenePlayerPlacement> player = std::nullopt) {
        // The play state and time are the same for each scene, so what differs between two
        // observations is the scene number, the group, the player and whether the time is known.
        SceneEnvironmentTime time;
        time.known = dayNight;
        time.timeOfDay = 0x8000;
        time.playState = 0x1000;
        time.group = group;
        runtime->ObserveScene(scene, time, player);
    }
    // Scrolls the host until the item with this label sits near the top of the screen.
    void Reveal(const std::string& label) {
        const auto item = gui->Find(label);
        ASSERT_TRUE(item.has_value()) << label;
        // The item's position is relative to the screen, so adding the current scroll gives its
        // place in the content. With scrolled at 300 and minY at 450 the target is 650, which puts
        // the item at 100. An item at 40 in an unscrolled window would give -60, hence the clamp
        // to 0. Near the end of the content ImGui limits the scroll and the item stays lower.
        scroll = std::max(0.0f, scrolled + item->minY - 100.0f);
        gui->Frames(2);
    }
    // A missing item fails the test here as well as returning false, so
    // EXPECT_FALSE(Disabled(...)) can't pass just because the label is gone.
    bool Disabled(const std::string& label) const {
        const auto item = gui->Find(label);
        EXPECT_TRUE(item.has_value()) << label;
        return item && item->disabled;
    }
    // Returns a copy: changing it has no effect on the runtime until it is passed to Preview, and
    // an older copy doesn't follow later edits.
    SceneEnvironmentProfile Draft() const { return runtime->Snapshot().profile; }

    // Ids and names count from 1, so index 2 holds id 3, "Lamp 3". Tests rely on this to tell
    // which light was removed or copied.
    static SceneEnvironmentProfile WithLights(std::size_t count) {
        SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
        for (std::size_t index = 0; index < count; ++index) {
            PlacedLight light;
            light.id = static_cast<std::uint32_t>(index + 1);
            light.name = "Lamp " + std::to_string(index + 1);
            profile.placedLights.push_back(light);
        }
        return profile;
    }

    // Must stay the first member: root is built from it, and members are destroyed in reverse
    // order, so the folder outlasts the runtime, the tab and the harness.
    vuri_test::TempDir dir;
    // Only the path is set here; the folder itself is made by the Write helpers, so a test that
    // skips them starts without it.
    fs::path root = dir.Path() / "environments";
    std::shared_ptr<SceneEnvironmentRuntime> runtime;
    std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> tab;
    std::unique_ptr<Frelk::Wexor::Testing::PanelHarness> gui;
    // A request that the next drawn frame consumes, while scrolled holds the position read in the
    // latest frame. Reveal needs both.
    std::optional<float> scroll;
    float scrolled = 0.0f;
    // No test advances this, so the runtime's clock stands still throughout.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
};

TEST_F(SceneEnvironmentPanelTest, LabelAndGroupAndNoSceneNotice) {
    // Open is skipped on purpose: without an observed scene the tab has to show its notice in
    // place of the controls.
    runtime = std::make_shared<SceneEnvironmentRuntime>(root, nullptr, dir.Path() / "shipped");
    tab = CreateSceneEnvironmentPanel(runtime);
    EXPECT_STREQ(tab->Label(), "Scene lights");
    EXPECT_STREQ(tab->Group(), "Lighting");
    EXPECT_EQ(CreateSceneEnvironmentPanel(nullptr), nullptr);
    gui = std::make_unique<Frelk::Wexor::Testing::PanelHarness>([this] { tab->Draw(); });
    gui->Frame();
    EXPECT_TRUE(gui->Shows("No native gameplay scene is available. Environment overrides are inactive."));
    EXPECT_FALSE(gui->Shows("Use scene environment"));
}

TEST_F(SceneEnvironmentPanelTest, EmptyListShowsOnlyTheAddButtonAndTheCounter) {
    WriteScene(false, WithLights(0));
    Open(false, std::nullopt, ScenePlayerPlacement{{10.0f, 20.0f, 30.0f}, 90.0f});
    Reveal("Add light at Tavik");
    EXPECT_TRUE(gui->Shows("Add light at Tavik"));
    EXPECT_FALSE(Disabled("Add light at Tavik"));
    EXPECT_TRUE(gui->Shows("0 / 16"));
    EXPECT_FALSE(gui->Shows("Light name"));
    EXPECT_FALSE(gui->Shows("Duplicate light"));
    EXPECT_FALSE(gui->Shows("Delete light"));

    // The gizmo stays down only while list frames keep calling for it: a light put in behind the tab's
    // back finds no call from the empty list's frames.
    auto& lines = Frelk::Wexor::WorldDebugLineRuntime::Instance();
    // The line runtime is shared by the whole process, so lines left from elsewhere would spoil
    // the null check below.
    lines.Clear();
    const std::array<float, 3> eye{0.0f, 50.0f, -200.0f};
    SceneEnvironmentProfile lit = Draft();
    lit.placedLights.push_back(PlacedLight{});
    ASSERT_TRUE(runtime->Preview(lit, std::nullopt));
    runtime->PublishLightGizmo(eye, false);
    EXPECT_EQ(lines.Latest(), nullptr);
    gui->Frame();  // now the list shows and asks for the gizmo
    runtime->PublishLightGizmo(eye, false);
    EXPECT_NE(lines.Latest(), nullptr);
    lines.Clear();
    // Drops the previewed light and goes back to the file's empty list, so the click below adds
    // the first light and gets the name "Light 1".
    ASSERT_TRUE(runtime->Reload());
    gui->Frames(2);

    gui->Click("Add light at Tavik");
    ASSERT_EQ(Draft().placedLights.size(), 1u);
    const PlacedLight added = Draft().placedLights[0];
    EXPECT_EQ(added.name, "Light 1");
    // The light sits 50 above the player's y, 20 + 50 = 70, with x and z unchanged by the 90
    // facing.
    EXPECT_EQ(added.position, (std::array<float, 3>{10.0f, 70.0f, 30.0f}));
    gui->Frame();
    EXPECT_TRUE(gui->Shows("1 / 16"));
    EXPECT_TRUE(gui->Shows("Light 1 (Point)"));
    EXPECT_TRUE(gui->Find("Light 1 (Point)")->selected);
}

TEST_F(SceneEnvironmentPanelTest, AtTheLimitAddAndDuplicateAreDisabledAndDeleteWorks) {
    WriteScene(false, WithLights(16));
    Open(false);
    Reveal("Add light at Tavik");
    EXPECT_TRUE(gui->Shows("16 / 16"));
    EXPECT_TRUE(Disabled("Add light at Tavik"));
    EXPECT_TRUE(Disabled("Duplicate light"));
    EXPECT_FALSE(Disabled("Delete light"));
    EXPECT_TRUE(gui->Find("Lamp 1 (Point)")->selected) << "no selection falls back to the first light";

    gui->Click("Lamp 3 (Point)");
    gui->Click("Delete light");
    const SceneEnvironmentProfile draft = Draft();
    ASSERT_EQ(draft.placedLights.size(), 15u);
    // Removing id 3 from 1 to 16 leaves 1, 2, 4 and so on, so index 2 now holds id 4.
    EXPECT_EQ(draft.placedLights[1].id, 2u);
    EXPECT_EQ(draft.placedLights[2].id, 4u) << "the others keep their order";
    gui->Frame();
    EXPECT_TRUE(gui->Find("Lamp 1 (Point)")->selected) << "the deleted selection falls back to the first light";
    EXPECT_FALSE(Disabled("Duplicate light"));

    gui->Click("Duplicate light");
    ASSERT_EQ(Draft().placedLights.size(), 16u);
    // The copy goes to the end with an id above the highest in the list, 16 + 1; the freed id 3 is
    // not reused.
    EXPECT_EQ(Draft().placedLights.back().id, 17u);
    EXPECT_EQ(Draft().placedLights.back().name, "Lamp 1 copy");
}

TEST_F(SceneEnvironmentPanelTest, SunShowsCastShadowsDisabledAndKeepsItsFlag) {
    SceneEnvironmentProfile profile = WithLights(1);
    profile.placedLights[0].type = PlacedLightType::Sun;
    profile.placedLights[0].castShadows = true;
    profile.placedLights[0].visible = false;
    WriteScene(false, profile);
    Open(false);
    // Checks that the flag survived the trip through the file, since otherwise the final check
    // would say nothing about the tab.
    ASSERT_TRUE(runtime->Snapshot().profile.placedLights.at(0).castShadows) << runtime->Snapshot().status;
    Reveal("Add light at Tavik");
    EXPECT_TRUE(gui->Shows("Lamp 1 (Sun), hidden"));
    EXPECT_TRUE(Disabled("Cast shadows"));
    EXPECT_FALSE(gui->Shows("Position"));
    EXPECT_TRUE(gui->Shows("Yaw"));
    gui->Click("Cast shadows");
    EXPECT_TRUE(Draft().placedLights[0].castShadows);
    // A clean draft shows that the click on the disabled box sent no edit at all, not merely one
    // with the same value.
    EXPECT_FALSE(runtime->Snapshot().dirty);
}

TEST_F(SceneEnvironmentPanelTest, SwitchingTypesKeepsTheFieldsTheNewTypeHides) {
    SceneEnvironmentProfile profile = WithLights(1);
    PlacedLight& surface = profile.placedLights[0];
    surface.type = PlacedLightType::Surface;
    surface.width = 250.0f;
    surface.height = 40.0f;
    surface.shape = PlacedLightShape::Disc;
    surface.range = 900.0f;
    surface.radius = 120.0f;
    WriteScene(false, profile);
    Open(false);
    Reveal("Light type");
    EXPECT_TRUE(gui->Shows("Surface radius"));
    // The disc shape swaps the width and height controls for a radius, although the profile still
    // carries a width of 250.
    EXPECT_FALSE(gui->Shows("Surface width"));

    gui->Click("Light type");
    gui->ClickLast("Point");
    gui->Frame();
    PlacedLight point = Draft().placedLights.at(0);
    ASSERT_EQ(point.type, PlacedLightType::Point);
    // Point draws none of these surface fields, yet they must stay in the draft so that switching
    // back finds them again.
    EXPECT_EQ(point.width, 250.0f);
    EXPECT_EQ(point.height, 40.0f);
    EXPECT_EQ(point.shape, PlacedLightShape::Disc);
    EXPECT_EQ(point.range, 900.0f);
    EXPECT_TRUE(gui->Shows("Reach"));
    EXPECT_FALSE(gui->Shows("Surface reach"));
    EXPECT_FALSE(gui->Shows("Yaw"));
}

TEST_F(SceneEnvironmentPanelTest, ConfirmationGoesStaleWhenTheSceneChanges) {
    Open(false, SceneEnvironmentGroup::OutdoorTimeFlows);
    EXPECT_TRUE(gui->Shows("Group: Outdoor, time flows"));
    gui->Click("Save as group standard");
    ASSERT_TRUE(gui->Shows("Save standard"));
    EXPECT_FALSE(Disabled("Save standard"));
    EXPECT_FALSE(gui->Shows("The scene or profile changed. Cancel and reopen this action."));

    // The scene and its group change while the popup is open, so the confirmation now refers to a
    // state that is gone.
    Observe(0x52, false, SceneEnvironmentGroup::Indoor);
    gui->Frame();
    EXPECT_TRUE(gui->Shows("The scene or profile changed. Cancel and reopen this action."));
    EXPECT_TRUE(Disabled("Save standard"));
    gui->Click("Cancel");
    EXPECT_FALSE(gui->Shows("Save standard"));
    // This is the new scene's group file, the one a confirmation that simply followed the current
    // scene would have written.
    EXPECT_FALSE(fs::exists(root / "group-indoor.environment.json"));
}

TEST_F(SceneEnvironmentPanelTest, AFreshConfirmationWritesTheGroupStandard) {
    Open(false, SceneEnvironmentGroup::OutdoorTimeFlows);
    gui->Click("Save as group standard");
    gui->Click("Save standard");
    EXPECT_FALSE(gui->Shows("Save standard")) << "the popup closes";
    EXPECT_TRUE(fs::exists(root / "group-outdoor-time-flows.environment.json")) << runtime->Snapshot().status;
}

TEST_F(SceneEnvironmentPanelTest, SceneWithoutGroupDisablesBothGroupButtons) {
    Open(false);
    EXPECT_TRUE(gui->Shows("Group: Unknown (no group standard)"));
    EXPECT_TRUE(Disabled("Save as group standard"));
    EXPECT_TRUE(Disabled("Use group standard"));
    EXPECT_TRUE(gui->Shows("Fixed scene lighting: one profile applies at every time."));
    EXPECT_TRUE(gui->Shows("Save profile"));
}

TEST_F(SceneEnvironmentPanelTest, RemoveNightOnlyForTheScenesOwnNightFile) {
    // The night slot from the group standard: nothing of the scene's own to remove.
    WriteGroup(true, BaseSceneEnvironmentProfile());
    Open(true, SceneEnvironmentGroup::OutdoorTimeFlows);
    ASSERT_TRUE(runtime->Snapshot().hasNight);
    EXPECT_TRUE(gui->Shows("Night source: Group standard"));
    EXPECT_TRUE(Disabled("Remove night"));

    // A night created from the day is the scene's own file at once, and comes to the front.
    fs::remove_all(root);
    // With the folder emptied and no group given, the new runtime finds no night profile from
    // either source.
    Open(true);
    EXPECT_TRUE(gui->Shows("Day applies at all times until a night profile is created."));
    gui->Click("Create night (from day)");
    gui->Frame();
    ASSERT_TRUE(runtime->Snapshot().hasNight);
    EXPECT_TRUE(runtime->Snapshot().nightTab);
    EXPECT_TRUE(gui->Shows("Save night"));
    EXPECT_FALSE(Disabled("Remove night"));
}

TEST_F(SceneEnvironmentPanelTest, ForcedNightEndsWithTheSettingsPreviews) {
    WriteScene(true, BaseSceneEnvironmentProfile());
    Open(true);
    gui->Click("Preview");
    gui->Click("Force night");
    ASSERT_EQ(runtime->Snapshot().preview, SceneEnvironmentPreview::ForceNight);
    gui->Frame();
    EXPECT_TRUE(gui->Shows("Applied: day 0% / night 100%"));

    // EndGraphicsSettingsPreviews takes no tab, so this one has to be installed for the call to
    // reach it. It is uninstalled afterwards so that the global slot doesn't keep the tab beyond
    // the test.
    Frelk::Wexor::InstallGraphicsSettingsPanelTab(tab);
    Frelk::Wexor::EndGraphicsSettingsPreviews();
    Frelk::Wexor::InstallGraphicsSettingsPanelTab(nullptr);
    EXPECT_EQ(runtime->Snapshot().preview, SceneEnvironmentPreview::Auto);
}

TEST_F(SceneEnvironmentPanelTest, UseNativeEnvironmentEditsTheDraftOnlyAndRevertRestoresIt) {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.enabled = true;
    WriteScene(false, profile);
    // Taken before the runtime starts, so the later comparison would catch a write during opening
    // as well as one caused by the click.
    const std::string before = ReadText(SceneFile(false));
    Open(false);
    ASSERT_TRUE(Draft().enabled);
    EXPECT_TRUE(gui->Shows("Scene profile saved."));

    Reveal("Use native environment");
    gui->Click("Use native environment");
    EXPECT_FALSE(Draft().enabled);
    EXPECT_TRUE(runtime->Snapshot().dirty);
    EXPECT_EQ(ReadText(SceneFile(false)), before);
    gui->Frame();
    EXPECT_TRUE(
        gui->Shows("Unsaved changes in this tab. Time changes keep both drafts; save before leaving this scene."));

    Reveal("Revert profile");
    gui->Click("Revert profile");
    EXPECT_TRUE(Draft().enabled);
    EXPECT_FALSE(runtime->Snapshot().dirty);
}

TEST_F(SceneEnvironmentPanelTest, SliderDragPreviewsInTheFrameAndStaleEditsShowTheError) {
    WriteScene(false, WithLights(0));
    Open(false);
    Reveal("Ambient intensity");
    const float before = Draft().ambientIntensity;
    // The mouse button stays down until Release, so the check in between sees what the drag itself
    // sent.
    gui->PressAndDrag("Ambient intensity", 60.0f, 3);
    EXPECT_NE(Draft().ambientIntensity, before) << "sent while the button is still held";
    gui->Release();

    // An edit made on an old snapshot: the runtime refuses it and the tab shows why.
    const std::uint64_t old = runtime->Snapshot().generation;
    // Leaving and coming back ends on the same scene number but a new generation, so matching the
    // scene alone would not reveal the stale edit.
    Observe(0x52, false, std::nullopt);
    Observe(kScene, false, std::nullopt);
    // The profile comes from the current draft, so the old generation is the one reason left for
    // the refusal.
    SceneEnvironmentProfile edited = Draft();
    edited.fogStrength = 0.25f;
    ASSERT_NE(runtime->Snapshot().generation, old);
    EXPECT_FALSE(runtime->Preview(edited, old));
    gui->Frame();
    const std::string shown = gui->TextStartingWith("Environment error: ");
    EXPECT_FALSE(runtime->Snapshot().status.empty());
    EXPECT_EQ(shown, "Environment error: " + runtime->Snapshot().status);
    EXPECT_NE(Draft().fogStrength, 0.25f);
}

}  // namespace
