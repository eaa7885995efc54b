/*
 * Walks a list of eight-byte commands in guest memory and keeps the few that concern sun, sky and
 * time, then derives from a room's header and its scene's header whether the room is an interior
 * and which environment group applies. The way in from a running game is the capture function: it
 * finds the setup, scene and room through the play state, walks both lists with the same setup and
 * hands the two results to the classifier. A walk that fails yields an empty header, which the
 * classifier turns into no group. The two fingerprint functions stand apart from this path and
 * only mix bytes they are given. Nothing is kept between calls.
 */
#include "game/environment/rooms/NativeSunHeader.h"

#include <array>
#include <unordered_set>

#include "game/environment/probe/NativeLightGuestReads.h"
#include "game/environment/rooms/NativeLoadedRooms.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kMaxSetup = 16;
constexpr std::uint32_t kGuestCeiling = 0xFC000000u;
constexpr std::uint64_t kWindowLimit = 0x3FFFFF8u;  // the last command a room's 64 MiB window can hold
constexpr std::uint64_t kLastCommandAddress = 0xFFFFFFF8u;
// This limit and the next are exclusive, unlike the window limit above. The highest list offset
// accepted is 0x3FFFFC0, and 16 entries of 4 bytes from there end exactly at 0x4000000.
constexpr std::uint64_t kListLimit = 0x3FFFFC1u;  // room for 16 entries inside the window
constexpr std::uint64_t kEntryLimit = 0x3FFFFF9u;
constexpr int kMaxCommands = 256;

constexpr std::uint8_t kMeshHeader = 0x0A;
constexpr std::uint8_t kTime = 0x10;
constexpr std::uint8_t kSky = 0x11;
constexpr std::uint8_t kSun = 0x12;
constexpr std::uint8_t kEnd = 0x14;
constexpr std::uint8_t kAlternateHeaders = 0x18;

constexpr std::uint32_t kSetupAddress = 0x588E40u;
constexpr std::uint64_t kSceneOffset = 0x110;
constexpr std::uint64_t kRoomNumberOffset = 0x4C30;
constexpr std::uint64_t kRoomDataOffset = 0x4FFC;
constexpr std::uint64_t kPlayStateSpan = 0x53DC;  // the last field of the play state read here

constexpr std::uint8_t kNotSet = 255;  // a time field of 255 leaves the time to the game's clock

// Index 0 is the low byte: Byte(0x12345678, 1) is 0x56.
std::uint8_t Byte(std::uint32_t word, int index) {
    return static_cast<std::uint8_t>(word >> (8 * index));
}

}  // namespace

std::optional<NativeSunHeader> ReadNativeSunHeader(std::uint32_t base, std::uint32_t setup,
                                                   wexor::recomp::a32::MemoryBus& bus) {
    if (base == 0 || base >= kGuestCeiling || setup > kMaxSetup) {
        return std::nullopt;
    }
    NativeSunHeader header;
    std::unordered_set<std::uint64_t> visited;
    // Held in 64 bits so that adding an offset to a high base cannot wrap round and pass the
    // window check.
    std::uint64_t address = base;
    for (int count = 0; count < kMaxCommands; ++count) {
        // The visited set ends loops made by alternate headers. The setup stays in force after a
        // jump, so an alternate header whose own list names itself again would otherwise be walked
        // until the command count ran out.
        if (address < base || address - base > kWindowLimit || address > kLastCommandAddress ||
            !visited.insert(address).second) {
            return std::nullopt;
        }
        std::uint32_t command = 0;
        std::uint32_t data = 0;
        if (!probe::ReadU32(bus, address, &command) || !probe::ReadU32(bus, address + 4, &data)) {
            return std::nullopt;
        }
        const std::uint8_t code = Byte(command, 0);
        const std::uint8_t parameter = Byte(command, 1);
        switch (code) {
            case kMeshHeader:
                header.meshHeader = data;
                break;
            case kTime:
                header.hour = Byte(data, 0);
                header.minute = Byte(data, 1);
                header.timeSpeed = Byte(data, 2);
                break;
            case kSky:
                header.skyBox = Byte(data, 0);
                header.lightingMode = Byte(data, 2);
                break;
            case kSun:
                header.sunDisabled = Byte(data, 1);
                break;
            case kEnd:
                return header;
            case kAlternateHeaders:
                // Setup 0 skips this command and goes on in the main header. For the others the
                // parameter must be at least the setup, because entry setup - 1 is read: setup 2
                // with parameter 1 is refused, with parameter 2 it reads the word at list + 4.
                if (setup != 0) {
                    if (parameter < setup || parameter > kMaxSetup || data >= kListLimit) {
                        return std::nullopt;
                    }
                    const std::uint64_t list = std::uint64_t{base} + data;
                    std::uint32_t entry = 0;
                    if (!probe::ReadU32(bus, list + 4ull * (setup - 1), &entry)) {
                        return std::nullopt;
                    }
                    // Setup 3 without a list of its own plays in setup 2's.
                    if (setup == 3 && entry == 0 && !probe::ReadU32(bus, list + 4, &entry)) {
                        return std::nullopt;
                    }
                    // An entry still zero here means no alternate header, so the walk carries on
                    // with the next command of the current one.
                    if (entry != 0) {
                        if (entry >= kEntryLimit || entry % 8 != 0) {
                            return std::nullopt;
                        }
                        header.alternateHeader = entry;
                        // Fields read before the jump are kept unless the alternate header sets
                        // them again. The continue skips the step of 8 below, so with entry 0x40
                        // the next command read is the one at base + 0x40 itself.
                        address = std::uint64_t{base} + entry;
                        continue;
                    }
                }
                break;
            default:
                break;
        }
        address += 8;
    }
    return std::nullopt;
}

