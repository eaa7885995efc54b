#pragma once
// The name a damaged file is moved aside under: "<file>.corrupt-<YYYYMMDD>T<HHMMSS>Z", and, where a second
// file of that name was moved aside within the same second, "-<n>" after it. Read by hand: the tests that
// check it would otherwise pull <regex> into their unity batches, which made each batch a dozen CPU-seconds
// slower to compile.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vuri_test {

inline bool IsCorruptAsideName(std::string_view name, std::string_view file, bool numbered = false) {
    const auto digits = [](std::string_view run, std::size_t count) {
        return run.size() == count && std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view mark = ".corrupt-";
    if (!name.starts_with(file) || !name.substr(file.size()).starts_with(mark)) {
        return false;
    }
    const std::string_view stamp = name.substr(file.size() + mark.size());
    if (stamp.size() < 16 || !digits(stamp.substr(0, 8), 8) || stamp[8] != 'T' || !digits(stamp.substr(9, 6), 6) ||
        stamp[15] != 'Z') {
        return false;
    }
    const std::string_view rest = stamp.substr(16);
    if (rest.empty()) {
        return true;
    }
    return numbered && rest.size() > 1 && rest.front() == '-' && digits(rest.substr(1), rest.size() - 1);
}

}  // namespace vuri_test
