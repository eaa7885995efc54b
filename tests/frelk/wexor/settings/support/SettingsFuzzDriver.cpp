// The settings decoder under arbitrary input: over each base record, what it reads must write a document
// that reads back unchanged and without issues, and a newer schema must leave the base as it was.

#include "tests/frelk/wexor/settings/support/SettingsFuzzDriver.h"

#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"
#include "vuri/resource/BoundedJson.h"

namespace Frelk::Wexor::Testing {
namespace {

using nlohmann::json;

// Written documents are compared as text: NaN, written as null, never equals itself as a JSON value.
std::string Written(const GraphicsSettings& settings) {
    return SerializeGraphicsSettings(settings).dump();
}

struct Base {
    const char* name;
    GraphicsSettings settings;
    std::string written;
};

// The busy record, out of range everywhere, except that its mask rules are in the form reading gives
// them: a live grass block always comes from a document or from validation, and the saved block copies
// it. (Mask rules are brought into range whenever they are read, so unread ones could not come back.)
// Its rule lists are cut to 16 to keep runs quick; the documents exercise the caps.
GraphicsSettings BusyBase() {
    GraphicsSettings settings = BusyGraphicsSettings();
    settings.Grass.Sources.resize(16);
    settings.Grass.Masks.resize(16);
    for (GrassMaskRule& mask : settings.Grass.Masks)
        NormalizeGrassMaskRule(mask);
    for (GrassMaskRule& mask : settings.GrassSavedPreset.Masks)
        NormalizeGrassMaskRule(mask);
    return settings;
}

const std::vector<Base>& Bases() {
    static const std::vector<Base> bases = [] {
        std::vector<Base> made{{"default", GraphicsSettings{}, {}}, {"busy", BusyBase(), {}}};
        for (Base& base : made)
            base.written = Written(base.settings);
        return made;
    }();
    return bases;
}

// A settings record that decoding returned, written and decoded again, must give the same document
// without any issue.
std::string ReadsBackUnchanged(const GraphicsSettings& settings, const std::string& what) {
    const json written = SerializeGraphicsSettings(settings);
    const GraphicsSettingsLoadResult again = DeserializeGraphicsSettings(written, GraphicsSettings{});
    if (!again.Issues.empty()) {
        const GraphicsSettingsIssue& issue = again.Issues.front();
        return what + ", the written result reads back with " + issue.Path + ": " + issue.Message;
    }
    if (again.Changed) return what + ", the written result reads back changed";
    if (Written(again.Settings) != written.dump()) return what + ", the written result reads back differently";
    return {};
}

std::string CheckDecoding(const json& document, const Base& base) {
    const std::string baseName = base.name;
    DeserializeGraphicsSettingsFields(document, base.settings);
    const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, base.settings);
    if (result.NewerSchemaPreserved) {
        if (Written(result.Settings) != base.written) return "newer schema changed the " + baseName + " base";
        return {};
    }
    return ReadsBackUnchanged(result.Settings, "over the " + baseName + " base");
}

// The document as a whole configuration: without an import the base comes back exactly.
std::string CheckConfiguration(const json& root, const Base& base) {
    const GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, base.settings);
    if (!result.Loaded || result.NewerSchemaPreserved) {
        if (Written(result.Settings) != base.written)
            return std::string("configuration changed the ") + base.name + " base";
        return {};
    }
    return ReadsBackUnchanged(result.Settings, std::string("configuration over the ") + base.name + " base");
}

