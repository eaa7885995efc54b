#pragma once

// Guest memory made of byte vectors, one per mapped guest range, for the rows real guest memory cannot
// set up on demand: the same physical bytes at several guest addresses that are not kept in step, write
// generations switched off, and a count of guest reads. Each mapping has its own write generation, from 1,
// raised by every Write to it. Views refer to this object, so it is neither copied nor moved.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace wexor::test {

class ByteMapGuestMemory {
public:
    ByteMapGuestMemory() = default;
    ByteMapGuestMemory(const ByteMapGuestMemory&) = delete;
    ByteMapGuestMemory& operator=(const ByteMapGuestMemory&) = delete;

    // Appends a region of `bytes` at `guest`, standing for `physical`.
    void Map(std::uint32_t physical, std::uint32_t guest, std::vector<std::uint8_t> bytes) {
        mappings_.push_back({physical, guest, std::move(bytes), 1});
    }
    // One guest store into the mapping that holds `guest`; its aliases keep their bytes.
    void Write(std::uint32_t guest, std::uint8_t value) {
        Mapping* mapping = Find(guest, 1);
        mapping->bytes[guest - mapping->guest] = value;
        ++mapping->generation;
    }
    void SetGenerationsEnabled(bool enabled) { generations_enabled_ = enabled; }
    std::uint64_t Reads() const { return reads_; }

    WexorNativeGame::WexorPicaPhysicalMemoryView View() {
        std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion> regions;
        for (const Mapping& mapping : mappings_) {
            regions.push_back({mapping.physical, mapping.guest, mapping.bytes.size()});
        }
        return WexorNativeGame::WexorPicaPhysicalMemoryView(
            std::move(regions),
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                ++reads_;
                const Mapping* mapping = Find(guest, size);
                if (mapping == nullptr) {
                    return {};
                }
                return std::span<const std::uint8_t>(mapping->bytes).subspan(guest - mapping->guest, size);
            },
            [this](std::uint32_t guest, std::uint64_t size) -> std::optional<std::uint64_t> {
                const Mapping* mapping = Find(guest, size);
                if (!generations_enabled_ || mapping == nullptr) {
                    return std::nullopt;
                }
                return mapping->generation;
            },
            [this](std::uint32_t guest, std::uint64_t size) { return Find(guest, size) != nullptr; });
    }

private:
    struct Mapping {
        std::uint32_t physical;
        std::uint32_t guest;
        std::vector<std::uint8_t> bytes;
        std::uint64_t generation;
    };

    Mapping* Find(std::uint32_t guest, std::uint64_t size) {
        for (Mapping& mapping : mappings_) {
            if (guest >= mapping.guest && guest - mapping.guest + size <= mapping.bytes.size()) {
                return &mapping;
            }
        }
        return nullptr;
    }

    std::vector<Mapping> mappings_;
    bool generations_enabled_ = true;
    std::uint64_t reads_ = 0;
};

}  // namespace wexor::test
