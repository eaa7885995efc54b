#pragma once
// The two lookup textures of the morphological anti-aliasing pass, carried in the program as one
// zlib-compressed base64 text that the build generates, and their decoding. Pure CPU; any thread.
#include <cstdint>
#include <string_view>
#include <vector>

namespace Frelk::Wexor {

inline constexpr std::uint32_t kSmaaAreaWidth = 160;
inline constexpr std::uint32_t kSmaaAreaHeight = 560;
inline constexpr std::uint32_t kSmaaSearchWidth = 64;
inline constexpr std::uint32_t kSmaaSearchHeight = 16;
// Four bytes per texel, rows packed.
inline constexpr std::size_t kSmaaAreaBytes = std::size_t{kSmaaAreaWidth} * kSmaaAreaHeight * 4;
inline constexpr std::size_t kSmaaSearchBytes = std::size_t{kSmaaSearchWidth} * kSmaaSearchHeight * 4;
inline constexpr std::size_t kSmaaLookupBytes = kSmaaAreaBytes + kSmaaSearchBytes;

// The area texture followed by the search texture, RGBA8, deflated into a zlib stream, in base64.
extern const std::string_view kSmaaLookupRgbaZlibBase64;

struct SmaaLookupData {
    std::vector<std::uint8_t> area;
    std::vector<std::uint8_t> search;

    bool Valid() const { return area.size() == kSmaaAreaBytes && search.size() == kSmaaSearchBytes; }
};

// Decodes the built-in payload; empty on any failure.
SmaaLookupData DecodeSmaaLookupData();
// Decodes `payload` as the built-in one is decoded: standard base64 alphabet, the first "=" ends the text,
// space, tab, line feed and carriage return are skipped, any other character ends the text, and at most
// the payload's own length is read; the bytes must inflate to exactly both textures. Empty on any failure.
SmaaLookupData DecodeSmaaLookupData(std::string_view payload);

}  // namespace Frelk::Wexor
