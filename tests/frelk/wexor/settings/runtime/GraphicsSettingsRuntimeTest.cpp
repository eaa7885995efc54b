// Building the runtime from what the port holds, storing through every kind of port, and applying.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::EnvironmentMap;
using Testing::MemoryPersistencePort;
using Testing::RuntimeUnderTest;
using SaveState = GraphicsSettingsSaveState;

// The stored form of settings, as the value of the "Graphics" key in the documents below.
json Written(const GraphicsSettings& settings) {
    return SerializeGraphicsSettings(settings);
}

// A Custom look as the reader leaves it, which validation keeps when every capability is there.
GraphicsSettings CustomLook() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    // Differs from the defaults in several members, so that adopted settings can be told from a
    // runtime that fell back to its defaults.
    settings.RenderScale = 1.5f;
    settings.AA.Mode = AntiAliasingMode::FXAA;
    settings.Camera.ExtendedDrawDistance = true;
    return GraphicsSettingsService::Validate(settings, AllAvailableGraphicsCapabilities()).Settings;
}

// Built by the library itself, so that the block has the schema the runtime can read.
json PresetsBlock() {
    GraphicsPresetLibrary library;
    // The order of these two calls is the order in which the names are expected back: "Night",
    // then "Day".
    library.Save("Night", CustomLook());
    library.Save("Day", GraphicsSettingsService::Preset(GraphicsPreset::Custom));
    return library.Serialize();
}

// One starting document and what building the runtime from it should lead to. The values in the
// table are given by position, so a new member has to be added in the same place in each row.
struct ConstructionCase {
    const char* name;
    // Having no port differs from a port with an empty document: the first makes the run
    // session-only, the second can be saved to.
    std::optional<json> root;  // none: no port at all
    MemoryPersistencePort::Answer load = MemoryPersistencePort::Answer::Succeed;
    // Called inside the loop, after the runtime is built. The repair and migration cases use it to
    // run the loader on the same document instead of listing the repaired values.
    std::function<GraphicsSettings()> expected;  // the settings in effect after construction
    // True when construction itself writes the settings back, as after a repair or a migration.
    bool storedAtStart = false;
    SaveState saveState = SaveState::Saved;
    std::string logged;  // a line the construction logs; empty: nothing is logged
    std::vector<std::string> presets;
    bool presetsReadOnly = false;
};

