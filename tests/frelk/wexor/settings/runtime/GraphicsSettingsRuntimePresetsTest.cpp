// User presets through the runtime: the messages the selector shows, what is written and when, the
// library put back when writing fails, and which preset the current settings match.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::EnvironmentMap;
using Testing::MemoryPersistencePort;
using Testing::RuntimeUnderTest;
using Names = std::vector<std::string>;

// A Custom look that validation keeps when every capability is there.
GraphicsSettings NightLook() {
    GraphicsSettings settings;
    // Every look built here is Custom, and LoadingAppliesTheLookAndTheActivePresetFollowsIt
    // expects the loaded settings to come back as Custom too.
    settings.Preset = GraphicsPreset::Custom;
    settings.RenderScale = 1.5f;
    settings.AA.Mode = AntiAliasingMode::FXAA;
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    // Validation gives the normal form up front, so applying this look in a runtime that has every
    // capability should leave it as it is and comparisons can use it directly.
    return GraphicsSettingsService::Validate(settings, AllAvailableGraphicsCapabilities()).Settings;
}

// Each test starts from the same state: the capabilities reported, NightLook in effect and stored
// once. So graphicsStores begins at 1 and presetStores at 0, and the counts below build on that.
struct PresetRuntime {
    // The root document has to be passed in here because the runtime reads the port while it is
    // being built; a presets block placed in the port later would not be seen.
    explicit PresetRuntime(json root = json::object(), EnvironmentMap environment = {})
        : port(std::make_shared<MemoryPersistencePort>(std::move(root))), under(port, std::move(environment)) {
        // This must come before Apply, which validates against the reported capabilities. The
        // other way round, MXAO would be switched off and the look would no longer be NightLook.
        under.ReportEveryCapability();
        // Persisting here is the single graphics store that
        // SavingWritesTheWholeLibraryAndReplacesByName counts.
        under.runtime.Apply(NightLook(), true);
    }

    // Both checks are non-fatal, so a wrong flag still lets the message be compared and shown.
    void Expect(const UserPresetResult& result, bool ok, const std::string& message) {
        EXPECT_EQ(result.ok, ok);
        EXPECT_EQ(result.message, message);
    }

    // Declared before the runtime that is built from it. The test keeps its own share so that it
    // can read the counters and change the port's answer while the runtime is using it.
    std::shared_ptr<MemoryPersistencePort> port;
    RuntimeUnderTest under;
    // Refers into the member above, so it must stay declared after it and is valid only while this
    // object lives.
    GraphicsSettingsRuntime& runtime = under.runtime;
};

