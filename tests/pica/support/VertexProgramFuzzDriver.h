#pragma once

// Translates one fuzz input and checks what the translator promises of any program: the same text every
// time, and for a non-empty text an `exec_shader`, a definition for every declared function, balanced
// braces and a return (or a closing brace whose paths all return) as every function's last statement.
// Compiling the text is left to the caller.
//
// Input layout: a flag byte (bit 0 sanitize_mul; bit 1 leave the program memory after the given words zero
// instead of filling it with `end`; bit 2 fold the entry and every flow-control destination into the given words), a
// little-endian 16-bit entry offset, a descriptor count byte, then little-endian words: that many operand descriptors,
// then program words from offset 0 (at most 4096).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

// One input, decoded: the program memory (the given words, then `end` or zeros), the descriptors, the
// entry and the multiplication flag.
struct VertexProgramFuzzInput {
    bool valid = false;  // false for inputs shorter than the header
    std::array<std::uint32_t, 4096> program{};
    std::array<std::uint32_t, 4096> descriptors{};
    std::size_t program_count = 0;  // words the input gave
    std::size_t descriptor_count = 0;
    std::uint32_t entry = 0;
    bool sanitize_mul = false;
};

VertexProgramFuzzInput DecodeVertexProgramFuzzInput(const std::uint8_t* data, std::size_t size);

struct VertexProgramFuzzResult {
    std::string text;       // the translation; empty when the program is refused
    std::string violation;  // empty when the translator's promises hold
};

VertexProgramFuzzResult RunVertexProgramFuzzInput(const std::uint8_t* data, std::size_t size);

// Deterministic inputs for a short run: hand-written programs with every construct, random structured
// programs whose flow stays inside them, and mutations of both.
std::vector<std::vector<std::uint8_t>> BuildVertexProgramFuzzCorpus(std::size_t random_programs, std::size_t mutations);

}  // namespace wexor::test
