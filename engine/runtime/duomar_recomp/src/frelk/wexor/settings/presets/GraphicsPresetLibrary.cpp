// The user preset library: adding, replacing and removing named presets, and reading and writing its
// "GraphicsPresets" block with newer or unreadable presets kept.

#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Serialize writes this number. Deserialize accepts any version up to it, 0 included, and reads
// them all alike; a greater one makes the library read-only without looking at its presets.
constexpr std::uint64_t kPresetsSchemaVersion = 1;
constexpr const char* kUnreadableReason = "The graphics presets in the configuration file could not be read.";
constexpr const char* kNewerVersionReason = "The graphics presets were saved by a newer version of KesTrowe.";
// Compared through SameName, so "Toon" and "TOON" are refused as well. "custom" is here because
// PresetPart and Match use that value for settings that follow no built-in preset.
constexpr std::array<std::string_view, 4> kReservedNames{"authentic", "enhanced", "toon", "custom"};

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both names normalised. Only A-Z fold, so every byte of a multi-byte character compares exactly.
bool SameName(std::string_view a, std::string_view b) {
    // The size test has to come first: this form of std::equal takes the length from `a` alone and
    // would read past the end of a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// The first preset of a name equal to the normalised one; const or not, as the list is.
template <typename Presets>
auto FirstNamed(Presets& presets, std::string_view normalised) {
    return std::find_if(presets.begin(), presets.end(),
                        [&](const UserGraphicsPreset& preset) { return SameName(preset.name, normalised); });
}

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The cast matters where char is signed: a byte of a multi-byte character such as 0xC3 would
    // be negative there, hence below 0x20, and accented names would be refused.
    return byte < 0x20 || byte == 0x7F;
}

// The preset's part of the settings: everything but the host-owned options, which take their defaults.
GraphicsSettings PresetPart(const GraphicsSettings& settings) {
    // The second argument supplies the host-owned values, here plain defaults. Match passes the
    // current settings in that place instead.
    GraphicsSettings part = GraphicsSettingsService::KeepHostOwnedSettings(settings, GraphicsSettings{});
    part.Preset = GraphicsPreset::Custom;
    return part;
}

json::json_pointer HostOwnedPointer(std::string_view path) {
    return json::json_pointer(std::string(path));
}

const json& DefaultGraphicsDocument() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and filling in many presets serialises the defaults once.
    static const json document = SerializeGraphicsSettings(GraphicsSettings{});
    return document;
}

// `graphics` with every host-owned member that is missing or null set to its default, creating missing
// or null parent objects, so that a stored preset decodes as if those members held their defaults. No
// value when a parent is there but neither an object nor null: such a preset cannot be completed.
std::optional<json> WithHostOwnedDefaults(json graphics) {
    for (std::string_view path : kHostOwnedPaths) {
        const json::json_pointer pointer = HostOwnedPointer(path);
        json* parent = &graphics;
        // For a path "/A/B" the leading slash is dropped, the loop steps into "A", and "B" is left
        // as the member to fill. Segments are used as written while the json_pointer decodes "~0"
        // and "~1", so the two agree only for paths without such escapes.
        std::string_view rest = path.substr(1);
        for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
            if (parent->is_null()) *parent = json::object();
            if (!parent->is_object()) return std::nullopt;
            // Indexing an object by a missing key inserts a null member, which the next round, or
            // the test after the loop, turns into an object.
            parent = &(*parent)[std::string(rest.substr(0, slash))];
            rest.remove_prefix(slash + 1);
        }
        if (parent->is_null()) *parent = json::object();
        if (!parent->is_object()) return std::nullopt;
        const auto member = parent->find(rest);
        // A member with any other value stays for the decoder to judge. at() throws for an unknown
        // path, so each host-owned path has to exist in the default document.
        if (member == parent->end() || member->is_null())
            (*parent)[std::string(rest)] = DefaultGraphicsDocument().at(pointer);
    }
    return graphics;
}

// A stored block's version: a JSON integer of at least 0, of either kind.
std::optional<std::uint64_t> SchemaVersionOf(const json& block) {
    const auto member = block.find("SchemaVersion");
    if (member == block.end() || !member->is_number_integer()) return std::nullopt;
    // is_number_integer() holds for signed and unsigned numbers. Reading the unsigned kind as it
    // is keeps a huge version, say 2^63, from turning negative and being taken for a missing one
    // instead of a newer one.
    if (member->is_number_unsigned()) return member->get<std::uint64_t>();
    const std::int64_t version = member->get<std::int64_t>();
    if (version < 0) return std::nullopt;
    return static_cast<std::uint64_t>(version);
}

// Kept as read: names can hold any bytes, so invalid UTF-8 is replaced rather than allowed to throw.
std::string CompactText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Sorts one list element at a time into the library: a decoded preset goes to `presets`, one that
// must be kept unread to `preserved`, and a skipped one to neither, so Serialize will not write
// it. It holds a reference, so the library has to outlive the reader.
class PresetReader {
public:
    PresetReader(GraphicsPresetLibrary& library, std::vector<std::string>* messages)
        : mLibrary(library), mMessages(messages) {}