TEST(GraphicsSettingsRuntimeTest, ConstructionAdoptsWhatThePortHolds) {
    const auto defaults = [] { return GraphicsSettings{}; };
    const json stored = {{"Graphics", Written(CustomLook())}};
    json repaired = stored;
    // Outside what the reader accepts, so the block is repaired on loading and the repaired
    // settings are stored at once.
    repaired["Graphics"]["RenderScale"] = 9.0;
    // There is no "Graphics" key at all, so the settings must come from the older key and then be
    // written in the new form.
    const json legacy = {{"CVars", {{"gVsyncEnabled", 0}}}};
    // The two blocks are judged separately. The settings block is too new, so its render scale of
    // 2.0 is not used, yet the presets next to it are loaded.
    const json newer = {{"Graphics", {{"SchemaVersion", 99}, {"RenderScale", 2.0}}},
                        {"GraphicsPresets", PresetsBlock()}};
    // The reverse: the settings are adopted as usual, while the presets block is too new and makes
    // only the library read-only.
    const json newerPresets = {{"Graphics", Written(CustomLook())},
                               {"GraphicsPresets", {{"SchemaVersion", 2}, {"Presets", json::array()}}}};
    // Only the repaired and the migrated document are stored at start. A failed load or a newer
    // schema leaves the defaults in effect without writing them, so the document in the port is
    // not lost to a mere start. The save state is still Saved in those cases, since no change is
    // waiting.
    const std::vector<ConstructionCase> cases = {
        {"no port", std::nullopt, {}, defaults, false, SaveState::SessionOnly, "", {}, false},
        {"no document",
         json::object(),
         MemoryPersistencePort::Answer::ReturnFalse,
         defaults,
         false,
         SaveState::Saved,
         "",
         {},
         false},
        {"load throws",
         json::object(),
         MemoryPersistencePort::Answer::Throw,
         defaults,
         false,
         SaveState::Saved,
         "[error] Unable to load WEXOR graphics settings: load failed on purpose",
         {},
         false},
        {"empty document", json::object(), {}, defaults, false, SaveState::Saved, "", {}, false},
        {"stored block", stored, {}, CustomLook, false, SaveState::Saved, "", {}, false},
        {"stored block that needs repair",
         repaired,
         {},
         [&repaired] { return LoadGraphicsSettingsConfig(repaired, GraphicsSettings{}).Settings; },
         true,
         SaveState::Saved,
         "[warning] WEXOR graphics config Graphics",
         {},
         false},
        {"legacy keys",
         legacy,
         {},
         [&legacy] { return LoadGraphicsSettingsConfig(legacy, GraphicsSettings{}).Settings; },
         true,
         SaveState::Saved,
         "[warning] WEXOR graphics config Graphics: legacy Window/CVar settings migrated",
         {},
         false},
        {"newer schema",
         newer,
         {},
         defaults,
         false,
         SaveState::Saved,
         "[error] WEXOR graphics config Graphics.SchemaVersion: newer schema preserved",
         {"Night", "Day"},
         false},
        {"newer presets",
         newerPresets,
         {},
         CustomLook,
         false,
         SaveState::Saved,
         "[warning] WEXOR graphics presets: ",
         {},
         true},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null for the case without a document, which is how the runtime is told that there
        // is no port.
        std::shared_ptr<MemoryPersistencePort> port;
        if (c.root) {
            // The port gets its own copy, so the case still holds the original for the comparison
            // further down.
            port = std::make_shared<MemoryPersistencePort>(*c.root);
            // Has to be set before the runtime is built, because that is when the port is asked to
            // load.
            port->load = c.load;
        }
        // Likewise in place before construction, which is where the lines are logged.
        VuriTest::LogCapture log;
        RuntimeUnderTest subject(port);
        GraphicsSettingsRuntime& runtime = subject.runtime;
        EXPECT_TRUE(Testing::SameWrittenSettings(runtime.Snapshot(), c.expected()));
        EXPECT_EQ(runtime.SaveState(), c.saveState);
        EXPECT_EQ(runtime.UserPresetNames(), c.presets);
        EXPECT_EQ(!runtime.UserPresetsReadOnlyReason().empty(), c.presetsReadOnly);
        if (c.logged.empty()) {
            // A clean start must be silent, so the whole text is compared and not just searched.
            EXPECT_EQ(log.Text(), "");
        } else {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        if (port) {
            EXPECT_EQ(port->graphicsStores, c.storedAtStart ? 1 : 0);
            // Presets are never written during construction, not even when the settings next to
            // them are repaired.
            EXPECT_EQ(port->presetStores, 0);
            if (c.storedAtStart) {
                // After a repair or migration the port must hold what is in effect, so that the
                // next start has nothing to repair.
                EXPECT_TRUE(Testing::WritesAs(port->root["Graphics"], runtime.Snapshot()));
            } else if (c.root->contains("Graphics")) {
                // If nothing was stored, the block must be exactly the one supplied. For the newer
                // schema this means that version 99 is still there.
                EXPECT_EQ(port->root["Graphics"], (*c.root)["Graphics"]);
            }
        }
        // The frontend reads this global, not the runtime, so it has to agree with the settings as
        // soon as construction ends, in the cases without a port or document as well.
        EXPECT_EQ(SolvaneFrontend::AndroidAdaptiveTextureMemory.load(),
                  runtime.Snapshot().TexturePacks.Vavare.AdaptiveTextureMemory);
    }
}

// A newer block is kept at start, but the first change the user makes is written over it.
TEST(GraphicsSettingsRuntimeTest, TheFirstPersistedChangeOverwritesANewerBlock) {
    auto port = std::make_shared<MemoryPersistencePort>(json{{"Graphics", {{"SchemaVersion", 99}}}});
    RuntimeUnderTest subject(port);
    // The newer block was not adopted, so these are the defaults, and what is stored next is the
    // defaults plus this one change.
    GraphicsSettings changed = subject.runtime.Snapshot();
    changed.Camera.ExtendedDrawDistance = true;
    subject.runtime.Apply(changed, true);
    EXPECT_EQ(port->graphicsStores, 1);
    // The block is replaced as a whole; a leftover schema number of 99 would make the two differ.
    EXPECT_TRUE(Testing::WritesAs(port->root["Graphics"], subject.runtime.Snapshot()));
}

TEST(GraphicsSettingsRuntimeTest, AMarkerVariableKeepsTheRunAwayFromTheConfiguration) {
    auto port = std::make_shared<MemoryPersistencePort>(json{{"Graphics", Written(CustomLook())}});
    RuntimeUnderTest subject(port, {{"WEXOR_GRAPHICS_TEST_AO_AFTER_FRAMES", ""}});
    GraphicsSettingsRuntime& runtime = subject.runtime;
    EXPECT_TRUE(
        Testing::SameWrittenSettings(runtime.Snapshot(), GraphicsSettings{}));  // Authentic: no override applied
    EXPECT_EQ(runtime.SaveState(), SaveState::SessionOnly);
    // Asks to persist, and still nothing may reach the port: the session-only state wins over the
    // argument.
    runtime.Apply(CustomLook(), true);
    // Returns true because a run that does not save has nothing that could fail. Callers cannot
    // read it as proof that something was written.
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), SaveState::SessionOnly);
    // The port is not even read, so the stored look cannot influence such a run.
    EXPECT_EQ(port->loads, 0);
    EXPECT_EQ(port->graphicsStores, 0);
}

