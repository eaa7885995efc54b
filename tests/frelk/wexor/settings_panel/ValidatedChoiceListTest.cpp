// The combo whose entries this machine may refuse, on the window mode as the display section uses it.
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"

#include <array>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"

namespace Frelk::Wexor {
namespace {

// The number in each entry is the value stored in the settings, and ReadMode and WriteMode cast it
// from and to WindowMode.
constexpr std::array<ValidatedChoice, 3> kWindowModes{{
    {"Windowed", 0},
    {"Borderless", 1},
    {"Exclusive fullscreen", 2},
}};

int ReadMode(const GraphicsSettings& settings) {
    return static_cast<int>(settings.Window.Mode);
}

void WriteMode(GraphicsSettings& settings, int value) {
    settings.Window.Mode = static_cast<WindowMode>(value);
}

TEST(ValidatedChoiceListTest, PreviewOfAStoredValueOutsideTheTable) {
    struct Case {
        int value;
        const char* preview;
    };
    // Values outside the table show its nearest end: 7 gives the last name and -1 the first. An
    // empty table gives an empty string, not a null pointer.
    const Case cases[] = {{0, "Windowed"}, {2, "Exclusive fullscreen"}, {7, "Exclusive fullscreen"}, {-1, "Windowed"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(ValidatedChoicePreview(kWindowModes, c.value), c.preview) << c.value;
    }
    EXPECT_STREQ(ValidatedChoicePreview({}, 0), "");
}

TEST(ValidatedChoiceListTest, ARefusedEntryIsDisabledExplainsItselfAndCannotBeChosen) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    GraphicsCapabilities capabilities;  // nothing reported: no exclusive fullscreen
    int changes = 0;
    // Everything is captured by reference, so the capability set near the end of the test takes
    // effect in the next frame drawn.
    Testing::PanelHarness harness([&] {
        if (DrawValidatedChoiceList("Window mode", settings, capabilities, kWindowModes, ReadMode, WriteMode)) {
            ++changes;
        }
    });
    harness.Click("Window mode");
    ASSERT_TRUE(harness.Shows("Exclusive fullscreen"));
    EXPECT_TRUE(harness.Find("Exclusive fullscreen")->disabled);
    EXPECT_FALSE(harness.Find("Borderless")->disabled);
    EXPECT_TRUE(harness.Find("Windowed")->selected);

    harness.Hover("Exclusive fullscreen");
    // TextStartingWith() returns an empty string when nothing matches, so this requires that
    // hovering the refused entry shows a text beginning with the setting's path.
    EXPECT_NE(harness.TextStartingWith("Graphics.Window.Mode: "), "");
    harness.Click("Exclusive fullscreen");
    EXPECT_EQ(settings.Window.Mode, WindowMode::Windowed);
    EXPECT_EQ(changes, 0);

    // The list is not opened again before this click: choosing the refused entry must leave it
    // open.
    harness.Click("Borderless");
    EXPECT_EQ(settings.Window.Mode, WindowMode::Borderless);
    EXPECT_EQ(changes, 1);

    // Once the capability is reported, the same entry must be selectable without building a new
    // list.
    capabilities.Set(GraphicsCapability::ExclusiveFullscreen, true, "");
    harness.Click("Window mode");
    EXPECT_FALSE(harness.Find("Exclusive fullscreen")->disabled);
    EXPECT_TRUE(harness.Find("Borderless")->selected);
}

}  // namespace
}  // namespace Frelk::Wexor