    void Note(std::string message) const {
        if (mMessages != nullptr) mMessages->push_back(std::move(message));
    }

    void Read(const json& element) const;

private:
    // Preserved names count too. Without them a later preset of the same name would reach Save,
    // which erases the preserved entry.
    bool Taken(std::string_view normalised) const {
        return mLibrary.Find(normalised) != nullptr ||
               std::any_of(mLibrary.preserved.begin(), mLibrary.preserved.end(),
                           [&](const auto& preset) { return SameName(preset.name, normalised); });
    }

    GraphicsPresetLibrary& mLibrary;
    std::vector<std::string>* mMessages;
};

void PresetReader::Read(const json& element) const {
    // Stays empty for an element that is no object or has no string "Name"; ValidateName then
    // answers Empty and the element is skipped.
    std::string name;
    if (element.is_object()) {
        const auto member = element.find("Name");
        if (member != element.end() && member->is_string()) name = member->get<std::string>();
    }
    const std::string quoted = "\"" + name + "\"";
    const GraphicsPresetNameError error = GraphicsPresetLibrary::ValidateName(name);
    if (error != GraphicsPresetNameError::None) {
        Note("GraphicsPresets: skipped preset " + quoted + ": " + GraphicsPresetLibrary::DescribeNameError(error));
        return;
    }
    const std::string normalised = GraphicsPresetLibrary::NormalizeName(name);
    if (Taken(normalised)) {
        Note("GraphicsPresets: skipped duplicate preset " + quoted);
        return;
    }
    const auto graphics = element.find("Graphics");
    if (graphics == element.end() || !graphics->is_object()) {
        Note("GraphicsPresets: skipped preset " + quoted + ": no settings");
        return;
    }
    // Works on a copy. Both preserved branches below store the text of the original `graphics`, so
    // a kept preset is written back without the filled-in defaults.
    const std::optional<json> complete = WithHostOwnedDefaults(*graphics);
    if (!complete) {
        Note("GraphicsPresets: preset " + quoted + " could not be read; kept, not offered");
        mLibrary.preserved.push_back({normalised, CompactText(*graphics)});
        return;
    }
    const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(*complete, GraphicsSettings{});
    if (result.NewerSchemaPreserved) {
        Note("GraphicsPresets: preset " + quoted + " was saved by a newer version; kept, not offered");
        mLibrary.preserved.push_back({normalised, CompactText(*graphics)});
        return;
    }
    // Issues do not reject the preset: each is reported with its path, and the settings that the
    // decoder returned are still saved.
    for (const GraphicsSettingsIssue& issue : result.Issues)
        Note("GraphicsPresets " + quoted + " " + issue.Path + ": " + issue.Message);
    mLibrary.Save(name, result.Settings);
}

}  // namespace

// Trims spaces and tabs at both ends only: "  My  Look" becomes "My  Look". Other white space,
// such as a line break, stays and is refused by ValidateName as a control byte.
std::string GraphicsPresetLibrary::NormalizeName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    return std::string(name);
}

// Checks the trimmed name, so outer tabs pass while an inner one is an invalid character. Length
// is counted in bytes, and a multi-byte character uses up several. A name already in the library
// is no error here, since Save replaces that preset.
GraphicsPresetNameError GraphicsPresetLibrary::ValidateName(std::string_view raw) {
    const std::string name = NormalizeName(raw);
    if (name.empty()) return GraphicsPresetNameError::Empty;
    if (name.size() > kMaximumGraphicsPresetNameBytes) return GraphicsPresetNameError::TooLong;
    if (name.find("##") != std::string::npos || std::any_of(name.begin(), name.end(), IsControlByte)) {
        return GraphicsPresetNameError::InvalidCharacter;
    }
    const bool reserved = std::any_of(kReservedNames.begin(), kReservedNames.end(),
                                      [&](std::string_view builtIn) { return SameName(name, builtIn); });
    return reserved ? GraphicsPresetNameError::Reserved : GraphicsPresetNameError::None;
}

