#include "game/environment/interior_sun/EnvironmentGroupListing.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/interior_sun/FileMemory.h"
#include "game/environment/interior_sun/Romfs.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kCommandsBase = 16;  // the scene commands follow the 16-byte file header
constexpr std::size_t kCommandSize = 8;
constexpr std::size_t kMaxSetupCommands = 32;
constexpr std::uint8_t kEndCommand = 0x14;
constexpr std::uint8_t kAlternateHeadersCommand = 0x18;
constexpr std::uint32_t kMaxSetup = 16;
constexpr std::string_view kInventorySuffix = "_info.qrm";
constexpr std::string_view kVariantMarker = "_dd";

// The parts of a room file's name "<stem>_<room>[_dd]_info.qrm".
struct RoomFileName {
    std::string stem;
    std::string room;    // decimal digits
    std::string marker;  // empty or "_dd"
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole name against ^(.+)_([0-9]+)(_dd)?_info\.qrm$. Matched by hand: a regex engine that recurses per
// character would overflow the stack on the megabyte-long names a metadata table can hold. The pattern
// splits a name one way only (the digits run back to the "_" before them, and a name ending in "_dd"
// before the suffix can only hold the marker), so the parts are the regex's groups.
std::optional<RoomFileName> MatchRoomFileName(std::string_view name) {
    if (!name.ends_with(kInventorySuffix)) {
        return std::nullopt;
    }
    name.remove_suffix(kInventorySuffix.size());
    std::string marker;
    if (name.ends_with(kVariantMarker)) {
        marker = kVariantMarker;
        name.remove_suffix(kVariantMarker.size());
    }
    std::size_t digits = name.size();
    while (digits > 0 && IsDigit(name[digits - 1])) {
        --digits;
    }
    if (digits == name.size() || digits < 2 || name[digits - 1] != '_') {
        return std::nullopt;
    }
    return RoomFileName{std::string(name.substr(0, digits - 1)), std::string(name.substr(digits)), marker};
}

// The largest alternate-header count (limited to 16) among the first 32 commands, up to the end command.
std::uint32_t HighestSetup(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t highest = 0;
    for (std::size_t index = 0; index < kMaxSetupCommands; ++index) {
        const std::size_t at = kCommandsBase + index * kCommandSize;
        if (at + kCommandSize > bytes.size() || bytes[at] == kEndCommand) {
            break;
        }
        if (bytes[at] == kAlternateHeadersCommand) {
            highest = std::max(highest, std::min<std::uint32_t>(bytes[at + 1], kMaxSetup));
        }
    }
    return highest;
}

const NativeSceneIdTable& BuiltInSceneIds() {
    // The game's scene file stems and ids are data this repository does not carry: no rows.
    static const NativeSceneIdTable table;
    return table;
}

nlohmann::json RoomObject(std::uint64_t room, const std::string& file, const std::optional<NativeSunHeader>& header,
                          const std::optional<SceneEnvironmentGroup>& group) {
    nlohmann::json object = nlohmann::json::object();
    object["room"] = room;
    object["file"] = file;
    object["group"] = group ? nlohmann::json(kEnvironmentGroupIds[static_cast<std::size_t>(*group)]) : nullptr;
    if (header) {
        if (header->hour) {
            object["hour"] = *header->hour;
        }
        if (header->minute) {
            object["minute"] = *header->minute;
        }
        if (header->timeSpeed) {
            object["speed"] = *header->timeSpeed;
        }
    }
    return object;
}

}  // namespace

nlohmann::json ListNativeEnvironmentGroups(const std::filesystem::path& romfs) {
    return ListNativeEnvironmentGroups(romfs, BuiltInSceneIds());
}

nlohmann::json ListNativeEnvironmentGroups(const std::filesystem::path& romfs, const NativeSceneIdTable& sceneIds) {
    const Romfs image(romfs);
    std::map<std::pair<std::string, std::uint32_t>, nlohmann::json> entries;
    // A scene file is read again only when the room files' scene changes; those of one scene mostly sort
    // together.
    std::string cachedScene;
    std::optional<FileMemory> sceneMemory;
    for (const auto& [name, file] : image.files) {
        const std::optional<RoomFileName> parts = MatchRoomFileName(name);
        if (!parts) {
            continue;
        }
        FileMemory roomMemory(image.Read(name));
        const std::string sceneName = parts->stem + parts->marker + std::string(kInventorySuffix);
        if (!sceneMemory || cachedScene != sceneName) {
            sceneMemory.emplace(image.Read(sceneName));
            cachedScene = sceneName;
        }
        const std::uint32_t highest = std::max(HighestSetup(roomMemory.Bytes()), HighestSetup(sceneMemory->Bytes()));
        const std::uint64_t room = std::stoull(parts->room);
        for (std::uint32_t setup = 0; setup <= highest; ++setup) {
            nlohmann::json& entry = entries[{parts->stem + parts->marker, setup}];
            if (entry.is_null()) {
                entry = nlohmann::json::object();
                entry["scene"] = parts->stem;
                entry["variant"] = parts->marker.empty() ? "standard" : "kelvane";
                entry["setup"] = setup;
                entry["policy"] = "first-installed-room-per-visit";
                entry["rooms"] = nlohmann::json::array();
                if (const auto id = sceneIds.find(parts->stem); id != sceneIds.end()) {
                    entry["sceneId"] = id->second;
                }
            }
            const std::optional<NativeSunHeader> roomHeader = ReadNativeSunHeader(kCommandsBase, setup, roomMemory);
            const std::optional<NativeSunHeader> sceneHeader = ReadNativeSunHeader(kCommandsBase, setup, *sceneMemory);
            entry["rooms"].push_back(
                RoomObject(room, name, roomHeader, ClassifyNativeEnvironmentGroup(roomHeader, sceneHeader)));
        }
    }

    nlohmann::json list = nlohmann::json::array();
    for (auto& [key, entry] : entries) {
        nlohmann::json& rooms = entry["rooms"];
        std::stable_sort(rooms.begin(), rooms.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
            return a["room"].get<std::uint64_t>() < b["room"].get<std::uint64_t>();
        });
        const nlohmann::json first = rooms.front()["group"];
        entry["firstRoomGroup"] = first;
        entry["mixed"] = std::any_of(rooms.begin(), rooms.end(),
                                     [&first](const nlohmann::json& room) { return room["group"] != first; });
        list.push_back(std::move(entry));
    }
    nlohmann::json document = nlohmann::json::object();
    document["schema"] = "kestrowe.environment-groups";
    document["version"] = 1;
    document["gameBooted"] = false;
    document["entries"] = std::move(list);
    return document;
}

}  // namespace WexorNativeGame
