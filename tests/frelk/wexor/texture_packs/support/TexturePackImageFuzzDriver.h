#pragma once
// One input of the texture-pack image fuzzer: a first byte that picks the kind, then either image bytes
// (through the header probe, the memory admission with a 256 MiB budget and the decode) or pack.json
// text (through the pack.json parser). Traps on a broken property; a crash or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>

namespace texture_pack_fuzz {

void RunTexturePackImageInput(const std::uint8_t* data, std::size_t size);

}  // namespace texture_pack_fuzz