// An override that is no marker edits the stored settings, and the run still stores them.
TEST(GraphicsSettingsRuntimeTest, AnOverrideAloneAppliesOverTheStoredSettings) {
    GraphicsSettings enhanced;
    enhanced.Preset = GraphicsPreset::Enhanced;
    // Kept apart from the override, to show below that the rest of the stored settings is left
    // alone.
    enhanced.RenderScale = 1.5f;
    enhanced = GraphicsSettingsService::Validate(enhanced, AllAvailableGraphicsCapabilities()).Settings;
    auto port = std::make_shared<MemoryPersistencePort>(json{{"Graphics", Written(enhanced)}});
    RuntimeUnderTest subject(port, {{"WEXOR_GRAPHICS_MXAO_DEBUG", "3"}});
    GraphicsSettingsRuntime& runtime = subject.runtime;
    const GraphicsSettings current = runtime.Snapshot();
    // The override changes a setting of its own, so the preset no longer stands as Enhanced and
    // becomes Custom. The render scale of 1.5 is carried over.
    EXPECT_EQ(current.Preset, GraphicsPreset::Custom);
    EXPECT_EQ(current.RenderScale, 1.5f);
    EXPECT_EQ(current.Effects.MxaoDebugView, 3);
    // Applying the override does not store anything by itself.
    EXPECT_EQ(port->graphicsStores, 0);
    // A store made on request writes the settings in effect. Unlike with a marker variable, the
    // port is used.
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(port->graphicsStores, 1);
    EXPECT_EQ(runtime.SaveState(), SaveState::Saved);
    EXPECT_TRUE(Testing::WritesAs(port->root["Graphics"], current));
}

TEST(GraphicsSettingsRuntimeTest, StoresReportWhatThePortAnswered) {
    auto port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest subject(port);
    subject.ReportEveryCapability();
    GraphicsSettingsRuntime& runtime = subject.runtime;

    // A port that returns false sets the state to Failed but logs nothing; only an exception,
    // tried next, gives a log line.
    port->store = MemoryPersistencePort::Answer::ReturnFalse;
    VuriTest::LogCapture log;
    runtime.Apply(CustomLook(), true);
    EXPECT_EQ(runtime.SaveState(), SaveState::Failed);
    EXPECT_EQ(log.Text(), "");

    port->store = MemoryPersistencePort::Answer::Throw;
    // The exception is caught in the runtime and turned into a false result, so it does not reach
    // the caller.
    EXPECT_FALSE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), SaveState::Failed);
    EXPECT_TRUE(log.Contains("[error] Unable to persist WEXOR graphics settings: store failed on purpose"));
    EXPECT_TRUE(Testing::SameWrittenSettings(runtime.Snapshot(), CustomLook()));  // still in effect

    port->store = MemoryPersistencePort::Answer::Succeed;
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), SaveState::Saved);
    // The retry writes the settings from the earlier Apply, which stayed in effect through both
    // failures.
    EXPECT_TRUE(Testing::WritesAs(port->root["Graphics"], CustomLook()));
    // Attempts are counted, not successes: the Apply and the two retries.
    EXPECT_EQ(port->graphicsStores, 3);
}

