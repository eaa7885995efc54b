// The preset combo, the user preset block and "Last change", driven through the controls.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"
#include "tests/frelk/wexor/settings_panel/support/PanelUnderTest.h"

namespace Frelk::Wexor {
namespace {

// Drives the preset controls by their labels through a panel harness and checks each step twice,
// in the drawn widgets and in the settings runtime. Clicks and typing go in through the harness,
// and their effect is read back from the runtime's snapshot, revision and preset names. Some tests
// change the runtime directly instead; the panel shows such a change only after another frame is
// drawn. The helpers find widgets by exact label, so renaming a control breaks them.
class PresetSelectorTest : public testing::Test {
protected:
    GraphicsSettingsRuntime& runtime() { return test.under.runtime; }
    Testing::PanelHarness& harness() { return test.harness; }

    // The preview of the combo, drawn right after it.
    std::string Preview() {
        // Takes the item recorded straight after the combo, so it holds only while nothing is
        // drawn between the two. The bound i + 1 keeps the read inside the list when the combo
        // comes last.
        const auto& items = harness().Items();
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].label == "Graphics preset" && items[i].kind == PanelWidgetKind::Control) {
                return items[i + 1].label;
            }
        }
        return "";
    }

    void Choose(const std::string& entry) {
        // The first click opens the list, because an entry can be clicked only while it is drawn.
        harness().Click("Graphics preset");
        harness().Click(entry);
    }

    void OpenUserPresetBlock() { harness().Click("Save or delete presets"); }

    uint64_t Revision() { return runtime().SnapshotWithRevision().revision; }

    // gtest builds a new fixture for each test, so each one starts with its own PanelUnderTest.
    Testing::PanelUnderTest test{Testing::kGraphicsPage};
};

TEST_F(PresetSelectorTest, BuiltInPresetsApplyForTheCurrentSettingsAndFillLastChange) {
    EXPECT_FALSE(harness().Shows("Last change"));
    Choose("Toon");
    EXPECT_EQ(runtime().Snapshot().Preset, GraphicsPreset::Toon);
    EXPECT_EQ(runtime().Snapshot().Effects.Toon.Mode, ToonMode::PostProcessPreview);
    EXPECT_EQ(Preview(), "Toon");
    EXPECT_TRUE(harness().Shows("Last change"));

    Choose("Authentic");
    EXPECT_EQ(runtime().Snapshot().Preset, GraphicsPreset::Authentic);
    EXPECT_EQ(Preview(), "Authentic");
}

TEST_F(PresetSelectorTest, ChoosingCustomWhileCustomAppliesAgain) {
    Choose("Custom");
    ASSERT_EQ(runtime().Snapshot().Preset, GraphicsPreset::Custom);
    // Read after the first choice, so a higher number can only come from choosing Custom again;
    // the Preset value is Custom both times and would show nothing.
    const uint64_t revision = Revision();
    harness().Click("Graphics preset");
    ASSERT_TRUE(harness().Find("Custom")->selected);
    harness().Click("Custom");
    EXPECT_GT(Revision(), revision);
    harness().Click("Last change");
    EXPECT_TRUE(harness().TextStartingWith("Applied") != "");
}

TEST_F(PresetSelectorTest, TheComboListsUserPresetsBetweenToonAndCustomOnlyWhenThereAreAny) {
    auto entriesAfterToon = [&] {
        std::vector<std::string> entries;
        bool afterToon = false;
        for (const PanelWidgetItem& item : harness().Items()) {
            if (item.kind != PanelWidgetKind::Control) {
                continue;
            }
            if (afterToon) {
                entries.push_back(item.label);
                if (item.label == "Custom") {
                    break;
                }
            }
            // Set after the push, so "Toon" itself stays out of the result. Toon, Evening, Custom
            // gives Evening, Custom, and the break keeps out the controls drawn after the list.
            afterToon = afterToon || item.label == "Toon";
        }
        return entries;
    };
    harness().Click("Graphics preset");
    EXPECT_EQ(entriesAfterToon(), (std::vector<std::string>{"Custom"}));
    harness().Click("Custom");

    ASSERT_TRUE(runtime().SaveUserPreset("Evening").ok);
    ASSERT_TRUE(runtime().SaveUserPreset("Dawn").ok);
    harness().Click("Graphics preset");
    // The expected order comes from the runtime, so the test demands that the combo follows it
    // without fixing what it is.
    std::vector<std::string> expected = runtime().UserPresetNames();
    ASSERT_EQ(expected.size(), 2u);
    expected.push_back("Custom");
    EXPECT_EQ(entriesAfterToon(), expected);
}

