#!/usr/bin/env bash
# Prints the reference rows of VavareCityHashTest.cpp: CityHash64 (version 1.1) of the first N bytes of
# the test's pattern, for N = 0..130, then of the long lengths and of the unaligned starts, as computed by the copy of CityHash 1.1 inside Debian's Abseil
# (package libabsl-dev, absl/hash/internal/city.h), an implementation independent of ours. Run it once
# by hand when the table must be remade; neither the build nor the tests need Abseil.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/table.cpp" <<'CPP'
#include <absl/hash/internal/city.h>
#include <cstdint>
#include <cstdio>
int main() {
    static char bytes[65536 + 8];
    for (int i = 0; i < 65536 + 8; ++i) {
        bytes[i] = static_cast<char>((i * 167 + 13) & 0xFF);  // the test's pattern
    }
    for (int length = 0; length <= 130; ++length) {
        std::printf("        0x%016llxULL,  // %d\n",
                    static_cast<unsigned long long>(absl::hash_internal::CityHash64(bytes, length)), length);
    }
    // {start, length}: the long lengths from the start, then three starts off any 8-byte boundary.
    const int rows[][2] = {{0, 256}, {0, 1000}, {0, 4096}, {0, 65536}, {1, 100}, {3, 33}, {7, 1000}};
    for (const auto& row : rows) {
        std::printf("    {%d, %d, 0x%016llxULL},\n", row[0], row[1],
                    static_cast<unsigned long long>(absl::hash_internal::CityHash64(bytes + row[0], row[1])));
    }
}
CPP
g++ -std=c++17 -O1 "$work/table.cpp" -o "$work/table" -labsl_city
"$work/table"
