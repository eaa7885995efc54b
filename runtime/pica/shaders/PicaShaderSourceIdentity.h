#pragma once

// The identity of one generated PICA shader source, by which shader packs and caches find it: the
// canonical hash of its bytes, a second FNV-1a 64 over the same bytes started from (length XOR
// 0x100000001b3), and the length. Neither hash is ever 0 (a result of 0 or 1 becomes 1). Because caches
// are keyed by it, generated text must be byte-identical for equal inputs. The same triple names raw
// program words, taken as their little-endian bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::span<const std::uint8_t> bytes);
PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::string_view text);

// The place of a vertex and fragment shader pair in a direct-mapped table of 2^bits entries, from a word
// that names each (a key or a source id): the top bits of the two mixed by one multiplication each, since
// the words' low bits can agree between programs.
constexpr std::size_t PicaShaderPairSlot(std::uint64_t vertex, std::uint64_t fragment, unsigned bits) {
    constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(((vertex * kMix) ^ fragment) * kMix >> (64 - bits));
}

}  // namespace Frelk::RendererDuomar
