#pragma once
// A settings panel over a runtime built from an in-memory port and a test clock, drawn by a headless
// harness, opened on a chosen category.
#include <cstdint>
#include <memory>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "vuri/window/gui/SettingsNavigation.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor::Testing {

// Category ids of the settings window.
inline constexpr std::int32_t kGeneralPage = 0;
inline constexpr std::int32_t kGraphicsPage = 3;
inline constexpr std::int32_t kAudioPage = 4;
inline constexpr std::int32_t kHudPage = 5;
inline constexpr std::int32_t kAboutPage = 7;
inline constexpr std::int32_t kAdvancedPage = 9;

struct PanelUnderTest {
    explicit PanelUnderTest(std::int32_t category,
                            std::shared_ptr<MemoryPersistencePort> memory = std::make_shared<MemoryPersistencePort>())
        : port(memory), under(memory), panel(&under.runtime), harness([this] { panel.Draw(); }) {
        under.ReportEveryCapability();
        SolvaneFrontend::SettingsNav = {};
        Open(category);
    }

    // Asks for the category as other code does, and draws a frame.
    void Open(std::int32_t category) {
        SolvaneFrontend::RequestedSettingsPage.store(category);
        harness.Frames(2);
    }

    std::shared_ptr<MemoryPersistencePort> port;
    RuntimeUnderTest under;
    GraphicsSettingsPanel panel;
    PanelHarness harness;
};

}  // namespace Frelk::Wexor::Testing
