#pragma once

// What a resource's header says about it: format, type, version and origin, settled by the loader.

#include <cstdint>
#include <memory>
#include <string>

#include "vuri/resource/Endianness.h"

namespace Vuri {

class Archive;

enum class ResourceFormat : std::uint32_t {
    Binary = 0,
    XML = 1,
};

// The header of one resource: where it came from, what type and layout version it has and how its
// payload is read.
struct ResourceInitData {
    std::shared_ptr<Archive> Parent;
    std::string Path;
    Endianness ByteOrder = Endianness::Little;
    std::uint32_t Type = 0;
    std::int32_t ResourceVersion = -1;
    std::uint64_t Id = 0xDEADBEEFDEADBEEF;
    bool IsCustom = false;
    ResourceFormat Format = ResourceFormat::Binary;
};

// Packs four ASCII characters into a type code, the first character in the most significant byte.
constexpr std::uint32_t ResourceTypeCode(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3]));
}

}  // namespace Vuri
