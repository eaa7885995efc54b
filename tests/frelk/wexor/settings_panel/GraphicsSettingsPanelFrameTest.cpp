// The frame of the settings window: categories and requested pages, controller focus between the two
// columns, tabs found by label, and the one apply of a list of sections.
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "tests/frelk/wexor/settings_panel/support/PanelUnderTest.h"
#include "tests/frelk/wexor/settings_panel/support/RecordingTab.h"

namespace Frelk::Wexor {
namespace {

using Testing::PanelUnderTest;
using Testing::RecordingTab;

// The description line of each page heading tells which page is shown.
const char* DescriptionOf(std::int32_t category) {
    // Indexes by position, so the page constants used in these tests must equal the positions of
    // their rows.
    return SolvaneFrontend::SettingsCategories[category].description;
}

// Fixture for tests that change two process-wide states, the installed tabs and the settings
// navigation. Both are put back afterwards, so the order of the tests does not matter.
class GraphicsSettingsPanelFrameTest : public testing::Test {
protected:
    void TearDown() override {
        // The recording tabs write into the log below, so they leave the registry before the
        // fixture and its log are destroyed.
        InstallGraphicsSettingsPanelTabs({});
        SolvaneFrontend::SettingsNav = {};
    }
    // Shared by the tabs of a test, which makes the order of calls across several tabs visible.
    std::vector<std::string> log;
};

TEST_F(GraphicsSettingsPanelFrameTest, RequestedPagesOutsideTheNavigationAreDroppedAndEveryRequestIsTaken) {
    PanelUnderTest test(Testing::kAudioPage);
    struct Case {
        std::int32_t requested;
        std::int32_t shown;
    };
    // The cases run in order on one panel, so a dropped request is expected to keep the page of
    // the case before it: 2 and 10 stay on Audio, 5 moves to HUD, and 11 stays there.
    const Case cases[] = {{2, Testing::kAudioPage}, {10, Testing::kAudioPage},  {5, Testing::kHudPage},
                          {11, Testing::kHudPage},  {0, Testing::kGeneralPage}, {9, Testing::kAdvancedPage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        test.Open(c.requested);
        EXPECT_TRUE(test.harness.Shows(DescriptionOf(c.shown)));
        // -1 means that no request is waiting. A dropped request has to be cleared too, or it
        // would come up again in every frame.
        EXPECT_EQ(SolvaneFrontend::RequestedSettingsPage.load(), -1);
    }
}

TEST_F(GraphicsSettingsPanelFrameTest, NavigationShowsEveryCategoryButTouchAndSaves) {
    PanelUnderTest test(Testing::kGeneralPage);
    for (const SolvaneFrontend::SettingsCategory& row : SolvaneFrontend::SettingsCategories) {
        SCOPED_TRACE(row.title);
        // These are the two ids that are also refused as requested pages, so a hidden category
        // cannot be reached by either way.
        EXPECT_EQ(test.harness.Shows(row.title), row.id != 2 && row.id != 10);
    }
    test.harness.Click("Audio");
    EXPECT_TRUE(test.harness.Shows(DescriptionOf(Testing::kAudioPage)));
}

TEST_F(GraphicsSettingsPanelFrameTest, ACategoryClickMovesTheFocusIntoThePageOnlyUnderControllerNavigation) {
    PanelUnderTest test(Testing::kGeneralPage);
    SolvaneFrontend::SettingsNavigation& nav = SolvaneFrontend::SettingsNav;

    // Without controller navigation a click changes the page but leaves the focus in the category
    // column, side 0.
    test.harness.Click("Audio");
    EXPECT_FALSE(nav.focusPageRequested);
    EXPECT_EQ(nav.focusSide, 0);
    EXPECT_EQ(GImGui->NavWindow, nav.categoriesWindow);
    // The ImGui id of the selected row is kept in the navigation state, where it names the item
    // that focus has to return to.
    EXPECT_EQ(nav.selectedCategoryItem, test.harness.Find("Audio")->id);

    nav.navigationActive = true;
    // A request to focus the categories is left pending on purpose. The click has to win over it
    // and clear it, otherwise the focus would jump back out of the page.
    nav.focusCategoriesRequested = true;
    test.harness.Click("HUD");
    EXPECT_FALSE(nav.focusCategoriesRequested);
    EXPECT_FALSE(nav.focusPageRequested);
    EXPECT_EQ(nav.focusSide, 1);
    // Checks ImGui's own navigation window next to focusSide, since the two are separate states
    // that must agree.
    EXPECT_EQ(GImGui->NavWindow, nav.pageWindow);
    EXPECT_TRUE(test.harness.Shows(DescriptionOf(Testing::kHudPage)));
}

TEST_F(GraphicsSettingsPanelFrameTest, AFocusCategoriesRequestPutsTheNavigationOnTheSelectedCategory) {
    PanelUnderTest test(Testing::kAboutPage);
    SolvaneFrontend::SettingsNavigation& nav = SolvaneFrontend::SettingsNav;
    nav.navigationActive = true;
    // Starts on the page side, so that ending on side 0 shows a real move.
    nav.focusSide = 1;
    nav.focusCategoriesRequested = true;
    test.harness.Frame();
    EXPECT_FALSE(nav.focusCategoriesRequested);
    EXPECT_EQ(nav.focusSide, 0);
    EXPECT_EQ(GImGui->NavWindow, nav.categoriesWindow);
    // The focus lands on the row of the open page, About, and not on the first row of the column.
    EXPECT_EQ(GImGui->NavId, test.harness.Find("About")->id);
}

TEST_F(GraphicsSettingsPanelFrameTest, TabsAreDrawnByLabelInListOrderEachUnderItsOwnScope) {
    auto first = RecordingTab::Make("HUD", "first", log);
    auto second = RecordingTab::Make("HUD", "second", log);
    // Of the five tabs, two carry the exact label HUD. The one without a label and the one spelled
    // Hud must not be drawn, and the tabs between them must not disturb the order.
    InstallGraphicsSettingsPanelTabs({RecordingTab::Make("Language", "language", log), first,
                                      RecordingTab::Make(nullptr, "unnamed", log),
                                      RecordingTab::Make("Hud", "other case", log), second});
    PanelUnderTest test(Testing::kHudPage);
    // Building the panel already draws frames, so the log is emptied to hold the calls of a single
    // frame.
    log.clear();
    test.harness.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first.Draw", "second.Draw"}));
    // The ids are checked for being empty first because back() on an empty vector is undefined.
    ASSERT_FALSE(first->ids.empty());
    ASSERT_FALSE(second->ids.empty());
    // Two tabs may use the same widget name on one page. The scope around each keeps their ImGui
    // ids apart, without which the widgets would share their state.
    EXPECT_NE(first->ids.back(), second->ids.back());

    test.Open(Testing::kGeneralPage);
    log.clear();
    test.harness.Frame();
    // A tab labelled Language belongs to the General page, so the label is not always the title of
    // the page.
    EXPECT_EQ(log, (std::vector<std::string>{"language.Draw"}));
}

TEST_F(GraphicsSettingsPanelFrameTest, WithoutTabsTheGeneralPageShowsTheCloudSaveAndMenuBlocks) {
    PanelUnderTest test(Testing::kGeneralPage);
    EXPECT_TRUE(test.harness.Shows("Sync game saves with iCloud"));
    EXPECT_TRUE(test.harness.Shows("Menu size"));
    EXPECT_TRUE(test.harness.Shows("Reset menu size"));
}

TEST_F(GraphicsSettingsPanelFrameTest, LightsAndShadowsExistsOnlyWithModernSurfaceLighting) {
    // Both tabs name Lighting as their place, yet the one without a label is never drawn.
    InstallGraphicsSettingsPanelTabs({RecordingTab::Make("Scene lights", "lights", log, "Lighting"),
                                      RecordingTab::Make(nullptr, "unnamed", log, "Lighting")});
    PanelUnderTest test(Testing::kGraphicsPage);
    auto setLighting = [&](SurfaceLightingMode mode) {
        GraphicsSettings settings = test.under.runtime.Snapshot();
        // The preset is set to Custom along with the lighting mode, because the mode is chosen
        // here by hand and not by a preset.
        settings.Preset = GraphicsPreset::Custom;
        settings.Effects.SurfaceLighting = mode;
        test.under.runtime.Apply(settings, true);
        test.harness.Frame();
    };
    test.harness.Click("Lighting");
    ASSERT_TRUE(test.harness.Shows("Lighting & GI"));
    // The default settings do not use modern surface lighting, so the entry is missing before
    // anything is changed.
    EXPECT_FALSE(test.harness.Shows("Lights & Shadows"));

    setLighting(SurfaceLightingMode::PerPixel);
    ASSERT_TRUE(test.harness.Shows("Lights & Shadows"));
    test.harness.Click("Lights & Shadows");
    log.clear();
    test.harness.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"lights.Draw"}));