TEST_F(PresetSelectorTest, AUserPresetIsSavedLoadedMarkedAndLosesItsMarkAfterAnEdit) {
    Choose("Custom");
    OpenUserPresetBlock();
    harness().Type("Preset name", "Evening");
    harness().Click("Save preset");
    EXPECT_EQ(runtime().UserPresetNames(), (std::vector<std::string>{"Evening"}));
    ASSERT_TRUE(harness().Find("Save preset").has_value());
    EXPECT_TRUE(harness().Find("Save preset")->disabled) << "the name field is cleared after a save";

    // Moves away from the saved settings first, so that loading "Evening" has something to change.
    Choose("Toon");
    Choose("Evening");
    EXPECT_EQ(runtime().ActiveUserPreset(), "Evening");
    EXPECT_EQ(Preview(), "Evening");
    harness().Click("Graphics preset");
    EXPECT_TRUE(harness().Find("Evening")->selected);
    EXPECT_FALSE(harness().Find("Custom")->selected);
    harness().Click("Evening");

    GraphicsSettings edited = runtime().Snapshot();
    // Flipping the value, rather than setting it, guarantees a difference from the saved preset
    // whatever its default is.
    edited.Camera.ExtendedDrawDistance = !edited.Camera.ExtendedDrawDistance;
    runtime().Apply(edited, true);
    harness().Frame();
    EXPECT_EQ(Preview(), "Custom");
    harness().Click("Graphics preset");
    EXPECT_FALSE(harness().Find("Evening")->selected);
    EXPECT_TRUE(harness().Find("Custom")->selected);
}

TEST_F(PresetSelectorTest, TheTypedNameChoosesTheButtonAndItsNote) {
    ASSERT_TRUE(runtime().SaveUserPreset("Evening").ok);
    struct Case {
        std::string typed;
        std::string button;
        bool disabled;
        std::string note;  // "" when none
    };
    // The expected note is taken from the library, so its wording can change without touching this
    // test.
    const std::string reserved = GraphicsPresetLibrary::DescribeNameError(GraphicsPresetLibrary::ValidateName("Toon"));
    const Case cases[] = {
        {"Evening", "Overwrite preset", false, "Replaces your preset of this name."},
        {"Morning", "Save preset", false, ""},
        {"Toon", "Save preset", true, reserved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new panel per case starts with an empty name field. It shares the fixture's port,
        // through which it sees the "Evening" saved above.
        Testing::PanelUnderTest fresh(Testing::kGraphicsPage, test.port);
        fresh.harness.Click("Save or delete presets");
        fresh.harness.Type("Preset name", c.typed);
        const auto button = fresh.harness.Find(c.button);
        ASSERT_TRUE(button.has_value());
        EXPECT_EQ(button->disabled, c.disabled);
        if (c.note.empty()) {
            EXPECT_FALSE(fresh.harness.Shows("Replaces your preset of this name."));
        } else {
            EXPECT_TRUE(fresh.harness.Shows(c.note));
        }
    }
}

TEST_F(PresetSelectorTest, TheNameFieldTakesFortyBytesAndNoMore) {
    OpenUserPresetBlock();
    // Of the 41 bytes typed the last is dropped, and the remaining 40 still make a name that can
    // be saved.
    harness().Type("Preset name", std::string(41, 'x'));
    harness().Click("Save preset");
    EXPECT_EQ(runtime().UserPresetNames(), (std::vector<std::string>{std::string(40, 'x')}));
}

TEST_F(PresetSelectorTest, DeletingAsksForConfirmationAndCancelKeepsThePreset) {
    OpenUserPresetBlock();
    EXPECT_TRUE(harness().Find("Delete preset")->disabled);
    EXPECT_TRUE(harness().Shows("Choose one of your presets above to delete it."));

    Choose("Custom");
    ASSERT_TRUE(runtime().SaveUserPreset("Evening").ok);
    harness().Frame();
    // The block offers the preset just saved although it was not picked in the combo.
    EXPECT_TRUE(harness().Shows("\"Evening\""));
    harness().Click("Delete preset");
    EXPECT_EQ(runtime().UserPresetNames().size(), 1u);
    ASSERT_TRUE(harness().Shows("Confirm delete"));
    harness().Click("Cancel");
    EXPECT_FALSE(harness().Shows("Confirm delete"));
    EXPECT_EQ(runtime().UserPresetNames().size(), 1u);

    // Cancel dropped the first request, so deleting takes both clicks again.
    harness().Click("Delete preset");
    harness().Click("Confirm delete");
    EXPECT_TRUE(runtime().UserPresetNames().empty());
    EXPECT_FALSE(harness().Shows("Confirm delete"));
}

}  // namespace
}  // namespace Frelk::Wexor
