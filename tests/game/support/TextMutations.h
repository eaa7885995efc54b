#pragma once

// The byte damage the text fuzz smoke tests apply to their seed documents: up to three edits, each an
// overwritten byte, a cut of one to eight bytes or an inserted byte, the overwrites and inserts drawn from
// `inserts` (JSON punctuation, digits, a byte that is not UTF-8). A text cut to nothing becomes "{".

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace game_test {

inline void MutateText(std::string& input, std::mt19937& random, std::string_view inserts) {
    for (int edit = 0; edit <= static_cast<int>(random() % 3); ++edit) {
        const std::size_t at = random() % input.size();
        switch (random() % 3) {
            case 0:
                input[at] = inserts[random() % inserts.size()];
                break;
            case 1:
                input.erase(at, 1 + random() % 8);
                break;
            default:
                input.insert(at, 1, inserts[random() % inserts.size()]);
                break;
        }
        if (input.empty()) {
            input = "{";
        }
    }
}

}  // namespace game_test
