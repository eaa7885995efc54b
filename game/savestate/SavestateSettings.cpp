/*
 * Builds one JSON block out of the live settings and plays such a block back onto them. Saving
 * takes a snapshot from the graphics runtime and from each owner that is present and nests them as
 * sections. Loading first passes the whole text through the schema gate, then hands each section
 * it finds to its own apply function. Those functions share one result: each appends its message
 * there and clears `ok` on failure. A failed section neither stops the later ones nor undoes the
 * earlier ones, so a load can end partly applied.
 */
#include "game/savestate/SavestateSettings.h"

#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/records/PresentationSettingsValue.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/input/NativeControlConfigFile.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/language/GameLanguageSettings.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

namespace WexorNativeGame {

namespace {

using json = nlohmann::json;
using Frelk::Wexor::GraphicsSettings;
using Frelk::Wexor::GraphicsSettingsRuntime;

// The serialised text as an object, so that the block nests it rather than quoting it.
bool AddSection(json& block, const char* key, bool serialised, const std::string& text) {
    // `text` is bound by reference, so it shows what the serialiser wrote even though the
    // serialiser runs as another argument of the same call.
    if (!serialised) {
        return false;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, and the
    // section is dropped instead of ending the save.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return false;
    }
    block[key] = std::move(parsed);
    return true;
}

// The block's "schema" when it is an integer; a string, a fraction or any other value is not a schema
// this build knows, like a block that is no object at all.
bool SupportedBlock(const json& block) {
    // A discarded parse result is not an object either, so this test also catches text that was
    // not JSON.
    if (!block.is_object()) {
        return false;
    }
    if (!block.contains("schema")) {
        return false;  // absent reads as 0
    }
    const json& schema = block.at("schema");
    // The type test has to come first: get() would turn 1.5 into 1 and accept it, and would throw
    // for a string.
    return (schema.is_number_integer() || schema.is_number_unsigned()) && schema.get<std::int64_t>() == 1;
}

// One snapshot serves both as the deserialiser's second argument and as the source of the display
// mode merged back in, so both steps work from the same state.
void ApplyGraphics(const json& member, SavestateSettingsApplyResult& result) {
    GraphicsSettingsRuntime& runtime = GraphicsSettingsRuntime::Instance();
    const GraphicsSettings current = runtime.Snapshot();
    const Frelk::Wexor::GraphicsSettingsLoadResult loaded = Frelk::Wexor::DeserializeGraphicsSettings(member, current);
    const Frelk::Wexor::GraphicsSettingsValidation validation =
        runtime.RestorePreferences(MergeSavedGraphicsSettings(loaded.Settings, current), true);
    if (validation.Accepted()) {
        result.messages.push_back(loaded.Issues.empty()
                                      ? "Graphics: applied (display mode kept)"
                                      : "Graphics: applied with corrected fields (display mode kept)");
        return;
    }
    // Only the first issue is reported; the empty() test keeps front() from being called on an
    // empty list.
    result.ok = false;
    result.messages.push_back("Graphics: rejected (" +
                              (validation.Issues.empty() ? std::string("invalid") : validation.Issues.front().Message) +
                              ")");
}

void ApplyTopScreen(const json& member, const SavestateSettingsOwners& owners, SavestateSettingsApplyResult& result) {
    // Without an owner the section is reported but `ok` stays as it was, so a state saved in
    // another profile does not count as failed.
    if (!owners.topScreen) {
        result.messages.push_back("TopScreen: stored, not active in this UI profile");
        return;
    }
    TopScreenUiConfig config;
    std::string error;
    // The parser takes text, so the nested object is dumped again, the reverse of AddSection.
    // Apply runs only after a successful parse, and both steps share the error string used in the
    // message below.
    if (ParseTopScreenUiConfigText(member.dump(), &config, &error) && owners.topScreen->Apply(config, &error)) {
        result.messages.push_back("TopScreen: applied");
        return;
    }
    result.ok = false;
    result.messages.push_back("TopScreen: " + error);
}

void ApplyControls(const json& member, const SavestateSettingsOwners& owners, SavestateSettingsApplyResult& result) {
    // Unlike the top screen section, a missing owner is passed over without a message.
    if (!owners.controls) {
        return;
    }
    NativeControlConfig config;
    std::string error;
    if (ParseNativeControlConfigText(member.dump(), &config, &error) && owners.controls->Apply(config, &error)) {
        result.messages.push_back("Controls: applied");
        return;
    }
    result.ok = false;
    result.messages.push_back("Controls: " + error);
}

void ApplyLanguage(const json& member, const SavestateSettingsOwners& owners, SavestateSettingsApplyResult& result) {
    // The string test guards the get_ref below, which throws on any other JSON type.
    if (!owners.language || !member.is_string()) {
        return;
    }
    const std::string& id = member.get_ref<const std::string&>();
    // Selecting the current language again is skipped, so the message about the next full start
    // appears only for a real change.
    if (id == owners.language->Selected()) {
        result.messages.push_back("Language: unchanged");
        return;
    }
    if (owners.language->Select(id)) {
        result.messages.push_back("Language: " + id + ", applies at the next full start");
        return;
    }
    result.ok = false;
    result.messages.push_back("Language: " + owners.language->LastError());
}

}  // namespace

GraphicsSettings MergeSavedGraphicsSettings(const GraphicsSettings& saved, const GraphicsSettings& current) {
    // Starts from the saved values and then overwrites the display fields, so the order matters: a
    // block holding a refresh rate of 144, loaded while 60 is current, yields 60.
    GraphicsSettings merged = saved;
    Frelk::Wexor::SetPresentationSettings(merged, Frelk::Wexor::GetPresentationSettings(current));
    merged.Window.Display = current.Window.Display;
    merged.Output.RefreshRate = current.Output.RefreshRate;
    return merged;
}

std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners) {
    json block = json::object();
    block["schema"] = 1;
    // Graphics has no owner to test, so this section is written on every save.
    block["graphics"] = Frelk::Wexor::SerializeGraphicsSettings(GraphicsSettingsRuntime::Instance().Snapshot());
    if (owners.topScreen) {
        std::string text;
        std::string ignored;
        AddSection(block, "topscreen",
                   SerializeTopScreenUiConfigText(owners.topScreen->Snapshot().config, &text, &ignored), text);
    }
    if (owners.controls) {
        std::string text;
        std::string ignored;
        AddSection(block, "controls",
                   SerializeNativeControlConfigText(owners.controls->Snapshot().config, &text, &ignored), text);
    }
    if (owners.language) {
        block["language"] = owners.language->Selected();
    }
    // Every string the sections hold came through their own serialisers or is a detected language id;
    // a byte that is not UTF-8 is replaced rather than ending the save.
    return block.dump(-1, ' ', false, json::error_handler_t::replace);
}

SavestateSettingsApplyResult ApplySavestateSettings(const std::string& text, const SavestateSettingsOwners& owners) {
    SavestateSettingsApplyResult result;
    const json block = json::parse(text, nullptr, false);
    if (!SupportedBlock(block)) {
        result.ok = false;
        result.messages.push_back(kSavestateSettingsRefused);
        return result;
    }
    // Sections are optional: one missing from the block leaves its setting untouched and adds no
    // message.
    if (block.contains("graphics")) {
        ApplyGraphics(block.at("graphics"), result);
    }
    if (block.contains("topscreen")) {
        ApplyTopScreen(block.at("topscreen"), owners, result);
    }
    if (block.contains("controls")) {
        ApplyControls(block.at("controls"), owners, result);
    }
    if (block.contains("language")) {
        ApplyLanguage(block.at("language"), owners, result);
    }
    return result;
}

}  // namespace WexorNativeGame
