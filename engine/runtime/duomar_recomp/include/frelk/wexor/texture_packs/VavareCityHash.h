#pragma once
// The content hash of texture packs in Vavare's layout: CityHash64 of CityHash version 1.1, unseeded.
// Pack files name their replacements by these values, so the result must stay bit-identical to that
// version for every length; the renderer also hashes uniform blocks and fog tables with it. Pure functions
// without state, safe on any thread; loads are little-endian at any alignment.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Frelk::Renderer::ContentHashDetail {

// The hash of `length` bytes from `bytes` (which may be null when `length` is 0).
std::uint64_t CityHash64(const std::uint8_t* bytes, std::size_t length);

}  // namespace Frelk::Renderer::ContentHashDetail

namespace Wexor::Renderer {

inline std::uint64_t VavareCityHash64(std::span<const std::uint8_t> bytes) {
    return Frelk::Renderer::ContentHashDetail::CityHash64(bytes.data(), bytes.size());
}

}  // namespace Wexor::Renderer
