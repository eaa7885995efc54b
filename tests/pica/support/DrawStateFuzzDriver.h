#pragma once

// Decodes one fuzz input as a draw's register file and checks the decoder's promises: a refusal carries
// one of its eight messages and leaves the output as it was, an accepted state holds only values the
// decoder lets through, and every texture's chain size is empty or the sum of its level sizes. Returns an
// empty text when they hold, else what broke.
//
// Input layout: a flag byte (bit 0: indexed draw), then little-endian words for the registers the decoder
// reads, in a fixed order, then records of a 16-bit register id and a 32-bit value for any register. The
// first eight bytes after the flag byte also describe an extra texture (16-bit width and height, format,
// type, maximum level) for the size functions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

std::string RunPicaDrawStateFuzzInput(const std::uint8_t* data, std::size_t size);

// Deterministic inputs for a short run: an all-zero file, a realistic draw, one refusal of each kind and
// mutations of them.
std::vector<std::vector<std::uint8_t>> BuildPicaDrawStateFuzzCorpus(std::size_t mutations);

}  // namespace wexor::test
