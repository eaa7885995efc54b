#pragma once

// Appends `mutations` deterministic variants of the seed inputs already in `corpus`: xorshift-driven bit
// flips, truncations, rewritten 4-byte runs and rewritten first (header) bytes. The same seeds always give
// the same corpus, so a short fuzz run inside the ordinary tests is repeatable.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wexor::test {

void AppendFuzzMutations(std::vector<std::vector<std::uint8_t>>& corpus, std::size_t mutations);

}  // namespace wexor::test
