/*
 * Parses a text catalog of water textures and looks up their flags. The first line must be the
 * exact header; each later non-empty line holds a hash in hex, then width, height and flags in
 * decimal, separated by single spaces. One malformed line rejects the whole catalog, so a caller
 * never gets part of one. Parse sorts the entries by hash and size key, which the binary search in
 * Find depends on.
 */
#include "frelk/backends/vulkan/PicaWaterTextureCatalog.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace Frelk::RendererDuomar {

namespace {

constexpr std::string_view kHeader = "kestrowe-water-textures 1";
constexpr std::size_t kMaxHashDigits = 16;
constexpr std::size_t kMaxDecimalDigits = 6;

// Accepts lowercase digits only, without a prefix: "1f" gives 1 * 16 + 15 = 31. Sixteen digits
// fill 64 bits exactly, so the shift never loses any.
std::optional<std::uint64_t> ParseHex(std::string_view field) {
    if (field.empty() || field.size() > kMaxHashDigits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : field) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return value;
}

// Six digits reach at most 999999, so the sum cannot overflow; ParseEntry applies the tighter
// limits for each field.
std::optional<std::uint32_t> ParseDecimal(std::string_view field) {
    if (field.empty() || field.size() > kMaxDecimalDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The line must not be empty, since its last character is read at once; Parse skips empty lines
// before calling.
std::optional<PicaWaterTextureCatalog::Entry> ParseEntry(std::string_view line) {
    if (line.back() == ' ') {
        line.remove_suffix(1);  // one space after the last field is tolerated
    }
    std::array<std::string_view, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t space = line.find(' ');
        // The first three fields must be followed by a space and the fourth must not. A doubled
        // space yields an empty field, and the line is then refused.
        if ((space == std::string_view::npos) != (i + 1 == fields.size())) {
            return std::nullopt;  // a field missing, or text after the fourth
        }
        fields[i] = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    }
    const std::optional<std::uint64_t> hash = ParseHex(fields[0]);
    const std::optional<std::uint32_t> width = ParseDecimal(fields[1]);
    const std::optional<std::uint32_t> height = ParseDecimal(fields[2]);
    const std::optional<std::uint32_t> flags = ParseDecimal(fields[3]);
    // Width and height may go up to 65535, and the flags must fit the 8-bit cast below. Zero
    // passes for all three.
    if (!hash || !width || !height || !flags || *width >= 65536 || *height >= 65536 || *flags > 255) {
        return std::nullopt;
    }
    return PicaWaterTextureCatalog::Entry{*hash, PicaWaterTextureSizeKey(*width, *height),
                                          static_cast<std::uint8_t>(*flags)};
}

// Flags are left out of the order, so Find can search with a key whose flags are just a filler.
bool Less(const PicaWaterTextureCatalog::Entry& a, const PicaWaterTextureCatalog::Entry& b) {
    return std::tie(a.hash, a.sizeKey) < std::tie(b.hash, b.sizeKey);
}

}  // namespace

std::optional<PicaWaterTextureCatalog> PicaWaterTextureCatalog::Parse(std::string_view text) {
    PicaWaterTextureCatalog catalog;
    bool header = true;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Accepts files with CRLF line ends, for the header as well.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (header) {
            // Empty text or a blank first line fails here, because blank lines are skipped only
            // after the header.
            if (line != kHeader) {
                return std::nullopt;
            }
            header = false;
        } else if (!line.empty()) {
            const std::optional<Entry> entry = ParseEntry(line);
            if (!entry) {
                return std::nullopt;
            }
            catalog.entries.push_back(*entry);
        }
        // The check comes after the line is handled, so a last line without a newline still
        // counts.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    // Being stable, the sort keeps entries with equal keys in file order, and lower_bound finds
    // the first of them, so the earliest line wins over duplicates.
    std::stable_sort(catalog.entries.begin(), catalog.entries.end(), Less);
    return catalog;
}

std::optional<std::uint8_t> PicaWaterTextureCatalog::Find(std::uint64_t hash, std::uint32_t sizeKey) const {
    const Entry key{hash, sizeKey, 0};
    const auto found = std::lower_bound(entries.begin(), entries.end(), key, Less);
    // lower_bound returns the first entry not below the key, which may be a larger one, so both
    // parts are compared again.
    if (found == entries.end() || found->hash != hash || found->sizeKey != sizeKey) {
        return std::nullopt;
    }
    return found->flags;
}

}  // namespace Frelk::RendererDuomar
