/*
 * Backs a test with a real NativeA32Memory in which three regions are mapped on construction: the
 * literal window, the data window and one page marked not writable. Tests plant words and bytes by
 * guest address, run the code under test on the same memory object, then read words or the entire
 * data window back. A mapping, or a word or byte access, that the memory refuses becomes an
 * exception, so a bad address stops the test where it occurs.
 */
#pragma once

// A guest memory for the hand-written functions and the tiers: a writable window over the functions'
// literal addresses (0x2F9000..0x30D000) and a writable data area, with word helpers.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace tier_test {

inline constexpr std::uint32_t kLiteralBase = 0x002F9000;
inline constexpr std::uint32_t kLiteralSize = 0x14000;
inline constexpr std::uint32_t kDataBase = 0x00800000;
// The window ends at 0x820000, so its last whole word is at 0x81FFFC.
inline constexpr std::uint32_t kDataSize = 0x20000;
inline constexpr std::uint32_t kReadOnlyBase = 0x00A00000;  // a read-only page
inline constexpr std::uint32_t kReturnAddress = 0x00123450;

struct TestMemory {
    std::unique_ptr<WexorNativeGame::NativeA32Memory> memory = std::make_unique<WexorNativeGame::NativeA32Memory>();

    TestMemory() {
        Map("literals", kLiteralBase, kLiteralSize, true);
        Map("data", kDataBase, kDataSize, true);
        Map("rodata", kReadOnlyBase, 0x1000, false);
    }

    // Also usable by a test that needs a region beyond the three built-in ones; a refusal is
    // thrown with the region's name and the memory's own error text.
    void Map(const char* name, std::uint32_t base, std::uint64_t size, bool writable) {
        WexorNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base_address = base;
        config.size = size;
        config.writable = writable;
        std::string error;
        if (!memory->MapRegion(config, &error)) {
            throw std::runtime_error("cannot map " + std::string(name) + ": " + error);
        }
    }

    // The word is stored in the host's byte order, and Get copies it back the same way, so the two
    // agree with each other.
    void Put(std::uint32_t address, std::uint32_t value) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        if (!memory->WriteHostBytes(address, bytes)) {
            throw std::runtime_error("cannot write test word");
        }
    }
    void PutByte(std::uint32_t address, std::uint8_t value) {
        if (!memory->WriteHostBytes(address, std::span<const std::uint8_t>(&value, 1))) {
            throw std::runtime_error("cannot write test byte");
        }
    }
    std::uint32_t Get(std::uint32_t address) const {
        std::uint8_t bytes[4] = {};
        if (!memory->ReadBytes(address, bytes)) {
            throw std::runtime_error("cannot read test word");
        }
        std::uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    // Words(0x800000, 3) reads 0x800000, 0x800004 and 0x800008; a count of 0 gives an empty
    // vector.
    std::vector<std::uint32_t> Words(std::uint32_t address, std::size_t count) const {
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < count; ++i) {
            words.push_back(Get(address + 4 * static_cast<std::uint32_t>(i)));
        }
        return words;
    }
    // A copy of all 0x20000 bytes of the data window, so later writes do not change it; the
    // literal window and the read-only page are not part of it.
    std::vector<std::uint8_t> Data() const {
        std::vector<std::uint8_t> bytes(kDataSize);
        memory->ReadBytes(kDataBase, bytes);
        return bytes;
    }
};

}  // namespace tier_test
