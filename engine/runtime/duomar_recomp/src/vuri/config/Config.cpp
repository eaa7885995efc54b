// The configuration file: bounded parsing, dotted-key access, an unparsable file moved aside, and saving
// through the atomic writer.

#include "vuri/config/Config.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "vuri/config/ConfigFileWriter.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"

using json = nlohmann::json;

namespace Vuri {

namespace {

// Bounds on a configuration file, checked before it is parsed: flattening and serialising recurse
// once per level, and no real configuration comes near either bound.
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxDepth = 128;

// Depth of the deepest array or object in JSON text, ignoring brackets inside strings.
int NestingDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// A dotted key as a JSON Pointer: "/" before every piece; pieces are not escaped.
std::string KeyToPointer(const std::string& key) {
    std::string pointer;
    for (const std::string& piece : StringHelper::Split(key, ".")) {
        pointer += '/';
        pointer += piece;
    }
    return pointer;
}

bool IsValidPointer(const std::string& pointer) {
    try {
        json::json_pointer checked(pointer);
        (void)checked;
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace

Config::Config(std::string path) : mFlattenedJson(nullptr), mNestedJson(nullptr), mPath(std::move(path)) {
    if (!mPath.empty() && mPath != "None") {
        RemoveStaleConfigTemporaries(mPath);
    }
    Reload();
}

Config::~Config() {
    spdlog::trace("destruct config");
}

void Config::Reload() {
    mFileUnparsed = false;
    std::error_code error;
    if (mPath == "None" || !std::filesystem::is_regular_file(mPath, error)) {
        mFlattenedJson = json::object();
        return;
    }

    mNestedJson = json::object();
    mFlattenedJson = json::object();
    try {
        std::ifstream file(mPath, std::ios::binary);
        if (!file) {
            throw json::other_error::create(501, "unable to open the file for reading", nullptr);
        }
        std::string text;
        const auto size = std::filesystem::file_size(mPath, error);
        if (!error && size > kMaxFileBytes) {
            throw json::other_error::create(502, "file is larger than " + std::to_string(kMaxFileBytes) + " bytes",
                                            nullptr);
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (NestingDepth(text) > kMaxDepth) {
            throw json::other_error::create(503, "nesting deeper than " + std::to_string(kMaxDepth) + " levels",
                                            nullptr);
        }
        json parsed = json::parse(text, nullptr, true, false);
        // Other parts read blocks out of the top level; a file that is not an object cannot hold them.
        if (!parsed.is_object() && !parsed.is_null()) {
            throw json::other_error::create(504, "top level is not a JSON object", nullptr);
        }
        mFlattenedJson = parsed.flatten();
        mNestedJson = std::move(parsed);
    } catch (const json::exception& e) {
        spdlog::error("Failed to parse config file {}: {}", mPath, e.what());
        mNestedJson = json::object();
        mFlattenedJson = json::object();
        mFileUnparsed = true;
    } catch (const std::exception& e) {
        spdlog::error("Unexpected error loading config file {}: {}", mPath, e.what());
        mNestedJson = json::object();
        mFlattenedJson = json::object();
        mFileUnparsed = true;
    }
}

json Config::Unflattened() const {
    try {
        return mFlattenedJson.unflatten();
    } catch (const json::exception&) {
    }
    // Some entries cannot live in one document together (an array index beside a member name, say):
    // rebuild what can be rebuilt, one entry at a time, and name what was left out.
    json result;
    for (const auto& [pointer, value] : mFlattenedJson.items()) {
        try {
            result[json::json_pointer(pointer)] = value;
        } catch (const json::exception& e) {
            spdlog::error("Config entry {} cannot be placed in the document: {}", pointer, e.what());
        }
    }
    return result;
}

void Config::SetFlattened(const json& nested) {
    mFlattenedJson = nested.flatten();
}

json Config::Read(const std::string& key) {
    const json document = Unflattened();
    const std::vector<std::string> pieces = StringHelper::Split(key, ".");
    if (pieces.size() < 2) {
        if (document.is_object() && document.contains(key)) {
            return document.at(key);
        }
        return nullptr;
    }

    const json* current = &document;
    for (const std::string& piece : pieces) {
        const bool hasMember = current->is_object() && current->contains(piece);
        if (piece == "*") {
            if (!hasMember) {
                return nullptr;
            }
            current = &current->at(piece);
        } else if (hasMember) {
            current = &current->at(piece);
        }
        // A missing piece is skipped; the walk goes on from the same place.
    }
    return *current;
}

void Config::StoreLeaf(const std::string& key, json value) {
    const std::string pointer = KeyToPointer(key);
    if (!IsValidPointer(pointer)) {
        spdlog::error("Config key {} is not usable as a JSON pointer; value not stored", key);
        return;
    }
    // A leaf cannot also be a block: the newest value replaces a leaf above it and the leaves below it,
    // so the store always rebuilds into one document.
    auto& entries = mFlattenedJson.get_ref<json::object_t&>();
    for (std::size_t slash = pointer.find('/'); slash != std::string::npos; slash = pointer.find('/', slash + 1)) {
        entries.erase(pointer.substr(0, slash));
    }
    const std::string below = pointer + "/";
    for (auto it = entries.lower_bound(below); it != entries.end() && it->first.starts_with(below);) {
        it = entries.erase(it);
    }
    entries[pointer] = std::move(value);
}

std::string Config::GetString(const std::string& key, const std::string& defaultValue) {
    const json value = Read(key);
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
        return value.get<std::string>();
    }
    return defaultValue;
}

float Config::GetFloat(const std::string& key, float defaultValue) {
    const json value = Read(key);
    return value.is_number_float() ? value.get<float>() : defaultValue;
}

bool Config::GetBool(const std::string& key, bool defaultValue) {
    const json value = Read(key);
    return value.is_boolean() ? value.get<bool>() : defaultValue;
}

std::int32_t Config::GetInt(const std::string& key, std::int32_t defaultValue) {
    const json value = Read(key);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(INT32_MAX) ? static_cast<std::int32_t>(number) : defaultValue;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= INT32_MIN && number <= INT32_MAX ? static_cast<std::int32_t>(number) : defaultValue;
    }
    return defaultValue;
}

std::uint32_t Config::GetUInt(const std::string& key, std::uint32_t defaultValue) {
    const json value = Read(key);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= UINT32_MAX ? static_cast<std::uint32_t>(number) : defaultValue;
    }
    return defaultValue;
}

bool Config::Contains(const std::string& key) {
    return !Read(key).is_null();
}

void Config::SetString(const std::string& key, const std::string& value) {
    StoreLeaf(key, value);
}

void Config::SetFloat(const std::string& key, float value) {
    StoreLeaf(key, static_cast<double>(value));
}

void Config::SetBool(const std::string& key, bool value) {
    StoreLeaf(key, value);
}

void Config::SetInt(const std::string& key, std::int32_t value) {
    StoreLeaf(key, json(static_cast<std::int64_t>(value)));
}

void Config::SetUInt(const std::string& key, std::uint32_t value) {
    StoreLeaf(key, json(static_cast<std::uint64_t>(value)));
}

bool Config::Erase(const std::string& key) {
    return mFlattenedJson.erase(KeyToPointer(key)) > 0;
}

void Config::EraseBlock(const std::string& key) {
    json working = Unflattened();
    if (key.find('.') != std::string::npos) {
        const std::vector<std::string> pieces = StringHelper::Split(key, ".");
        json* parent = nullptr;
        json* current = &working;
        bool found = true;
        for (const std::string& piece : pieces) {
            if (!current->is_object() || !current->contains(piece)) {
                found = false;
                break;
            }
            parent = current;
            current = &(*current)[piece];
        }
        if (found && parent != nullptr) {
            parent->erase(pieces.back());
        }
    } else if (working.is_object()) {
        working.erase(key);
    }
    SetFlattened(working);
    Save();
}

void Config::Copy(const std::string& fromKey, const std::string& toKey) {
    const auto it = mFlattenedJson.find(KeyToPointer(fromKey));
    if (it != mFlattenedJson.end()) {
        StoreLeaf(toKey, *it);
    }
}

bool Config::SetBlock(const std::string& key, json block) {
    json working = Unflattened();
    if (!SetNestedConfigBlock(working, key, std::move(block))) {
        return false;
    }
    // A refused save keeps the old state: the caller was told the block was not stored, so no later save
    // may write it.
    json previousFlattened = std::move(mFlattenedJson);
    json previousNested = mNestedJson;
    SetFlattened(working);
    if (Save()) {
        return true;
    }
    mFlattenedJson = std::move(previousFlattened);
    mNestedJson = std::move(previousNested);
    return false;
}

json Config::GetNestedJson() {
    mNestedJson = Unflattened();
    return mNestedJson;
}

bool Config::Save() {
    if (mPath.empty() || mPath == "None") {
        return true;
    }
    if (!KeepUnparsedFile()) {
        return false;
    }
    mNestedJson = Unflattened();
    // Text that is not valid UTF-8 is written with replacement characters rather than failing the save.
    const std::string text = mNestedJson.dump(4, ' ', false, json::error_handler_t::replace);
    // What the reader would refuse is never written: the next start would set the whole file aside and
    // every setting would return to its default. The file on disk stays as it was.
    if (text.size() > kMaxFileBytes) {
        spdlog::error(
            "Unable to atomically save config file {}: it would be {} bytes, more than the {} it can be "
            "read back with; the file was left as it was",
            mPath, text.size(), kMaxFileBytes);
        return false;
    }
    if (NestingDepth(text) > kMaxDepth) {
        spdlog::error(
            "Unable to atomically save config file {}: it would nest deeper than the {} levels it can be "
            "read back with; the file was left as it was",
            mPath, kMaxDepth);
        return false;
    }
    const ConfigWriteResult result = WriteConfigFileAtomically(mPath, text);
    if (!result.success) {
        spdlog::error("Unable to atomically save config file {}: {}", mPath, result.message);
        return false;
    }
    return true;
}

// The user's file is worth more than the defaults about to replace it: it is moved aside before
// anything is written, and nothing is written while it cannot be.
bool Config::KeepUnparsedFile() {
    if (!mFileUnparsed) {
        return true;
    }
    std::error_code error;
    const std::filesystem::path aside = MoveCorruptFileAside(mPath, error);
    if (error == std::errc::no_such_file_or_directory) {
        mFileUnparsed = false;  // gone since: nothing left to keep
        return true;
    }
    if (error) {
        spdlog::error("Unable to atomically save config file {}: unable to move the unparsable file aside: {}", mPath,
                      error.message());
        return false;
    }
    spdlog::warn("Config file {} could not be parsed; it was kept as {}", mPath, aside.string());
    mFileUnparsed = false;
    return true;
}

bool Config::RegisterVersionUpdater(std::shared_ptr<ConfigVersionUpdater> versionUpdater) {
    if (versionUpdater == nullptr) {
        return false;
    }
    return mVersionUpdaters.emplace(versionUpdater->GetVersion(), versionUpdater).second;
}

bool Config::RunVersionUpdates() {
    for (const auto& [version, updater] : mVersionUpdaters) {
        if (GetUInt("ConfigVersion", 0) < version) {
            updater->Update(this);
            SetUInt("ConfigVersion", version);
        }
    }
    return Save();
}

bool SetNestedConfigBlock(json& document, std::string_view key, json block) {
    if (key.empty()) {
        return false;
    }
    std::vector<std::string_view> pieces = StringHelper::Split(key, ".");
    if (pieces.size() > 1 && pieces.back().empty()) {
        pieces.pop_back();
    }
    for (const std::string_view piece : pieces) {
        if (piece.empty()) {
            return false;
        }
    }
    if (!document.is_object()) {
        document = json::object();
    }
    json* current = &document;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        json& member = (*current)[std::string(pieces[i])];
        if (!member.is_object()) {
            member = json::object();
        }
        current = &member;
    }
    (*current)[std::string(pieces.back())] = std::move(block);
    return true;
}

}  // namespace Vuri
