/*
 * Copies the models of one loaded room out of guest memory. Capture checks the room's address and
 * fingerprint, gets the mesh header's offset from ReadNativeSunHeader, gathers model offsets from
 * the mesh entries and copies each model at its declared size. It refuses a room either by an
 * empty result or by an exception, and CaptureNativeRoomShadowQmds turns both into an empty result
 * with an error text.
 */
#include "game/environment/rooms/NativeRoomShadowCapture.h"

#include <array>
#include <cstring>
#include <set>
#include <span>
#include <stdexcept>

#include "game/environment/probe/NativeLightGuestReads.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kMinBase = 16;
// 0xFC000000 plus the 64 MiB window is exactly 4 GiB, so the window of a base below this ceiling
// stays inside the 32-bit address space.
constexpr std::uint32_t kGuestCeiling = 0xFC000000u;
constexpr std::uint64_t kWindow = 0x4000000;  // a room's data and models lie within 64 MiB of its start
// Leaves room for the 8 header bytes Capture reads: 0x3FFFFF8 + 8 = 0x4000000, the window's end.
constexpr std::uint64_t kMaxMeshHeader = 0x3FFFFF8;
// Leaves room for the 12 bytes read before a model's size is known: 0x3FFFFF4 + 12 = 0x4000000.
constexpr std::uint64_t kMaxModelOffset = 0x3FFFFF4;
constexpr std::uint32_t kMaxEntries = 64;
constexpr std::size_t kMaxModels = 64;
constexpr std::uint64_t kMaxTotalModelBytes = 0x4000000;
constexpr std::uint32_t kMinModelSize = 68;
constexpr std::uint32_t kModelVersion = 6;
constexpr std::size_t kFingerprintWords = 32;

constexpr const char* kMalformed = "unreadable or malformed room data";
constexpr const char* kOutOfRange = "QRM relative pointer out of range";

// Fills `bytes` from guest memory; false on the first failing read.
bool ReadGuest(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::span<std::uint8_t> bytes) {
    std::size_t i = 0;
    // Steps of 4 keep the alignment of the start, so an unaligned address goes wholly through the
    // byte loop. Ten bytes from an aligned address take two word reads and two byte reads.
    for (; i + 4 <= bytes.size() && (address + i) % 4 == 0; i += 4) {
        std::uint32_t word = 0;
        if (!probe::ReadU32(bus, address + i, &word)) {
            return false;
        }
        std::memcpy(bytes.data() + i, &word, 4);  // guest and host are both little-endian
    }
    for (; i < bytes.size(); ++i) {
        if (!probe::ReadByte(bus, address + i, &bytes[i])) {
            return false;
        }
    }
    return true;
}

// base + offset for a range inside the room's window.
std::uint64_t Window(std::uint64_t base, std::uint64_t offset, std::uint64_t size) {
    // The offset is tested first so that the subtraction cannot wrap; a range ending exactly at
    // the window's end is accepted.
    if (offset > kWindow || size > kWindow - offset) {
        throw std::out_of_range(kOutOfRange);
    }
    return base + offset;
}