TEST(GraphicsSettingsRuntimeTest, ChangesAppliedWithoutPersistingAreStoredOnceReleased) {
    auto port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest subject(port);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    // Nothing has changed since the start, so there is nothing to store.
    runtime.SavePending();
    EXPECT_EQ(port->graphicsStores, 0);
    runtime.Apply(CustomLook(), false);
    // The settings are in effect but not yet stored, the state a slider leaves while it is being
    // dragged, for example.
    EXPECT_EQ(runtime.SaveState(), SaveState::Unsaved);
    EXPECT_EQ(port->graphicsStores, 0);
    runtime.SavePending();
    // The first call clears the pending change, so this one must find nothing and the count stays
    // at 1.
    runtime.SavePending();
    EXPECT_EQ(port->graphicsStores, 1);
    EXPECT_EQ(runtime.SaveState(), SaveState::Saved);
}

TEST(GraphicsSettingsRuntimeTest, AnEqualApplyStillCountsAsAChange) {
    auto port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest subject(port);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    const uint64_t revision = runtime.SnapshotWithRevision().revision;
    EXPECT_EQ(revision, 1u);
    // The same settings go in again. The runtime does not compare them with the old ones: the
    // revision goes from 1 to 2 and a store is made.
    const GraphicsSettingsValidation validation = runtime.Apply(runtime.Snapshot(), true);
    EXPECT_TRUE(validation.Accepted());
    EXPECT_EQ(runtime.SnapshotWithRevision().revision, revision + 1);
    // No display change began, so the store went through.
    EXPECT_EQ(runtime.SaveState(), SaveState::Saved);
    EXPECT_EQ(port->graphicsStores, 1);
}

TEST(GraphicsSettingsRuntimeTest, ADisplayChangeHoldsStoresBack) {
    auto port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest subject(port);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    GraphicsSettings settings = runtime.Snapshot();
    settings.Output.Width = 1920;
    settings.Output.Height = 1080;
    runtime.Apply(settings, true);
    // A new output size has to be confirmed first, so that a size that does not work is not what
    // the next start finds.
    EXPECT_EQ(runtime.SaveState(), SaveState::AwaitingDisplayConfirmation);
    // Not a display setting, but it is held back too, since a store always writes the settings as
    // a whole, unconfirmed size included.
    settings.Camera.ExtendedDrawDistance = true;
    runtime.Apply(settings, true);
    runtime.SavePending();
    // True although nothing was written: waiting for the confirmation is not a failure.
    EXPECT_TRUE(runtime.RetrySave());
    EXPECT_EQ(runtime.SaveState(), SaveState::AwaitingDisplayConfirmation);
    // Two applies, a pending save and a retry have all asked for a store, and none reached the
    // port.
    EXPECT_EQ(port->graphicsStores, 0);
    EXPECT_EQ(runtime.Snapshot().Output.Width, 1920u);
}