// A room without a sun command is never an interior, whatever the scene says. When the sun is not
// disabled, the scene decides, and an empty lighting mode or sky box compares unequal, so a
// missing command counts against an interior.
bool NativeRoomIsInterior(const std::optional<NativeSunHeader>& room, const std::optional<NativeSunHeader>& scene) {
    if (!room || !room->sunDisabled) {
        return false;
    }
    if (*room->sunDisabled != 0) {
        return true;
    }
    return scene && scene->lightingMode == 1 && scene->skyBox == 0;
}

std::optional<SceneEnvironmentGroup> ClassifyNativeEnvironmentGroup(const std::optional<NativeSunHeader>& room,
                                                                    const std::optional<NativeSunHeader>& scene) {
    if (!room || !scene || !room->sunDisabled || !scene->lightingMode || !scene->skyBox || *scene->lightingMode > 1) {
        return std::nullopt;
    }
    // Tested before the time fields, so an indoor room gets its group even when it has no time
    // command.
    if (NativeRoomIsInterior(room, scene)) {
        return SceneEnvironmentGroup::Indoor;
    }
    if (!room->hour || !room->minute || !room->timeSpeed) {
        return std::nullopt;
    }
    const std::uint8_t hour = *room->hour;
    const std::uint8_t minute = *room->minute;
    // 255 is let through here as "not set"; hour 24 or minute 60 gives no group.
    if ((hour >= 24 && hour != kNotSet) || (minute >= 60 && minute != kNotSet)) {
        return std::nullopt;
    }
    // Both fields must be set for a fixed time. Hour 12 with minute 255 falls through to the
    // speed, where 10 means time flows and 0 or 255 means the time at entry.
    if (hour != kNotSet && minute != kNotSet) {
        return SceneEnvironmentGroup::OutdoorFixedTime;
    }
    const std::uint8_t speed = *room->timeSpeed;
    return speed != 0 && speed != kNotSet ? SceneEnvironmentGroup::OutdoorTimeFlows
                                          : SceneEnvironmentGroup::OutdoorTimeAtEntry;
}

std::optional<SceneEnvironmentGroup> CaptureNativeEnvironmentGroup(std::uint32_t play,
                                                                   wexor::recomp::a32::MemoryBus& bus,
                                                                   std::uint64_t* key) {
    // Cleared first so that each early return below leaves 0 rather than the caller's old value.
    if (key != nullptr) {
        *key = 0;
    }
    if (play == 0 || std::uint64_t{play} + kPlayStateSpan > probe::kGuestLimit) {
        return std::nullopt;
    }
    std::uint32_t setup = 0;
    std::uint32_t scene = 0;
    if (!probe::ReadU32(bus, kSetupAddress, &setup) || setup > kMaxSetup ||
        !probe::ReadU32(bus, std::uint64_t{play} + kSceneOffset, &scene)) {
        return std::nullopt;
    }
    // Written before the room is read, so a caller can get a key together with an empty result.
    // The setup is at most 16 and fits in the low 8 bits, which keeps it apart from the scene
    // address: setup 2 and scene 0x1000 give 0x100002.
    if (key != nullptr && scene != 0) {
        *key = std::uint64_t{setup} + std::uint64_t{scene} * 256u;
    }
    std::uint8_t roomNumber = 0;
    std::uint32_t roomData = 0;
    // The room number is only tested for its sign: 0x80 to 0xFF are negative as a signed byte and
    // end the capture.
    if (!probe::ReadByte(bus, std::uint64_t{play} + kRoomNumberOffset, &roomNumber) ||
        static_cast<std::int8_t>(roomNumber) < 0 ||
        !probe::ReadU32(bus, std::uint64_t{play} + kRoomDataOffset, &roomData) || roomData == 0) {
        return std::nullopt;
    }
    return ClassifyNativeEnvironmentGroup(ReadNativeSunHeader(roomData, setup, bus),
                                          ReadNativeSunHeader(scene, setup, bus));
}

// Packs the fingerprint (8 bytes, low byte first), the alternate offset (4 bytes) and a fixed last
// byte into 13 bytes and hashes them again. The byte order is spelled out by shifts, so the result
// does not depend on the host.
std::uint64_t NativeRoomSunFingerprint(std::uint64_t fingerprint, std::uint32_t alternate) {
    if (alternate == 0) {
        return fingerprint;
    }
    std::array<std::uint8_t, 13> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(fingerprint >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = Byte(alternate, i);
    }
    bytes[12] = 3;
    return NativeRoomFingerprint(bytes);
}

std::uint64_t NativeRoomSunContentFingerprint(std::uint64_t start, std::span<const std::vector<std::uint8_t>> blobs) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t hash = start;
    // One FNV-1a step: xor first, then multiply, modulo 2^64.
    const auto fold = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * kPrime; };
    for (const std::vector<std::uint8_t>& blob : blobs) {
        // Folding the size first keeps blob boundaries in the input: {1}, {2} and {1, 2} feed
        // different bytes. An empty blob still folds its eight size bytes, while an empty span
        // returns the start value.
        const std::uint64_t size = blob.size();
        for (int i = 0; i < 8; ++i) {
            fold(static_cast<std::uint8_t>(size >> (8 * i)));
        }
        for (const std::uint8_t byte : blob) {
            fold(byte);
        }
    }
    return hash;
}

}  // namespace WexorNativeGame