std::optional<std::vector<std::vector<std::uint8_t>>> Capture(const NativeLoadedRoom& room,
                                                              wexor::recomp::a32::MemoryBus& bus,
                                                              NativeRoomShadowSource source, std::uint32_t setup) {
    const std::uint64_t base = room.address;
    if (base < kMinBase || base >= kGuestCeiling) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kFingerprintWords * 4> head{};
    for (std::size_t i = 0; i < kFingerprintWords; ++i) {
        std::uint32_t word = 0;
        if (!probe::ReadU32(bus, base + 4 * i, &word)) {
            return std::nullopt;
        }
        std::memcpy(head.data() + 4 * i, &word, 4);
    }
    // The memory may hold other data since the room was listed, so the same 128 bytes are hashed
    // again before any offset in them is followed.
    if (NativeRoomFingerprint(head) != room.fingerprint) {
        return std::nullopt;
    }
    const std::optional<NativeSunHeader> header = ReadNativeSunHeader(room.address, setup, bus);
    if (!header || !header->meshHeader) {
        return std::nullopt;
    }
    if (*header->meshHeader > kMaxMeshHeader) {
        throw std::out_of_range(kOutOfRange);
    }
    const std::uint64_t meshHeader = base + *header->meshHeader;
    std::uint8_t type = 0;
    std::uint8_t count = 0;
    std::uint32_t location = 0;
    if (!probe::ReadByte(bus, meshHeader, &type) || !probe::ReadByte(bus, meshHeader + 1, &count) ||
        !probe::ReadU32(bus, meshHeader + 4, &location) || count == 0 || count > kMaxEntries ||
        (type != 0 && type != 2)) {
        return std::nullopt;
    }
    std::uint64_t entriesOffset = location;
    if (source == NativeRoomShadowSource::Guest) {
        if (location < base) {
            throw std::out_of_range("relocated mesh entries precede the room");
        }
        // With base 0x1000000, a location of 0x1000040 becomes offset 0x40, the form a mapped file
        // already holds.
        entriesOffset = location - base;
    }
    const std::uint64_t entrySize = type == 0 ? 8 : 16;
    // Each entry holds two model offsets: at bytes 0 and 4 of an 8-byte type 0 entry, at bytes 8
    // and 12 of a 16-byte type 2 entry.
    const std::uint64_t firstModelWord = type == 0 ? 0 : 8;
    const std::uint64_t entries = Window(base, entriesOffset, count * entrySize);

    // The set sorts the addresses and drops repeats, so a model named by several entries is copied
    // once and the limit of 64 counts distinct models.
    std::set<std::uint64_t> models;
    for (std::uint64_t e = 0; e < count; ++e) {
        for (std::uint64_t w = 0; w < 2; ++w) {
            std::uint32_t offset = 0;
            if (!probe::ReadU32(bus, entries + e * entrySize + firstModelWord + 4 * w, &offset)) {
                return std::nullopt;
            }
            // Zero marks an absent model; one entry may fill only one of its two places.
            if (offset == 0) {
                continue;
            }
            if (offset > kMaxModelOffset) {
                throw std::out_of_range(kOutOfRange);
            }
            models.insert(base + offset);
        }
    }
    if (models.empty() || models.size() > kMaxModels) {
        return std::nullopt;
    }

    std::vector<std::vector<std::uint8_t>> copies;
    std::uint64_t total = 0;
    for (const std::uint64_t address : models) {
        std::array<std::uint8_t, 12> start{};
        if (!ReadGuest(bus, address, start)) {
            return std::nullopt;
        }
        if (std::memcmp(start.data(), "qmd ", 4) != 0) {
            throw std::runtime_error("QMD chunk missing");
        }
        std::uint32_t size = 0;
        std::uint32_t version = 0;
        std::memcpy(&size, start.data() + 4, 4);
        std::memcpy(&version, start.data() + 8, 4);
        // The 64-bit sum cannot wrap over at most 64 sizes, and it is checked before the copy is
        // allocated.
        total += size;
        if (size < kMinModelSize || total > kMaxTotalModelBytes || version != kModelVersion) {
            return std::nullopt;
        }
        // Called only for its exception when the model runs past the window; the returned address
        // is already known.
        Window(base, address - base, size);
        std::vector<std::uint8_t> model(size);
        if (!ReadGuest(bus, address, model)) {
            return std::nullopt;
        }
        copies.push_back(std::move(model));
    }
    return copies;
}

}  // namespace

std::optional<std::vector<std::vector<std::uint8_t>>> CaptureNativeRoomShadowQmds(const NativeLoadedRoom& room,
                                                                                  wexor::recomp::a32::MemoryBus& bus,
                                                                                  NativeRoomShadowSource source,
                                                                                  std::string* error,
                                                                                  std::uint32_t setup) {
    // Capture's empty returns carry no text, so the general one is set in advance; success clears
    // it and an exception replaces it.
    if (error != nullptr) {
        *error = kMalformed;
    }
    try {
        std::optional<std::vector<std::vector<std::uint8_t>>> models = Capture(room, bus, source, setup);
        if (models && error != nullptr) {
            error->clear();
        }
        return models;
    } catch (const std::exception& e) {
        // The allocation of a model's copy can fail as well; every failure leaves the room without models.
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

}  // namespace WexorNativeGame
