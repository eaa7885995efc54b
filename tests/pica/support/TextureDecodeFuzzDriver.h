#pragma once

// Decodes one fuzz input as a texture and checks the decoder's promises: it succeeds with exactly
// width × height × 4 bytes, or fails with one of its five messages and no pixels. Returns an empty text when
// they hold, else what broke.
//
// Input layout: the format byte, then the little-endian 16-bit width and height, each taken modulo 257 so
// the texel data (the rest of the input) covers whole images often enough to matter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

std::string RunPicaTextureDecodeFuzzInput(const std::uint8_t* data, std::size_t size);

// Deterministic inputs for a short run: a texture of each format that decodes, and mutations of them.
std::vector<std::vector<std::uint8_t>> BuildPicaTextureDecodeFuzzCorpus(std::size_t mutations);

}  // namespace wexor::test