    // The open page itself disappears here. The panel has to fall back to content that still
    // exists, which the Toon text shows.
    setLighting(SurfaceLightingMode::Native);
    EXPECT_FALSE(test.harness.Shows("Lights & Shadows"));
    EXPECT_TRUE(test.harness.Shows("Toon"));
}

// A panel whose sections change the working copy, to follow the one road from sections to the runtime.
class EditingPanel : public GraphicsSettingsPanel {
public:
    using GraphicsSettingsPanel::GraphicsSettingsPanel;

    // Returning true reports a change to the working copy; the panel applies the copy when a
    // section of the list did so.
    bool WidenTheView(GraphicsSettings& settings, const GraphicsCapabilities&) {
        settings.Camera.ExtendedDrawDistance = true;
        return true;
    }
    // Reads the first section's edit before making its own. It sees true only if both get the same
    // working copy and not a fresh snapshot each.
    bool SeeTheEarlierEdit(GraphicsSettings& settings, const GraphicsCapabilities&) {
        sawEarlierEdit = settings.Camera.ExtendedDrawDistance;
        settings.RenderScale = 1.5f;
        return true;
    }
    bool LeaveAlone(GraphicsSettings&, const GraphicsCapabilities&) { return false; }

    bool sawEarlierEdit = false;
};

