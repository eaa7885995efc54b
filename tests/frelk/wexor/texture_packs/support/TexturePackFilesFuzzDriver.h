#pragma once
// One input of the texture-pack file fuzzer: a first byte that picks the kind, then either a file name
// (through the name classification, the hash text reader, the sidecar test and the replacement-name
// scan, compared with the C library's scan where that scan is defined) or a material descriptor (through
// the validation of one material in a small pack made once). Traps on a broken property; a crash or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>

namespace texture_pack_fuzz {

void RunTexturePackFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace texture_pack_fuzz
