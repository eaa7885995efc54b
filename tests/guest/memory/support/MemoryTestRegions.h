#pragma once

// Region layouts for memory tests, mapped in one call.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame::test {

struct RegionLayout {
    const char* name;
    std::uint32_t base;
    std::uint64_t size;
    bool writable = true;
    bool executable = false;
};

inline NativeA32MemoryRegionConfig MakeRegionConfig(const RegionLayout& layout,
                                                    std::span<const std::uint8_t> image = {}) {
    NativeA32MemoryRegionConfig config;
    config.name = layout.name;
    config.base_address = layout.base;
    config.size = layout.size;
    config.writable = layout.writable;
    config.executable = layout.executable;
    config.initial_image = image;
    return config;
}

inline void MapRegions(NativeA32Memory& memory, std::initializer_list<RegionLayout> layouts) {
    for (const RegionLayout& layout : layouts) {
        std::string error;
        ASSERT_TRUE(memory.MapRegion(MakeRegionConfig(layout), &error)) << layout.name << ": " << error;
    }
}

// Reference FNV-1a 64, checked against the published vectors in the tests that use it.
inline std::uint64_t ReferenceFnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace WexorNativeGame::test