TEST(GraphicsSettingsRuntimePresetsTest, NamesThatCannotBeSavedChangeNothing) {
    struct Case {
        const char* name;
        const char* message;
    };
    // Names are trimmed before they are judged: " \t " becomes empty, and " custom " becomes
    // "custom", which matches the built-in Custom without regard to case.
    const Case cases[] = {
        {"", "Enter a preset name."},
        {" \t ", "Enter a preset name."},
        {"Toon", "Built-in presets cannot be changed: choose another name."},
        {" custom ", "Built-in presets cannot be changed: choose another name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case keeps the zero store count meaningful for that case alone.
        PresetRuntime subject;
        subject.Expect(subject.runtime.SaveUserPreset(c.name), false, c.message);
        EXPECT_EQ(subject.runtime.UserPresetNames(), Names{});
        // A refused name is turned down before the port is asked to write anything.
        EXPECT_EQ(subject.port->presetStores, 0);
    }
}

TEST(GraphicsSettingsRuntimePresetsTest, SavingWritesTheWholeLibraryAndReplacesByName) {
    PresetRuntime subject;
    GraphicsSettingsRuntime& runtime = subject.runtime;
    subject.Expect(runtime.SaveUserPreset("Day"), true, "Saved preset \"Day\".");
    // The blanks are cut before the name is stored, and the message shows the trimmed name. That
    // is why the next call, without blanks, replaces this preset instead of adding one.
    subject.Expect(runtime.SaveUserPreset("  Night "), true, "Saved preset \"Night\".");
    subject.Expect(runtime.SaveUserPreset("Night"), true, "Replaced preset \"Night\".");
    // Lookup ignores case but the newest spelling is kept, so "Night" turns into "night" and the
    // library still has two entries.
    subject.Expect(runtime.SaveUserPreset("night"), true, "Replaced preset \"night\".");
    EXPECT_EQ(runtime.UserPresetNames(), (Names{"Day", "night"}));
    EXPECT_TRUE(runtime.HasUserPreset(" NIGHT"));
    // One store per successful save, replacements included: Day, Night, Night, night make 4.
    EXPECT_EQ(subject.port->presetStores, 4);
    const json& stored = subject.port->root.at("GraphicsPresets");
    // Fatal on purpose, because the next line indexes the second element.
    ASSERT_EQ(stored.at("Presets").size(), 2u);
    EXPECT_EQ(stored.at("Presets")[1].at("Name"), "night");
    // Saving and deleting never touch the settings themselves.
    EXPECT_EQ(subject.port->graphicsStores, 1);
}

TEST(GraphicsSettingsRuntimePresetsTest, DeletingFindsTheStoredNameAndEchoesAnUnknownOne) {
    PresetRuntime subject;
    GraphicsSettingsRuntime& runtime = subject.runtime;
    ASSERT_TRUE(runtime.SaveUserPreset("Night").ok);
    ASSERT_TRUE(runtime.SaveUserPreset("Day").ok);
    // An unknown name comes back exactly as typed, blanks and tab included, whereas a name that is
    // found is reported in its stored spelling, as with "\tNIGHT  " below.
    subject.Expect(runtime.DeleteUserPreset("  Dusk\t"), false, "No user preset is named \"  Dusk\t\"");
    subject.Expect(runtime.LoadUserPreset(" Dusk "), false, "No user preset is named \" Dusk \"");
    // Still the 2 stores from the saves above: a delete or load that finds nothing writes nothing.
    EXPECT_EQ(subject.port->presetStores, 2);
    subject.Expect(runtime.DeleteUserPreset("\tNIGHT  "), true, "Deleted preset \"Night\".");
    EXPECT_EQ(runtime.UserPresetNames(), Names{"Day"});
    EXPECT_EQ(subject.port->root.at("GraphicsPresets").at("Presets").size(), 1u);
    EXPECT_EQ(subject.port->presetStores, 3);
}

// Without a port, or with environment variables in control, changes last for the run only.
TEST(GraphicsSettingsRuntimePresetsTest, ASessionOnlyRunSaysSo) {
    const EnvironmentMap controlled{{"WEXOR_GRAPHICS_TEST_AO_AFTER_FRAMES", ""}};
    for (const bool withPort : {false, true}) {
        SCOPED_TRACE(withPort ? "environment-controlled" : "no port");
        // Made in both rounds so that the last check can read it, but handed to the runtime only
        // when withPort is set.
        auto port = std::make_shared<MemoryPersistencePort>();
        RuntimeUnderTest under(withPort ? port : nullptr, withPort ? controlled : EnvironmentMap{});
        GraphicsSettingsRuntime& runtime = under.runtime;
        const UserPresetResult saved = runtime.SaveUserPreset("Night");
        // A save that reaches only memory still counts as a success; the message alone tells the
        // user that it will not last.
        EXPECT_TRUE(saved.ok);
        EXPECT_EQ(saved.message, "Saved preset \"Night\" for this session only (settings are not being saved).");
        EXPECT_EQ(runtime.UserPresetNames(), Names{"Night"});
        const UserPresetResult deleted = runtime.DeleteUserPreset("Night");
        EXPECT_EQ(deleted.message, "Deleted preset \"Night\" for this session only (settings are not being saved).");
        EXPECT_EQ(port->presetStores, 0);
    }
}

// A store that fails leaves the library exactly as before the call, for saving and for deleting.
TEST(GraphicsSettingsRuntimePresetsTest, AFailedStorePutsTheLibraryBack) {
    // The error is the part of the user message and of the log line that differs between a port
    // that returns false and one that throws. For the latter it is the exception's own text.
    struct Case {
        MemoryPersistencePort::Answer answer;
        std::string error;
    };
    const Case cases[] = {
        {MemoryPersistencePort::Answer::ReturnFalse, "the configuration file could not be written"},
        {MemoryPersistencePort::Answer::Throw, "store failed on purpose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        PresetRuntime subject;
        GraphicsSettingsRuntime& runtime = subject.runtime;
        ASSERT_TRUE(runtime.SaveUserPreset("Night").ok);
        // A copy, not a reference, since the port's document is written again at the end of the
        // case.
        const json before = subject.port->root.at("GraphicsPresets");
        const std::string active = runtime.ActiveUserPreset();
        EXPECT_EQ(active, "Night");
        // Set only after the first save, so that there is a stored preset to replace, to delete
        // and to put back.
        subject.port->store = c.answer;
        VuriTest::LogCapture log;
        const std::string message = "Not saved: " + c.error + ". The presets are unchanged.";
        // The three calls cover the three ways the library can change: adding an entry, replacing
        // one under another spelling, and removing one. Each has to be undone when the store
        // fails.
        subject.Expect(runtime.SaveUserPreset("Day"), false, message);
        subject.Expect(runtime.SaveUserPreset("NIGHT"), false, message);
        subject.Expect(runtime.DeleteUserPreset("Night"), false, message);
        EXPECT_TRUE(log.Contains("[error] Unable to persist WEXOR graphics presets: " + c.error));
        // Had the failed replacement been left in place, the name would now read "NIGHT".
        EXPECT_EQ(runtime.UserPresetNames(), Names{"Night"});
        EXPECT_EQ(runtime.ActiveUserPreset(), "Night");
        subject.port->store = MemoryPersistencePort::Answer::Succeed;
        subject.Expect(runtime.SaveUserPreset("Day"), true, "Saved preset \"Day\".");
        // The settings have not changed since "Night" was saved, so "Day" must hold the same look.
        // The expected block is therefore the old one plus a copy of its first entry under the new
        // name. Comparing whole blocks also shows that the failed calls left nothing behind.
        json expected = before;
        expected["Presets"].push_back(before["Presets"][0]);
        expected["Presets"][1]["Name"] = "Day";
        EXPECT_EQ(subject.port->root.at("GraphicsPresets"), expected);
    }
}

// Loading applies the preset's look over the host-owned options in force and stores the settings; the
// active preset follows the look, not the window.
TEST(GraphicsSettingsRuntimePresetsTest, LoadingAppliesTheLookAndTheActivePresetFollowsIt) {
    PresetRuntime subject;
    GraphicsSettingsRuntime& runtime = subject.runtime;
    ASSERT_TRUE(runtime.SaveUserPreset("Night").ok);
    // A preset saved from the current settings matches them at once, with no load needed.
    EXPECT_EQ(runtime.ActiveUserPreset(), "Night");
    GraphicsSettings other = runtime.Snapshot();
    other.RenderScale = 1.0f;
    other.Output.Width = 1920;
    other.Output.Height = 1080;
    runtime.Apply(other, true);
    // Changing the output size holds stores back until the presentation is acknowledged. Without
    // this call the load below would not reach the port and the count would not rise by one.
    ASSERT_TRUE(runtime.AcknowledgePresentationApplied(runtime.Snapshot()));  // a resize ends at once
    EXPECT_EQ(runtime.ActiveUserPreset(), "");
    // Read only now, so that the check below does not depend on how many stores the steps above
    // made.
    const int graphicsStores = subject.port->graphicsStores;

    subject.Expect(runtime.LoadUserPreset(" night"), true, "Loaded preset \"Night\"");
    EXPECT_EQ(subject.port->graphicsStores, graphicsStores + 1);
    const GraphicsSettings loaded = runtime.Snapshot();
    EXPECT_EQ(loaded.RenderScale, 1.5f);
    EXPECT_EQ(loaded.Output.Width, 1920u);  // host-owned: kept
    EXPECT_EQ(loaded.Preset, GraphicsPreset::Custom);
    // The preset was saved before the output became 1920 by 1080 and still matches, because the
    // comparison leaves out the host-owned members.
    EXPECT_EQ(runtime.ActiveUserPreset(), "Night");

    GraphicsSettings windowOnly = loaded;
    windowOnly.Output.Width = 2560;
    windowOnly.Output.Height = 1440;
    runtime.Apply(windowOnly, false);
    EXPECT_EQ(runtime.ActiveUserPreset(), "Night");

    GraphicsSettings look = runtime.Snapshot();
    // One member of the look is enough to end the match: the preset has FXAA, the settings now
    // have it off.
    look.AA.Mode = AntiAliasingMode::Off;
    runtime.Apply(look, false);
    EXPECT_EQ(runtime.ActiveUserPreset(), "");
    // Deleting the preset that matched is seen at once, although the settings did not change.
    runtime.Apply(loaded, false);
    EXPECT_EQ(runtime.ActiveUserPreset(), "Night");
    ASSERT_TRUE(runtime.DeleteUserPreset("Night").ok);
    // The answer has to follow the library as well as the settings. A result remembered per
    // settings revision alone would still say "Night" here.
    EXPECT_EQ(runtime.ActiveUserPreset(), "");
}

// What validation changes on the way in is listed, one line per issue, and the preset is then no
// longer the active one.
TEST(GraphicsSettingsRuntimePresetsTest, LoadingListsWhatValidationChanged) {
    PresetRuntime subject;
    GraphicsSettingsRuntime& runtime = subject.runtime;
    ASSERT_TRUE(runtime.SaveUserPreset("Night").ok);
    // Withdrawn after the save, so the stored preset still asks for MXAO and loading it has
    // something to change.
    runtime.SetCapability(GraphicsCapability::Mxao, false, "no compute queue");
    const UserPresetResult result = runtime.LoadUserPreset("Night");
    EXPECT_TRUE(result.ok);
    // The expected lines come from the same validator with the runtime's own capabilities, so the
    // test fixes their layout and order but not their wording.
    const GraphicsSettingsValidation validation =
        GraphicsSettingsService::Validate(NightLook(), runtime.Capabilities());
    // Without an issue the loop below would add nothing and the test would pass without checking
    // the list.
    ASSERT_FALSE(validation.Issues.empty());
    std::string expected = "Loaded preset \"Night\"";
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        // The line break goes in front of each issue, so the message does not end in one.
        expected += "\n" + issue.Path + ": " + issue.Message;
    }
    EXPECT_EQ(result.message, expected);
    EXPECT_NE(result.message.back(), '.');
    // Validation changed the ambient occlusion on the way in, so the settings in effect differ
    // from the stored look.
    EXPECT_EQ(runtime.ActiveUserPreset(), "");
}

// A library this version must not write over refuses saving and deleting with its reason.
TEST(GraphicsSettingsRuntimePresetsTest, AReadOnlyLibraryRefusesChanges) {
    // The schema number is one above the 1 that the runtime writes. The block does name a "Night"
    // preset, which makes the empty name list below a real check.
    const json newer = {{"SchemaVersion", 2}, {"Presets", json::array({{{"Name", "Night"}, {"Graphics", {}}}})}};
    // A string where an object is needed, for a block that cannot be read as a library at all.
    const json unreadable = "not a block";
    for (const json& block : {newer, unreadable}) {
        SCOPED_TRACE(block.dump());
        PresetRuntime subject(json{{"GraphicsPresets", block}});
        GraphicsSettingsRuntime& runtime = subject.runtime;
        const std::string reason = runtime.UserPresetsReadOnlyReason();
        // An empty reason would make the two message checks below say nothing.
        ASSERT_FALSE(reason.empty());
        subject.Expect(runtime.SaveUserPreset("Night"), false, reason);
        // The reason is given instead of the message about an unknown name, so the read-only check
        // comes before the lookup.
        subject.Expect(runtime.DeleteUserPreset("Night"), false, reason);
        EXPECT_EQ(runtime.UserPresetNames(), Names{});
        EXPECT_EQ(subject.port->presetStores, 0);
        // The fixture has already stored the graphics settings into this same document, so this
        // also shows that writing one block leaves the other alone.
        EXPECT_EQ(subject.port->root.at("GraphicsPresets"), block);
    }
}

// The block as the configuration file holds it, read by Python's own parser: schema 1, the names in
// library order, "Graphics" before "Name" in each preset and no host-owned member in any.
TEST(GraphicsSettingsRuntimePresetsTest, TheStoredBlockPassesThePythonCheck) {
    // Declared first so that it is destroyed last, after the runtime and the port that use the
    // file in it.
    const vuri_test::TempDir folder;
    const std::string path = folder.File("engine.json");
    RuntimeUnderTest under(std::make_shared<Testing::ConfigPersistencePort>(path));
    under.ReportEveryCapability();
    GraphicsSettings settings = NightLook();
    // These two belong to the host, not to the look. They are set here so that the script would
    // find them if saving a preset copied them along.
    settings.Window.Mode = WindowMode::Borderless;
    settings.TexturePacks.Vavare.DumpTextures = true;
    under.runtime.Apply(settings, true);
    ASSERT_TRUE(under.runtime.SaveUserPreset("Night").ok);
    ASSERT_TRUE(under.runtime.SaveUserPreset("Day").ok);
    // The paths are quoted because they may contain spaces. The names follow in library order,
    // which is the order the script is to find.
    const std::string command = std::string("\"") + WEXOR_SETTINGS_PYTHON + "\" \"" + WEXOR_SETTINGS_SCRIPT_DIR +
                                "/check_presets_block.py\" \"" + path + "\" Night Day";
    // Zero means that the script ran and accepted the block. The command is printed on failure so
    // that it can be run by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace Frelk::Wexor
