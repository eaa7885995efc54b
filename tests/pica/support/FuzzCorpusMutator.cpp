// Deterministic corpus mutation for the fuzz smoke tests.

#include "tests/pica/support/FuzzCorpusMutator.h"

namespace wexor::test {

void AppendFuzzMutations(std::vector<std::vector<std::uint8_t>>& corpus, std::size_t mutations) {
    // Fixed before the loop, so variants derive from the seeds alone and not from earlier
    // variants.
    const std::size_t seeds = corpus.size();
    // Without seeds the modulo below would divide by zero.
    if (seeds == 0) {
        return;
    }
    // An xorshift state has to start nonzero, since zero would only ever produce zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t m = 0; m < mutations; ++m) {
        std::vector<std::uint8_t> input = corpus[next() % seeds];
        const int edits = 1 + static_cast<int>(next() % 4);
        // A truncation can empty the input; stopping there keeps the modulo by its size valid.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            switch (next() % 4) {
                case 0:
                    input[next() % input.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
                    break;
                case 1:
                    // The new size lies between 0 and the current one, so inputs never grow.
                    input.resize(next() % (input.size() + 1));
                    break;
                case 2: {
                    const std::size_t at = next() % input.size();
                    const std::uint64_t value = next();
                    // The run is clipped at the end: starting on the last byte, it rewrites one
                    // byte.
                    for (std::size_t k = 0; k < 4 && at + k < input.size(); ++k) {
                        input[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
                    }
                    break;
                }
                default:
                    input[0] = static_cast<std::uint8_t>(next());
                    break;
            }
        }
        corpus.push_back(std::move(input));
    }
}

}  // namespace wexor::test
