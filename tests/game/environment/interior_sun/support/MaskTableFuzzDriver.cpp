// The fuzz driver of MaskTableFuzzDriver.h.

#include "tests/game/environment/interior_sun/support/MaskTableFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <stdexcept>
#include <vector>

#include "game/environment/interior_sun/MaskTable.h"

namespace mask_table_fuzz {

// Decodes one input and, if it is accepted, checks the entries, the word total and the bytes of a
// second encoding; the first broken rule ends the check. A std::runtime_error is a refusal and
// passes. Its handler must stay before the wider one, which would otherwise report it as a
// failure.
std::string RunMaskTableFuzzInput(const std::uint8_t* data, std::size_t size) {
    WexorNativeGame::MaskTable table;
    try {
        table = WexorNativeGame::DecodeMaskTable(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return "";  // refused, as a malformed table must be
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
    std::uint64_t running = 0;
    for (const auto& [fingerprint, entry] : table.entries) {
        // Entries must follow each other without gaps or overlap: counts of 3, 0 and 2 need first
        // values of 0, 3 and 3, and 5 mask words in total.
        if (entry.first != running || entry.boundExceeded > 1 || (entry.boundExceeded == 1 && entry.count != 0) ||
            entry.count > WexorNativeGame::kMaskTableMaxWords) {
            return "an accepted entry that breaks a rule";
        }
        running += entry.count;
    }
    if (running != table.masks.size()) {
        return "accepted mask words that the entries do not count";
    }
    const std::vector<std::uint8_t> encoded = WexorNativeGame::EncodeMaskTable(table);
    if (encoded != std::vector<std::uint8_t>(data, data + size)) {
        return "an accepted table that does not encode to its own bytes";
    }
    return "";
}

}  // namespace mask_table_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = mask_table_fuzz::RunMaskTableFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "interior-sun table fuzz: %s\n", broken.c_str());
        // Aborting makes the fuzzer record the input as a crash and keep it.
        std::abort();
    }
    return 0;
}
#endif
