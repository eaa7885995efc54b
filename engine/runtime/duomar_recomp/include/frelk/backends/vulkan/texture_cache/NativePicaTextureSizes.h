#pragma once
// The size, hash and sampler rules of the native PICA texture cache, as pure functions that the cache, the
// savestate restore and the water and grass surface lookups share. Sizes are in bytes; guest extents are
// never trusted: every function answers "no value" (or throws, for the wrap mapping) instead of reading or
// sizing past what the view holds.
//
// The capture side keeps its own level count and byte sizes (runtime/pica/decoding): it caps a maximum
// level of 255 modulo 256 and sizes Shadow2D at 4 bytes per texel, which the recorded captures rely on.
#include <cstdint>
#include <optional>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {

// Renderer wrap codes, the NativeSamplerState's wrap_s and wrap_t.
inline constexpr std::uint8_t kNativeWrapClampToEdge = 0;
inline constexpr std::uint8_t kNativeWrapRepeat = 1;
inline constexpr std::uint8_t kNativeWrapMirroredRepeat = 2;

// The PICA texture type of Shadow2D textures.
inline constexpr std::uint8_t kPicaTextureTypeShadow2d = 2;

// Half bytes per texel of PICA formats 0..13; no value for any other format.
std::optional<std::uint32_t> NativePicaFormatNibbles(std::uint8_t format);

// One encoded level: each side raised to at least 8 and to a multiple of 8 (the PICA stores whole 8 x 8
// tiles). No value for a format above 13 or a zero side.
std::optional<std::uint64_t> NativePicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height);

// Levels down to the smallest with a side of at most 8, capped at maxMipLevel + 1; 0 when a side is 0.
std::uint32_t NativePicaMipLevelCount(std::uint32_t width, std::uint32_t height, std::uint8_t maxMipLevel);
std::uint32_t NativePicaMipLevelCount(const RendererDuomar::PicaTextureView& view);

// Decoded RGBA8 (or 32-bit) bytes of a chain of `levels` levels; no value when a side or the count is 0.
std::optional<std::uint64_t> NativePicaDecodedMipChainSize(std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t levels);

// The record's minFilter code: 0 nearest, 1 linear; with mip levels 2 + minLinear (nearest mip) or
// 4 + minLinear (linear mip).
std::uint8_t NativePicaMinFilter(std::uint8_t minLinear, std::uint8_t mipLinear, std::uint32_t levels);

// PICA wrap code to renderer wrap code. Throws std::invalid_argument for border clamping (1), the
// asymmetric modes (4, 5) and codes above 7.
std::uint8_t DecodeNativePicaWrap(std::uint8_t picaWrap);

// 64-bit FNV-1a with the renderer's offset basis; an empty span hashes to the basis.
std::uint64_t NativePicaContentHash(std::span<const std::uint8_t> bytes);

// The identity of the view's base level: none for GPU-produced bytes (copy references); the view's own
// base-level hash when it carries one; else the content hash of the encoded base level when the format is
// known, both sides are non-zero and the bytes hold it; else none.
std::optional<std::uint64_t> ResolveNativeTextureBaseLevelContentHash(const RendererDuomar::PicaTextureView& view);

}  // namespace Frelk
