#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

// Generates the fragment shader of one fuzz input in both modes and both purposes and checks the
// generator's promises: every refusal is one of its messages, and every accepted record is whole (a text
// of `text_size` bytes whose identity is its own, offsets in order inside the text at the lines they
// name, texture inputs only for sampled units). Returns an empty text when they hold, else what broke.
// Accepted texts are appended to `accepted` when it is given, for the caller to compile.
//
// Input layout: a flag byte (bit 0: texture 0 decoded as a shadow texture), then records of a 16-bit
// register offset (taken modulo 0x180, from register 0x080) and a 32-bit value, little-endian, written
// over a draw with a valid colour and depth target. Inputs the draw-state decoder refuses are skipped.
std::string RunFragmentShaderFuzzInput(const std::uint8_t* data, std::size_t size,
                                       std::vector<std::string>* accepted = nullptr);

// Deterministic inputs for a short run: the empty draw, a lit and fogged draw, a procedural draw, a
// shadow-map draw, one refusal of each kind and mutations of them.
std::vector<std::vector<std::uint8_t>> BuildFragmentShaderFuzzCorpus(std::size_t mutations);

}  // namespace wexor::test
