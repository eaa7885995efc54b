#pragma once

// The identity of one generated PICA shader source, by which shader packs and caches find it: the
// canonical hash of its bytes, a second FNV-1a 64 over the same bytes started from (length XOR
// 0x100000001b3), and the length. Neither hash is ever 0 (a result of 0 or 1 becomes 1). Because caches
// are keyed by it, generated text must be byte-identical for equal inputs. The same triple names raw
// program words, taken as their little-endian bytes.

#include <cstdint>
#include <span>
#include <string_view>

#include "frelk/interfaces/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::span<const std::uint8_t> bytes);
PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::string_view text);

}  // namespace Frelk::RendererDuomar
