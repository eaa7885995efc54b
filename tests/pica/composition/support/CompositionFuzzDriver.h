#pragma once

// Plays one fuzz input into a composition tracker over a random guest bus and checks its invariants.
// Returns an empty text when they hold, else what broke. Input layout: 16 little-endian words of guest
// data, a byte placing the command cursor, then 8-byte steps (an action and the bytes that pick r0, r1, r2,
// r4, r8, r14 and an extra value): hooked pcs with chosen registers, cursor moves, bus edits, takes of a
// command list and resets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

std::string RunPicaCompositionFuzzInput(const std::uint8_t* data, std::size_t size);

// Deterministic inputs for a short run: the game's usual sequences (UI scope, atmosphere scope with mesh
// packets, draw passes with mesh and primitive packets) and random step lists.
std::vector<std::vector<std::uint8_t>> BuildPicaCompositionFuzzCorpus(std::size_t random_inputs);

}  // namespace wexor::test
