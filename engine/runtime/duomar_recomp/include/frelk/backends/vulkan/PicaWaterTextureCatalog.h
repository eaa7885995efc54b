#pragma once
// The water texture catalog: an optional text file naming the textures of the game's water by base-level
// content hash and size, so that draws sampling them count as water where the game reports no water box.
// The file is outside input and the parser strict: the header line "kestrowe-water-textures 1", then one
// line per texture of four fields separated by single spaces (lower-case hex hash of 1 to 16 digits, then
// width, height and flag byte in decimal of 1 to 6 digits each; width and height below 65536, flags at most
// 255), one trailing space tolerated, empty lines skipped, CR LF accepted. Any other form fails the whole
// file. Entries stay sorted by (hash, size key); duplicates are kept.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Frelk::RendererDuomar {

struct PicaWaterTextureCatalog {
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t sizeKey = 0;  // width << 16 | height
        std::uint8_t flags = 0;     // water when any of bits 0 to 2 is set

        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;

    static std::optional<PicaWaterTextureCatalog> Parse(std::string_view text);
    // The flag byte of the texture, or none when it is not listed.
    std::optional<std::uint8_t> Find(std::uint64_t hash, std::uint32_t sizeKey) const;
};

inline constexpr std::uint32_t PicaWaterTextureSizeKey(std::uint32_t width, std::uint32_t height) {
    return width << 16 | height;
}

}  // namespace Frelk::RendererDuomar
