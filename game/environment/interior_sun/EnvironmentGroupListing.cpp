/*
 * Walks the room files of a RomFS image and groups them into one JSON entry per scene stem, marker
 * and setup. Each room file adds one room object to the entry of every setup it takes part in,
 * with its group judged from the room's and the scene's sun headers together. Only after the walk
 * are an entry's rooms sorted and its first room's group and mixed flag worked out, since both
 * depend on the complete, ordered list.
 */
#include "game/environment/interior_sun/EnvironmentGroupListing.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/interior_sun/FileMemory.h"
#include "game/environment/interior_sun/Romfs.h"
#include "game/environment/interior_sun/RoomFileName.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace WexorNativeGame {
namespace {

const NativeSceneIdTable& BuiltInSceneIds() {
    // The game's scene file stems and ids are data this repository does not carry: no rows.
    static const NativeSceneIdTable table;
    return table;
}

// Hour, minute and speed are left out when the room's own header lacks them, while "group" is
// always present and null when no group could be told.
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
    // The ordered key sorts the finished list by stem with marker, then by setup number, whatever
    // order the files come in.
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
        const std::string sceneName = parts->SceneFile();
        // The test for an empty optional covers the first room file, before any scene has been
        // read.
        if (!sceneMemory || cachedScene != sceneName) {
            sceneMemory.emplace(image.Read(sceneName));
            cachedScene = sceneName;
        }
        // Setups run to the higher of the two files' counts: a room naming setups up to 1 in a
        // scene naming up to 3 is listed for setups 0, 1, 2 and 3.
        const std::uint32_t highest =
            std::max(HighestRoomSetup(roomMemory.Bytes()), HighestRoomSetup(sceneMemory->Bytes()));
        const std::uint64_t room = std::stoull(parts->room);
        for (std::uint32_t setup = 0; setup <= highest; ++setup) {
            // operator[] inserts a null value for a new key, so is_null() below marks the first
            // room of an entry; later rooms find the fields already set and only append.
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
            const std::optional<NativeSunHeader> roomHeader =
                ReadNativeSunHeader(kRoomFileCommandsBase, setup, roomMemory);
            const std::optional<NativeSunHeader> sceneHeader =
                ReadNativeSunHeader(kRoomFileCommandsBase, setup, *sceneMemory);
            entry["rooms"].push_back(
                RoomObject(room, name, roomHeader, ClassifyNativeEnvironmentGroup(roomHeader, sceneHeader)));
        }
    }

    nlohmann::json list = nlohmann::json::array();
    for (auto& [key, entry] : entries) {
        nlohmann::json& rooms = entry["rooms"];
        // Compares numbers, not text, so room 10 follows room 2. Being stable, the sort leaves
        // files of the same room number in the order they were read.
        std::stable_sort(rooms.begin(), rooms.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
            return a["room"].get<std::uint64_t>() < b["room"].get<std::uint64_t>();
        });
        // An entry is created only on the way to receiving a room, so front() exists. A null group
        // counts as a value here: one room without a group beside one with a group makes the entry
        // mixed.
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
