#pragma once
// How packs in Vavare's layout name a guest texture: the texture request the renderer hands over, the two
// texture-hash variants (the new hash of the native bytes, the legacy hash of a de-tiled, row-reversed
// image), the replacement file names written for dumps and read by the pack scan, and the test that keeps
// PBR material files out of the texture index. Free functions without state, safe on any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "frelk/wexor/texture_packs/VavareCityHash.h"

namespace Wexor::Renderer {

// One texture as the renderer (or the UI) sees it, borrowed for the call.
struct VavareTextureRequest {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;               // PICA texture format 0..13; 14 and above are invalid
    std::uint32_t level = 0;               // mip level; names dump files only
    std::span<const std::uint8_t> native;  // the texture as it lies in guest memory (8x8 tiles); may be longer
    std::span<const std::uint8_t> rgba8;   // width x height x 4 decoded bytes, or empty
};

// The texture's hash, 0 on failure with the reason in `error` (cleared first) when one is given. Callers
// decide success by the error text. Never throws.
std::uint64_t ComputeVavareTextureHash(const VavareTextureRequest& request, bool newHash, std::string* error);

// 16 upper-case hexadecimal digits with leading zeros, as file and folder names write hashes and ids.
std::string Hex16(std::uint64_t value);

// "tex1_<width>x<height>_<16 upper-case hex digits>_<format>_mip<level>.png".
std::string MakeVavareTextureFilename(std::uint16_t width, std::uint16_t height, std::uint64_t hash,
                                      std::uint8_t format, std::uint32_t level);

// The hash of a name whose stem starts "tex1_<decimal>x<decimal>_<hex>_<decimal>", whatever follows;
// nothing for any other name or a number that does not fit its type.
std::optional<std::uint64_t> ParseVavareTextureFilenameHash(const std::filesystem::path& path);

// Whether the name belongs to a PBR material (a map or a descriptor) rather than to a replacement.
bool IsVavarePbrSidecar(const std::filesystem::path& path);

// Reverses the order of the rows of an RGBA8 image in place; throws std::runtime_error unless the span
// holds exactly width x 4 x height bytes.
void FlipRows(std::span<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height);

}  // namespace Wexor::Renderer
