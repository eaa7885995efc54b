#pragma once
// Graphics sections drawn alone by a headless harness, on a runtime built from an in-memory port that
// reports every capability unless a test withdraws some.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor::Testing {

class SectionsTest : public testing::Test {
protected:
    using Sections = std::function<void(GraphicsSettingsPanel&)>;

    SectionsTest() { under.ReportEveryCapability(); }

    // Starts drawing `sections` every frame.
    void Draw(Sections sections) {
        harness.reset();  // one harness at a time: each owns the recording while it lives
        harness = std::make_unique<PanelHarness>([this, sections = std::move(sections)] { sections(panel); });
    }
    // Applies an edit of the stored settings as another part of the program would.
    void Store(const std::function<void(GraphicsSettings&)>& edit) {
        GraphicsSettings settings = under.runtime.Snapshot();
        edit(settings);
        settings.Preset = GraphicsPreset::Custom;
        under.runtime.Apply(settings, true);
    }
    GraphicsSettings Stored() { return under.runtime.Snapshot(); }
    std::uint64_t Revision() { return under.runtime.SnapshotWithRevision().revision; }
    PanelWidgetItem Item(const std::string& label) {
        const std::optional<PanelWidgetItem> item = harness->Find(label);
        EXPECT_TRUE(item.has_value()) << "\"" << label << "\" is not drawn";
        return item.value_or(PanelWidgetItem{});
    }
    bool Disabled(const std::string& label) { return Item(label).disabled; }

    std::shared_ptr<MemoryPersistencePort> port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest under{port};
    GraphicsSettingsPanel panel{&under.runtime};
    std::unique_ptr<PanelHarness> harness;
};

}  // namespace Frelk::Wexor::Testing