TEST(GraphicsSettingsRuntimeTest, OnlyAFlipOfAdaptiveTextureMemoryReloadsThePacks) {
    RuntimeUnderTest subject(nullptr);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    // One instance shared by the whole process, so its counter may already have moved in other
    // tests. The steps below compare differences only.
    auto& packs = ::Wexor::Renderer::VavareTexturePackRuntime::Instance();
    GraphicsSettings settings = runtime.Snapshot();
    // The expected counts assume that the option starts switched on. Otherwise the step named
    // "off" would not be a flip.
    ASSERT_TRUE(settings.TexturePacks.Vavare.AdaptiveTextureMemory);
    struct Step {
        const char* name;
        std::function<void(GraphicsSettings&)> edit;
        uint64_t reloads;
    };
    // The edits add up in one settings object, so the order matters. The option goes on, off, off,
    // on, which gives two flips. "off again" changes another texture pack option while it stays
    // off and must not reload.
    const Step steps[] = {
        {"other setting", [](GraphicsSettings& s) { s.RenderScale = 1.5f; }, 0},
        {"off", [](GraphicsSettings& s) { s.TexturePacks.Vavare.AdaptiveTextureMemory = false; }, 1},
        {"off again", [](GraphicsSettings& s) { s.TexturePacks.Vavare.DumpTextures = true; }, 0},
        {"on", [](GraphicsSettings& s) { s.TexturePacks.Vavare.AdaptiveTextureMemory = true; }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t before = packs.ReloadRequests();
        step.edit(settings);
        runtime.Apply(settings, false);
        EXPECT_EQ(packs.ReloadRequests() - before, step.reloads);
        // The global has to follow on each apply, also when no reload was requested.
        EXPECT_EQ(SolvaneFrontend::AndroidAdaptiveTextureMemory.load(),
                  settings.TexturePacks.Vavare.AdaptiveTextureMemory);
    }
}

// A state file may come from someone else: restoring it must not switch texture dumping on or move the
// pack folders, and it is not held back by capabilities the renderer has not reported.
TEST(GraphicsSettingsRuntimeTest, RestoringPreferencesKeepsTheTexturePackOptions) {
    RuntimeUnderTest subject(nullptr);
    GraphicsSettingsRuntime& runtime = subject.runtime;
    // Taken before the restore, as the values that must still be there afterwards.
    const VavareTexturePackSettings packs = runtime.Snapshot().TexturePacks.Vavare;
    GraphicsSettings restored = CustomLook();
    // The renderer has reported nothing yet, so this is a mode that Apply would refuse.
    restored.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    restored.TexturePacks.Vavare.DumpTextures = true;
    restored.TexturePacks.Vavare.DumpDirectory = "/tmp/elsewhere";
    restored.TexturePacks.Vavare.LoadDirectory = "/tmp/elsewhere";
    // Negated rather than set to a fixed value, so that it differs from the current one whatever
    // that is.
    restored.TexturePacks.Vavare.AdaptiveTextureMemory = !packs.AdaptiveTextureMemory;

    runtime.RestorePreferences(restored, false);
    GraphicsSettings current = runtime.Snapshot();
    EXPECT_EQ(current.Effects.AO.Mode, AmbientOcclusionMode::MXAO);
    EXPECT_EQ(current.RenderScale, 1.5f);
    EXPECT_FALSE(current.TexturePacks.Vavare.DumpTextures);
    EXPECT_EQ(current.TexturePacks.Vavare.DumpDirectory, packs.DumpDirectory);
    EXPECT_EQ(current.TexturePacks.Vavare.LoadDirectory, packs.LoadDirectory);
    EXPECT_EQ(current.TexturePacks.Vavare.AdaptiveTextureMemory, packs.AdaptiveTextureMemory);
    // The stored choice waits for the capability, while the renderer is given only what can run
    // now.
    EXPECT_EQ(runtime.SnapshotForRendering().settings.Effects.AO.Mode, AmbientOcclusionMode::Off);

    // The same settings through Apply meet the missing capability.
    runtime.Apply(restored, false);
    EXPECT_EQ(runtime.Snapshot().Effects.AO.Mode, AmbientOcclusionMode::Off);
    // Apply does take the texture pack options. Only the restore path shields them, so settings
    // from a state file have to go through RestorePreferences.
    EXPECT_TRUE(runtime.Snapshot().TexturePacks.Vavare.DumpTextures);
}

// As the host's port will work: the whole configuration file is read, and a second run finds what
// the first stored, without a load issue and without storing again.
TEST(GraphicsSettingsRuntimeTest, SettingsSurviveARestartThroughTheConfigurationFile) {
    // Declared first, so the folder outlives the ports and runtimes that use the file in it.
    vuri_test::TempDir folder;
    const std::string path = folder.File("engine.json");
    {
        auto port = std::make_shared<Testing::ConfigPersistencePort>(path);
        // A key that has nothing to do with graphics, to show that storing the settings keeps the
        // rest of the file.
        port->config->SetString("Interface.Language", "kept");
        RuntimeUnderTest first(port);
        first.ReportEveryCapability();
        first.runtime.Apply(CustomLook(), true);
        EXPECT_EQ(first.runtime.SaveState(), SaveState::Saved);
    }
    // Read before the second run begins, so the comparison below would reveal any write made by
    // that run.
    const std::string written = vuri_test::ReadFile(path);
    // A new port on the same path takes its content from the file, not from the first port's
    // memory.
    auto port = std::make_shared<Testing::ConfigPersistencePort>(path);
    VuriTest::LogCapture log;
    // This run reports no capabilities, and still the stored look must come back unchanged.
    RuntimeUnderTest second(port);
    EXPECT_TRUE(Testing::SameWrittenSettings(second.runtime.Snapshot(), CustomLook()));
    EXPECT_EQ(log.Text(), "");
    // Equal text means that the file read back cleanly: a repair would have caused a store at
    // start, as in the construction cases.
    EXPECT_EQ(vuri_test::ReadFile(path), written);
    EXPECT_EQ(port->config->GetString("Interface.Language"), "kept");
}

}  // namespace
}  // namespace Frelk::Wexor
