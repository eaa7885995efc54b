/*
 * Keeps boolean flags in a JSON file that is loaded afresh on every call, so nothing is cached
 * between calls. ReadBool gives the fallback for anything but a loaded object. WriteBool edits the
 * loaded document and writes it back whole, which preserves the other keys; it starts an empty one
 * when the file is missing or has been moved aside.
 */
#include "app/savesync/UserDefaults.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch/ProductIdentity.h"
#include "platform/AppSupport.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"
#include "vuri/utils/filesystemtools/FileHelper.h"

namespace WexorNativeGame {

namespace {

// The store holds a handful of flags; anything larger is not ours.
constexpr std::uintmax_t kMaxDefaultsBytes = 64 * 1024;

enum class LoadResult { Missing, Loaded, Unreadable };

LoadResult Load(const std::filesystem::path& file, nlohmann::json& document) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        // The size query also fails for something that exists but cannot be measured; only true
        // absence may count as Missing, because a write then creates the file without moving
        // anything aside.
        return std::filesystem::exists(file, error) ? LoadResult::Unreadable : LoadResult::Missing;
    }
    if (size > kMaxDefaultsBytes) {
        return LoadResult::Unreadable;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // counts as Unreadable, as does a valid array.
    document = nlohmann::json::parse(text.str(), nullptr, false);
    return document.is_object() ? LoadResult::Loaded : LoadResult::Unreadable;
}

}  // namespace

std::filesystem::path UserDefaults::DefaultFile() {
    return std::filesystem::path(wexor::platform::ApplicationSupportDirectory()) / kProductApplicationName /
           "user-defaults.json";
}

bool UserDefaults::ReadBool(const std::string& key, bool fallback) const {
    nlohmann::json document;
    if (Load(file_, document) != LoadResult::Loaded) {
        return fallback;
    }
    const auto found = document.find(key);
    // The type is checked first because get<bool>() throws on any other JSON type.
    return found != document.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

bool UserDefaults::WriteBool(const std::string& key, bool value) const {
    nlohmann::json document = nlohmann::json::object();
    if (Load(file_, document) == LoadResult::Unreadable) {
        std::error_code error;
        if (Vuri::MoveCorruptFileAside(file_, error).empty()) {
            return false;
        }
        // Load may have left a discarded or non-object value in the document, and setting a key
        // needs an object.
        document = nlohmann::json::object();
    }
    document[key] = value;
    const std::string text = document.dump(2) + "\n";
    return Vuri::FileHelper::WriteAllBytes(file_.string(), std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace WexorNativeGame
