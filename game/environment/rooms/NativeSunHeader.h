#pragma once

// The few header commands of a room's (or a scene's) data that decide how the sun and the time of day
// behave there, and what follows from them: whether a room is an interior and which environment group a
// scene belongs to. Pure readers of guest memory (or of a room file mapped into a memory bus).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/environment/SceneEnvironmentProfile.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// Each one-byte field stays empty when its command does not occur; a later command of the same code
// overwrites an earlier one.
struct NativeSunHeader {
    std::uint32_t alternateHeader = 0;  // relative offset of the alternate header followed; 0: the main one
    std::optional<std::uint32_t> meshHeader;
    std::optional<std::uint8_t> sunDisabled;
    std::optional<std::uint8_t> skyBox;
    std::optional<std::uint8_t> lightingMode;
    std::optional<std::uint8_t> hour;
    std::optional<std::uint8_t> minute;
    std::optional<std::uint8_t> timeSpeed;

    bool operator==(const NativeSunHeader&) const = default;
};

// The header command list at `base` for scene setup `setup` (0..16). Nothing when the walk leaves the
// room's window, loops, runs 256 commands without an end, cannot read, or meets a bad alternate list.
std::optional<NativeSunHeader> ReadNativeSunHeader(std::uint32_t base, std::uint32_t setup,
                                                   wexor::recomp::a32::MemoryBus& bus);

bool NativeRoomIsInterior(const std::optional<NativeSunHeader>& room, const std::optional<NativeSunHeader>& scene);

// Nothing: the scene has no group.
std::optional<SceneEnvironmentGroup> ClassifyNativeEnvironmentGroup(const std::optional<NativeSunHeader>& room,
                                                                    const std::optional<NativeSunHeader>& scene);

// The group of the play state's current scene and room. `key`, when given, receives what the group was
// read from (setup + scene data address × 256), or 0 when the scene is unknown.
std::optional<SceneEnvironmentGroup> CaptureNativeEnvironmentGroup(std::uint32_t play,
                                                                   wexor::recomp::a32::MemoryBus& bus,
                                                                   std::uint64_t* key);

// A room's fingerprint told apart by the alternate header its sun was read from; the room's own with none.
std::uint64_t NativeRoomSunFingerprint(std::uint64_t fingerprint, std::uint32_t alternate);

// Folds each blob's size (8 little-endian bytes) and bytes into `start`, in order.
std::uint64_t NativeRoomSunContentFingerprint(std::uint64_t start, std::span<const std::vector<std::uint8_t>> blobs);

}  // namespace WexorNativeGame
