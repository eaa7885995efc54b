// The MXAO controls drawn from the loaded module's own description: the ambient occlusion page is drawn in
// a child process started beside the stand-in module (the module loads once per process), which writes
// the labels it showed, one a line.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/ImmerseModule.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "tests/frelk/wexor/effects/support/PluginModuleScratch.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

constexpr const char* kReportVariable = "WEXOR_MXAO_SETTINGS_REPORT";

bool Contains(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& line : lines) {
        if (line == label) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Runs only inside the child started below.
TEST(MxaoModuleSettingsChild, Report) {
    const char* reportFile = std::getenv(kReportVariable);
    if (reportFile == nullptr) {
        GTEST_SKIP() << "runs only as the MXAO settings test's child";
    }
    GraphicsSettings settings;
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    const GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    GraphicsSettingsPanel panel;
    Testing::PanelHarness harness([&] { panel.DrawAmbientOcclusionSettings(settings, capabilities); });
    harness.Frame();
    std::ofstream out(reportFile);
    out << ImmerseModuleUnavailableReason() << '\n';
    for (const PanelWidgetItem& item : harness.Items()) {
        out << item.label << '\n';
    }
}

TEST(MxaoModuleSettingsTest, TheLoadedModulesDescriptionGivesTheControlsAndCredits) {
    Testing::PluginModuleScratch folder("libkestrowe_immerse.so", WEXOR_FIXTURE_IMMERSE_DIR);
    folder.PlaceModule("v1", "libkestrowe_immerse.so");
    const std::vector<std::string> lines = folder.Run("MxaoModuleSettingsChild.Report", kReportVariable);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "");
    for (const char* label :
         {"v1 quality", "Fixture shading rate", "Fixture method", "Fixture normals", "Fixture strength",
          "Fixture filter", "Fixture debug view", "Fixture first paragraph", "Fixture second paragraph"}) {
        EXPECT_TRUE(Contains(lines, label)) << label;
    }
}

}  // namespace Frelk::Wexor
