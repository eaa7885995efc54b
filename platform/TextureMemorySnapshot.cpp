/*
 * Collects memory figures from sysconf and two kernel text files into one snapshot. Each file is
 * read whole, searched for one key and converted to bytes; failure at any of these steps becomes
 * an empty optional, which the snapshot reader replaces with that figure's fallback. The sources
 * can be replaced by the caller, so the same path runs on other files or a fixed physical size.
 */
#include "platform/TextureMemorySnapshot.h"

#include <unistd.h>

#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace SolvaneFrontend {
namespace {

std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    // A read error (a directory, a vanished file) surfaces as an exception from the stream buffer.
    try {
        // Reads to the end of the stream rather than asking for a size first, since files under
        // /proc report a size of 0.
        std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        return stream.bad() ? std::nullopt : std::optional<std::string>(std::move(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> KilobytesIn(const std::filesystem::path& path, std::string_view key) {
    const std::optional<std::string> text = ReadText(path);
    return text ? ParseKernelKilobytes(*text, key) : std::nullopt;
}

std::uint64_t SystemPhysicalBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(pageSize);
    // The division tests for overflow before multiplying; a product that would not fit counts as
    // unknown, 0.
    return count > std::numeric_limits<std::uint64_t>::max() / size ? 0 : count * size;
}

// Compares against the room left above b, as the sum itself could wrap: 5 plus the all-ones value
// would give 4, but here gives the maximum.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// The first line with the key decides: if its value is malformed the result is nullopt, and later
// lines are not tried. "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616.
std::optional<std::uint64_t> ParseKernelKilobytes(std::string_view text, std::string_view key) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // Set before the checks below so that continue moves on; after a last line without a
        // newline it passes the text's size and ends the loop.
        lineStart = lineEnd + 1;
        // The colon must follow the key directly, so "Mem" does not match "MemAvailable:". The
        // length test comes first and keeps line[key.size()] in range.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') {
            continue;
        }
        line.remove_prefix(key.size() + 1);
        const std::size_t digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(digits);
        std::uint64_t kilobytes = 0;
        // from_chars takes an explicit end, as the view is not null-terminated, and rejects a
        // minus sign or a number beyond 64 bits.
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
        if (error != std::errc() || end == line.data()) {
            return std::nullopt;
        }
        std::string_view unit(end, static_cast<std::size_t>(line.data() + line.size() - end));
        const std::size_t unitStart = unit.find_first_not_of(" \t");
        unit = unitStart == std::string_view::npos ? std::string_view() : unit.substr(unitStart);
        // Trailing blanks and a carriage return are dropped, so the unit can be compared exactly.
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t' || unit.back() == '\r')) {
            unit.remove_suffix(1);
        }
        if (unit != "kB" || kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) {
            return std::nullopt;
        }
        return kilobytes * 1024;
    }
    return std::nullopt;
}

TextureMemorySnapshot ReadTextureMemorySnapshot(const TextureMemorySources& sources) {
    TextureMemorySnapshot snapshot;
    // value_or evaluates its argument first, so sysconf is queried even when the sources supply a
    // size.
    snapshot.physicalBytes = sources.physicalBytes.value_or(SystemPhysicalBytes());
    snapshot.availableBytes =
        KilobytesIn(sources.meminfo, "MemAvailable").value_or(TextureMemorySnapshot::kUnknownAvailable);
    snapshot.footprintBytes = KilobytesIn(sources.status, "VmRSS").value_or(0);
    // Must follow both reads, since it adds their results or fallbacks.
    snapshot.budgetableBytes = SaturatingAdd(snapshot.footprintBytes, snapshot.availableBytes);
    return snapshot;
}

TextureMemorySnapshot ReadTextureMemorySnapshot() {
    return ReadTextureMemorySnapshot(TextureMemorySources{});
}

}  // namespace SolvaneFrontend
