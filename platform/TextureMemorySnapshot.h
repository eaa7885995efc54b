#pragma once
// The machine's memory as the texture budget sees it: physical memory, the memory the system could
// hand out now and the process's own resident footprint. On this platform they come from sysconf
// (physical pages times the page size), the kernel's "MemAvailable" (its estimate of free plus
// reclaimable pages, the closest figure to free plus inactive pages) and the process's "VmRSS".
// Never fails: a figure that cannot be read stays at its "unknown" value (0 for physical memory and
// footprint, all ones for available memory), and the budgetable sum then saturates instead of wrapping.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace SolvaneFrontend {

struct TextureMemorySnapshot {
    static constexpr std::uint64_t kUnknownAvailable = ~std::uint64_t{0};

    std::uint64_t physicalBytes = 0;
    std::uint64_t budgetableBytes = 0;  // footprint plus available
    std::uint64_t footprintBytes = 0;
    std::uint64_t availableBytes = kUnknownAvailable;
};

// Where the figures are read from; the default is this process on this machine.
struct TextureMemorySources {
    std::optional<std::uint64_t> physicalBytes;  // nullopt: sysconf
    std::filesystem::path meminfo = "/proc/meminfo";
    std::filesystem::path status = "/proc/self/status";
};

TextureMemorySnapshot ReadTextureMemorySnapshot();
TextureMemorySnapshot ReadTextureMemorySnapshot(const TextureMemorySources& sources);

// The value of a "Name:   1234 kB" line of a kernel status text, in bytes; nullopt when the key is
// missing, is not followed by a decimal number with the unit "kB", or the bytes would not fit.
std::optional<std::uint64_t> ParseKernelKilobytes(std::string_view text, std::string_view key);

}  // namespace SolvaneFrontend
