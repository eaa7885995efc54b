#pragma once
// Texture dumps: the job a lookup queues while dumping is on, the worker's step that writes it, and the
// PNG encoder with its publication on disk. The encoder writes the smallest standard PNG (IHDR, one IDAT
// holding the whole zlib stream at level 1 of filter-None scanlines, IEND) and publishes it by renaming a
// completely written "<destination>.tmp", so a reader of the dump folder never sees a partial file.
// Failures throw std::runtime_error with the message the runtime keeps as its last error.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace Wexor::Renderer {

// One queued dump: the texture's pixels copied on the render thread, encoded on the worker.
struct VavareDumpJob {
    std::uint64_t hash = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path path;  // the dump folder joined with the texture's dump name
    std::vector<std::uint8_t> rgba8;
};

inline constexpr std::string_view kVavareDumpNeedsRgba8 = "Vavare texture dump requires decoded RGBA8 bytes";

// Whether a texture of this size is dumped at all: both sides are non-zero powers of two.
bool VavareDumpableSize(std::uint32_t width, std::uint32_t height);

// The worker's step: writes the job's PNG only when nothing exists at its path, and answers whether it
// wrote one. An existing file is never overwritten, whatever it holds. Throws on a failed status query or
// write.
bool RunVavareDumpJob(const VavareDumpJob& job);

// Encodes width x height RGBA8 pixels (row 0 first) and publishes them at `path`, creating its folders.
void WritePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
              std::span<const std::uint8_t> rgba8);
// The encoder as the material editor calls it.
void WriteVavareTexturePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba8);

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);
// Appends length, the four-character `type`, `data` and the CRC-32 of type and data.
void AppendPngChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// Removes the dump temporaries ("tex1_*.png.tmp") a crash left directly in the dump folder; nothing else is
// touched and failures are ignored.
void RemoveStaleVavareDumpTemporaries(const std::filesystem::path& dumpDirectory);

}  // namespace Wexor::Renderer
