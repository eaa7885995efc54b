/*
 * Reads the play state's two room slots from guest memory and turns each usable one into a room
 * number, a data address and a hash of its first 128 bytes.
 */
#include "game/environment/rooms/NativeLoadedRooms.h"

#include <algorithm>
#include <array>

#include "game/environment/probe/NativeLightGuestReads.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint64_t kFingerprintBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFingerprintPrime = 0x100000001b3ull;
constexpr std::size_t kFingerprintBytes = 128;

struct RoomSlot {
    std::uint32_t roomOffset;  // signed byte
    std::uint32_t dataOffset;  // u32 pointer
};
// Both offsets move by 0x3DC from the first slot to the second: 0x4C30 to 0x500C, and 0x4FFC to
// 0x53D8.
constexpr std::array<RoomSlot, 2> kRoomSlots{{{0x4C30, 0x4FFC}, {0x500C, 0x53D8}}};

}  // namespace

std::uint64_t NativeRoomFingerprint(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFingerprintBasis;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kFingerprintPrime;
    }
    return hash;
}

std::vector<NativeLoadedRoom> NativeLoadedRooms(std::uint32_t play, wexor::recomp::a32::MemoryBus& bus) {
    std::vector<NativeLoadedRoom> rooms;
    if (play == 0) {
        return rooms;
    }
    for (const RoomSlot& slot : kRoomSlots) {
        std::uint8_t number = 0;
        std::uint32_t data = 0;
        // The sum is made in 64 bits, so a high `play` gives an address past 4 GiB instead of
        // wrapping into low memory.
        if (!probe::ReadByte(bus, std::uint64_t{play} + slot.roomOffset, &number) ||
            !probe::ReadU32(bus, std::uint64_t{play} + slot.dataOffset, &data)) {
            continue;
        }
        // Sign extension makes 0xFF room -1, which counts as an empty slot, while 0x05 stays room
        // 5.
        const std::int32_t room = static_cast<std::int8_t>(number);
        if (room < 0 || data == 0 ||
            std::any_of(rooms.begin(), rooms.end(), [room](const NativeLoadedRoom& r) { return r.room == room; })) {
            continue;
        }
        std::array<std::uint8_t, kFingerprintBytes> header{};
        bool read = true;
        for (std::size_t i = 0; read && i < header.size(); ++i) {
            read = probe::ReadByte(bus, std::uint64_t{data} + i, &header[i]);
        }
        // A partly readable header is dropped, since the hash must cover all 128 bytes to match a
        // later check.
        if (read) {
            rooms.push_back({room, NativeRoomFingerprint(header), data});
        }
    }
    return rooms;
}

}  // namespace WexorNativeGame