TEST_F(GraphicsSettingsPanelFrameTest, SectionsOfOneListShareTheWorkingCopyAndApplyOnceAsCustom) {
    Testing::RuntimeUnderTest under(std::make_shared<Testing::MemoryPersistencePort>());
    under.ReportEveryCapability();
    EditingPanel panel(&under.runtime);
    using Section = GraphicsSettingsPanel::Section;
    // Read before the harness exists, because its constructor already draws the frame with the
    // edits.
    const uint64_t before = under.runtime.SnapshotWithRevision().revision;
    // Limits the edits to the first frame; otherwise the second would report changes again and the
    // count of revisions would say nothing about one list.
    bool edit = true;
    Testing::PanelHarness harness([&] {
        if (edit) {
            // The casts turn members of the derived class into the base's Section type. That is
            // valid because the panel they are called on is an EditingPanel. LeaveAlone stands
            // between the two edits, so its false must not cancel the change reported before it.
            panel.DrawSettingsSections({static_cast<Section>(&EditingPanel::WidenTheView),
                                        static_cast<Section>(&EditingPanel::LeaveAlone),
                                        static_cast<Section>(&EditingPanel::SeeTheEarlierEdit)});
            edit = false;
        } else {
            panel.DrawSettingsSections({static_cast<Section>(&EditingPanel::LeaveAlone)});
        }
    });
    // The harness drew two frames: one with the edits, one without.
    EXPECT_EQ(under.runtime.SnapshotWithRevision().revision, before + 1);
    EXPECT_TRUE(panel.sawEarlierEdit);
    const GraphicsSettings settings = under.runtime.Snapshot();
    // No section sets the preset: the panel itself marks settings edited through sections as
    // Custom.
    EXPECT_EQ(settings.Preset, GraphicsPreset::Custom);
    EXPECT_TRUE(settings.Camera.ExtendedDrawDistance);
    EXPECT_EQ(settings.RenderScale, 1.5f);
    EXPECT_TRUE(panel.LastChange().starts_with("Applied")) << panel.LastChange();
}

}  // namespace
}  // namespace Frelk::Wexor