// The document's "GraphicsPresets" member, or the document itself, as a preset block: whatever it
// holds, a library written and read again keeps every name and every preset's settings.
std::string CheckPresetLibrary(const json& document) {
    const auto member = document.is_object() ? document.find("GraphicsPresets") : document.end();
    const json& block = document.is_object() && member != document.end() ? *member : document;
    std::vector<std::string> messages;
    const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(block, &messages);
    const GraphicsPresetLibrary again = GraphicsPresetLibrary::Deserialize(library.Serialize(), nullptr);
    if (again.presets.size() != library.presets.size() || again.preserved.size() != library.preserved.size()) {
        return "presets written and read again changed in number";
    }
    for (std::size_t i = 0; i < library.presets.size(); ++i) {
        if (again.presets[i].name != library.presets[i].name) return "preset " + std::to_string(i) + " renamed";
        if (Written(again.presets[i].settings) != Written(library.presets[i].settings)) {
            return "preset \"" + library.presets[i].name + "\" written and read again changed its settings";
        }
    }
    for (std::size_t i = 0; i < library.preserved.size(); ++i) {
        if (again.preserved[i].name != library.preserved[i].name ||
            again.preserved[i].graphicsJson != library.preserved[i].graphicsJson) {
            return "preserved preset " + std::to_string(i) + " changed";
        }
    }
    return {};
}

// Every pointer of the document, containers included (the root aside).
void CollectPointers(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& pointers) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            pointers.push_back(at / key);
            CollectPointers(member, at / key, pointers);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            pointers.push_back(at / i);
            CollectPointers(value[i], at / i, pointers);
        }
    }
}

json EdgeValue(std::mt19937& random) {
    const std::vector<json> values = {
        nullptr,
        -1,
        0,
        1,
        255,
        256,
        65536,
        4294967296ull,
        UINT64_MAX,
        1e39,
        -1e39,
        3.4e38,
        -0.0,
        0.5,
        2.0,
        1920.0,
        "x",
        "",
        "Off",
        "0x",
        "ff",
        true,
        false,
        json::array(),
        json::object(),
        {1, 2, 3},
        {{0, 0, 0.5, 0.5}},
        {{1e39, -1e39, 2, 3}},
        "SingleCascade",
        "Fixed60",
        {1, json::object()},
    };
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
}

void Mutate(json& document, std::mt19937& random) {
    std::vector<json::json_pointer> pointers;
    CollectPointers(document, json::json_pointer(), pointers);
    if (pointers.empty()) return;
    const json::json_pointer& at = pointers[std::uniform_int_distribution<std::size_t>(0, pointers.size() - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0: {
            json& parent = document.at(at.parent_pointer());
            if (parent.is_array()) {
                parent.erase(static_cast<std::size_t>(std::stoul(at.back())));
            } else {
                parent.erase(at.back());
            }
            return;
        }
        case 1: {
            // A list beyond its cap: the element repeated.
            json& target = document.at(at);
            if (target.is_array() && !target.empty()) target = std::vector<json>(300, target.front());
            return;
        }
        case 2:
            document["SchemaVersion"] = std::uniform_int_distribution<int>(0, 16)(random);
            return;
        default:
            document.at(at) = EdgeValue(random);
            return;
    }
}

}  // namespace

std::string RunGraphicsSettingsFuzzInput(const std::uint8_t* data, std::size_t size) {
    json document;
    try {
        document = Vuri::ParseBoundedJson(Vuri::TextUpToZero(reinterpret_cast<const char*>(data), size), false);
    } catch (const std::exception&) {
        return {};  // not JSON: the configuration never hands such a block to the decoder
    }
    try {
        for (const Base& base : Bases()) {
            std::string broken = CheckDecoding(document, base);
            if (broken.empty()) broken = CheckConfiguration(document, base);
            if (!broken.empty()) return broken;
        }
        return CheckPresetLibrary(document);
    } catch (const std::exception& error) {
        return std::string("reading threw: ") + error.what();
    }
}

std::vector<std::string> MutateGraphicsDocuments(const std::vector<json>& seeds, std::size_t count) {
    std::vector<std::string> inputs;
    if (seeds.empty()) return inputs;
    std::mt19937 random(46);
    for (std::size_t i = 0; i < count; ++i) {
        json document = seeds[i % seeds.size()];
        const int edits = std::uniform_int_distribution<int>(1, 4)(random);
        for (int edit = 0; edit < edits; ++edit)
            Mutate(document, random);
        std::string text = document.dump();
        if (i % 40 == 39) text.resize(text.size() / 2);
        inputs.push_back(std::move(text));
    }
    return inputs;
}

}  // namespace Frelk::Wexor::Testing

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = Frelk::Wexor::Testing::RunGraphicsSettingsFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "graphics settings fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