const char* GraphicsPresetLibrary::DescribeNameError(GraphicsPresetNameError error) {
    switch (error) {
        case GraphicsPresetNameError::None:
            return "";
        case GraphicsPresetNameError::Empty:
            return "Enter a preset name.";
        case GraphicsPresetNameError::TooLong:
            return "The name is longer than 40 characters.";
        case GraphicsPresetNameError::InvalidCharacter:
            return "The name contains a control character or \"##\".";
        case GraphicsPresetNameError::Reserved:
            return "Built-in presets cannot be changed: choose another name.";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new enumerator lacks a text.
    return "Invalid preset name.";
}

// A block that cannot be read at all (not an object, no version, no list) makes the library read-only:
// an empty writable library would let the next save write over every preset the user had.
GraphicsPresetLibrary GraphicsPresetLibrary::Deserialize(const json& block, std::vector<std::string>* messages) {
    GraphicsPresetLibrary library;
    const PresetReader reader(library, messages);
    const auto refuse = [&](const char* message) {
        reader.Note(message);
        library.readOnlyReason = kUnreadableReason;
    };
    // Null means that nothing was stored yet: the library is empty but writable, with no message.
    // A null "Presets" list below is treated the same way, while an absent list is refused.
    if (block.is_null()) return library;
    if (!block.is_object()) {
        refuse("GraphicsPresets is not an object");
        return library;
    }
    const std::optional<std::uint64_t> version = SchemaVersionOf(block);
    if (!version) {
        refuse("GraphicsPresets.SchemaVersion is missing");
        return library;
    }
    if (*version > kPresetsSchemaVersion) {
        library.readOnlyReason = kNewerVersionReason;
        reader.Note(std::string("GraphicsPresets: ") + kNewerVersionReason);
        return library;
    }
    const auto list = block.find("Presets");
    if (list != block.end() && list->is_null()) return library;
    if (list == block.end() || !list->is_array()) {
        refuse("GraphicsPresets.Presets is not a list");
        return library;
    }
    // List order decides between duplicates: the first acceptable preset of a name stays and later
    // ones are skipped.
    for (const json& element : *list)
        reader.Read(element);
    return library;
}

// Sees offered presets only, not preserved ones. The pointer leads into the `presets` vector, so a
// later Save or Remove can invalidate it.
const UserGraphicsPreset* GraphicsPresetLibrary::Find(std::string_view name) const {
    const std::string normalised = NormalizeName(name);
    const auto found = FirstNamed(presets, normalised);
    return found == presets.end() ? nullptr : &*found;
}

// Expects a name that ValidateName accepts, as it makes no check of its own. An existing preset
// keeps its place in the list but takes the new spelling: saving "NIGHT" over "Night" renames it.
void GraphicsPresetLibrary::Save(std::string_view name, const GraphicsSettings& settings) {
    std::string normalised = NormalizeName(name);
    // The new preset takes the name over from a preserved one. If both stayed, Serialize would
    // write two entries of one name, and the next read would skip the second as a duplicate.
    std::erase_if(preserved, [&](const PreservedPreset& preset) { return SameName(preset.name, normalised); });
    const auto found = FirstNamed(presets, normalised);
    if (found == presets.end()) {
        presets.push_back({std::move(normalised), PresetPart(settings)});
        return;
    }
    found->name = std::move(normalised);
    found->settings = PresetPart(settings);
}

// Looks at offered presets only: the name of a preserved one gives false and that entry stays.
bool GraphicsPresetLibrary::Remove(std::string_view name) {
    const std::string normalised = NormalizeName(name);
    const auto found = FirstNamed(presets, normalised);
    if (found == presets.end()) return false;
    presets.erase(found);
    return true;
}

// Compared in the written form, so that values the writer states alike (two NaNs, both null) match.
const UserGraphicsPreset* GraphicsPresetLibrary::Match(const GraphicsSettings& settings) const {
    if (settings.Preset != GraphicsPreset::Custom || presets.empty()) return nullptr;
    const json current = SerializeGraphicsSettings(settings);
    for (const UserGraphicsPreset& preset : presets) {
        // Host-owned values are taken from the current settings, so a difference in them cannot
        // prevent a match. With several equal presets the first in the list wins.
        GraphicsSettings candidate = GraphicsSettingsService::KeepHostOwnedSettings(preset.settings, settings);
        candidate.Preset = GraphicsPreset::Custom;
        if (SerializeGraphicsSettings(candidate) == current) return &preset;
    }
    return nullptr;
}

// Writes offered presets first and preserved ones after them, so a preserved preset may change its
// place over a read and a write. `readOnlyReason` is not consulted here; a caller has to heed it
// before replacing the stored block.
json GraphicsPresetLibrary::Serialize() const {
    json list = json::array();
    for (const UserGraphicsPreset& preset : presets) {
        json graphics = SerializeGraphicsSettings(preset.settings);
        for (std::string_view path : kHostOwnedPaths) {
            const json::json_pointer pointer = HostOwnedPointer(path);
            // The contains() test is needed because at() throws on a missing path. Only the member
            // goes, and its parent object stays even when empty; WithHostOwnedDefaults puts the
            // defaults back on reading.
            if (graphics.contains(pointer)) graphics.at(pointer.parent_pointer()).erase(pointer.back());
        }
        json entry = json::object();
        entry["Graphics"] = std::move(graphics);
        entry["Name"] = preset.name;
        list.push_back(std::move(entry));
    }
    for (const PreservedPreset& preset : preserved) {
        json entry = json::object();
        // parse() throws on malformed text. The entries that PresetReader adds come from
        // CompactText, whose replacement of invalid UTF-8 keeps them parseable.
        entry["Graphics"] = json::parse(preset.graphicsJson);
        entry["Name"] = preset.name;
        list.push_back(std::move(entry));
    }
    json block = json::object();
    block["Presets"] = std::move(list);
    block["SchemaVersion"] = kPresetsSchemaVersion;
    return block;
}

}  // namespace Frelk::Wexor
