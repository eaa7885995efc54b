// The tab registry, the window requests and the ending of previews.
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/frelk/wexor/settings_panel/support/RecordingTab.h"

namespace Frelk::Wexor {
namespace {

using Testing::RecordingTab;

// Tests the process-wide list of panel tabs, the one-shot requests to open or toggle the settings
// window, and the ending of previews. Recording tabs stand in for real ones: their names show
// which tabs are installed and in what order, and their log shows which calls reached them. The
// fixture empties the list after each test, while window requests left over from elsewhere are
// drained by the test that needs it.
std::vector<std::string> InstalledNames() {
    std::vector<std::string> names;
    for (const auto& tab : SnapshotPanelTabs()) {
        // The downcast is unchecked, so the helper may be used only while every installed tab is a
        // RecordingTab.
        names.push_back(static_cast<RecordingTab&>(*tab).name);
    }
    return names;
}

class PanelTabRegistryTest : public testing::Test {
protected:
    void TearDown() override { InstallGraphicsSettingsPanelTabs({}); }
};

TEST_F(PanelTabRegistryTest, InstallDropsNullTabsKeepsOrderAndReplacesTheWholeList) {
    std::vector<std::string> log;
    InstallGraphicsSettingsPanelTabs({RecordingTab::Make("HUD", "a", log), nullptr,
                                      RecordingTab::Make("Language", "b", log), nullptr,
                                      RecordingTab::Make("HUD", "c", log)});
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"a", "b", "c"}));

    // Installing a single tab replaces the list as well; it does not add to it.
    InstallGraphicsSettingsPanelTab(RecordingTab::Make("Camera", "d", log));
    EXPECT_EQ(InstalledNames(), (std::vector<std::string>{"d"}));
    // A null single tab is dropped like a null in a list, which leaves the registry empty.
    InstallGraphicsSettingsPanelTab(nullptr);
    EXPECT_TRUE(SnapshotPanelTabs().empty());
}

TEST_F(PanelTabRegistryTest, ASnapshotKeepsItsTabsAliveAfterTheListIsReplaced) {
    std::vector<std::string> log;
    std::weak_ptr<GraphicsSettingsPanelTab> watched;
    {
        // The local pointer ends with this scope, so afterwards the registry alone keeps the tab
        // alive.
        auto tab = RecordingTab::Make("HUD", "a", log);
        watched = tab;
        InstallGraphicsSettingsPanelTab(tab);
    }
    GraphicsSettingsPanelTabs snapshot = SnapshotPanelTabs();
    InstallGraphicsSettingsPanelTabs({});
    // The snapshot is now the last owner. A caller going through its tabs is therefore not
    // affected when the list is replaced meanwhile.
    EXPECT_FALSE(watched.expired());
    snapshot.clear();
    EXPECT_TRUE(watched.expired());
}

TEST_F(PanelTabRegistryTest, RequestsAreOneShotAndSeveralCountAsOne) {
    // Takes whatever earlier code left pending. When the first call returns true the second is
    // skipped, so the loop runs until both return false in one pass.
    while (TakeUnifiedSettingsRequest() || TakeUnifiedSettingsToggleRequest()) {
    }
    RequestUnifiedSettings();
    RequestUnifiedSettings();
    // Asking for the other kind first shows that the two requests are separate and that this call
    // does not use up the pending one.
    EXPECT_FALSE(TakeUnifiedSettingsToggleRequest());
    EXPECT_TRUE(TakeUnifiedSettingsRequest());
    EXPECT_FALSE(TakeUnifiedSettingsRequest());

    RequestUnifiedSettingsToggle();
    EXPECT_FALSE(TakeUnifiedSettingsRequest());
    EXPECT_TRUE(TakeUnifiedSettingsToggleRequest());
    EXPECT_FALSE(TakeUnifiedSettingsToggleRequest());
}

TEST_F(PanelTabRegistryTest, EndingPreviewsClearsTheGrassHighlightAndEndsEveryTabInOrder) {
    std::vector<std::string> log;
    InstallGraphicsSettingsPanelTabs({RecordingTab::Make("HUD", "a", log), RecordingTab::Make(nullptr, "b", log),
                                      RecordingTab::Make("Save states", "c", log)});
    GrassTextureSelector selector;
    selector.Rgba8Hash = 0x1234;
    GrassSceneBridge::Instance().HighlightMask(selector);
    // Without an active highlight beforehand, the check after the call would pass even if nothing
    // was cleared.
    ASSERT_TRUE(GrassSceneBridge::Instance().ActiveHighlight().has_value());

    EndGraphicsSettingsPreviews();
    EXPECT_FALSE(GrassSceneBridge::Instance().ActiveHighlight().has_value());
    // The tab without a label is included: previews end for all installed tabs, whether or not a
    // page draws them.
    EXPECT_EQ(log, (std::vector<std::string>{"a.EndPreview", "b.EndPreview", "c.EndPreview"}));
}

TEST_F(PanelTabRegistryTest, TogglingNativePresentationFlipsTheOverrideAndEndsPreviews) {
    std::vector<std::string> log;
    InstallGraphicsSettingsPanelTab(RecordingTab::Make("HUD", "a", log));
    Testing::RuntimeUnderTest under(std::make_shared<Testing::MemoryPersistencePort>());
    ASSERT_FALSE(under.runtime.NativePresentationOverrideActive());

    ToggleGraphicsNativePresentation(under.runtime);
    EXPECT_TRUE(under.runtime.NativePresentationOverrideActive());
    // Checked after the first toggle, so the single entry belongs to switching the override on.
    EXPECT_EQ(log, (std::vector<std::string>{"a.EndPreview"}));
    ToggleGraphicsNativePresentation(under.runtime);
    EXPECT_FALSE(under.runtime.NativePresentationOverrideActive());
}

}  // namespace
}  // namespace Frelk::Wexor
