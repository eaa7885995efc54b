/*
 * Brings the guest's layout words to their patched values in two passes over one table: the first
 * reads and compares, the second writes. Both passes walk the rows in the same order and share one
 * address helper and one counter record. The second starts only once the first has accepted the
 * whole table, and the counters reach the caller only after both succeed. A failure reports the
 * row's name and the guest address of the word.
 */
#include "game/topscreen/runtimes/TopScreenVerifiedLayout.h"

#include <cstdio>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// Lower case, no leading zeros: the form the layout's messages print words and addresses in.
std::string Hex(std::uint32_t value) {
    // The longest text, 0x and eight digits with the terminator, takes 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

std::uint32_t WordAddress(const TopScreenLayoutPatch& patch, std::uint32_t index) {
    return patch.address + 4 * index;
}

// The first pass: every word must hold its shipped or its patched value before anything is written.
bool CheckLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats& stats, std::string* error) {
    for (const TopScreenLayoutPatch& patch : kTopScreenVerifiedLayoutPatches) {
        for (std::uint32_t i = 0; i < patch.word_count; ++i) {
            const std::uint32_t address = WordAddress(patch, i);
            std::uint32_t value = 0;
            if (!memory.Read32(address, &value)) {
                return Fail(error,
                            "cannot read TopScreen layout contract " + std::string(patch.name) + " at " + Hex(address));
            }
            ++stats.words;
            // The shipped value is tested first, so a word whose two values are equal lands here
            // and adds nothing to the changed count.
            if (value == patch.shipped[i]) {
                stats.changed_words += patch.shipped[i] != patch.patched[i] ? 1 : 0;
            } else if (value != patch.patched[i]) {
                return Fail(error, "TopScreen layout contract mismatch for " + std::string(patch.name) + " at " +
                                       Hex(address) + ": expected " + Hex(patch.shipped[i]) + " but found " +
                                       Hex(value));
            }
        }
    }
    return true;
}

bool WriteLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats& stats, std::string* error) {
    for (const TopScreenLayoutPatch& patch : kTopScreenVerifiedLayoutPatches) {
        for (std::uint32_t i = 0; i < patch.word_count; ++i) {
            const std::uint32_t address = WordAddress(patch, i);
            const std::uint32_t word = patch.patched[i];
            // Little-endian order, lowest byte first: 0x42F60000 goes out as 00 00 F6 42.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                           static_cast<std::uint8_t>(word >> 16),
                                           static_cast<std::uint8_t>(word >> 24)};
            if (!memory.WriteHostBytes(address, bytes)) {
                return Fail(
                    error, "cannot write TopScreen layout contract " + std::string(patch.name) + " at " + Hex(address));
            }
            // Counts words that already held the patched value too, since this pass writes without
            // comparing.
            ++stats.written_words;
        }
    }
    return true;
}

}  // namespace

std::span<const TopScreenLayoutPatch> TopScreenVerifiedLayoutPatches() {
    return kTopScreenVerifiedLayoutPatches;
}

bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error) {
    TopScreenLayoutApplyStats counted;
    counted.contracts = static_cast<std::uint32_t>(kTopScreenVerifiedLayoutPatches.size());
    if (!CheckLayout(memory, counted, error) || !WriteLayout(memory, counted, error)) {
        return false;
    }
    // Reached only on success, so a failed call leaves the caller's counters as they were.
    if (stats != nullptr) {
        *stats = counted;
    }
    return true;
}

}  // namespace WexorNativeGame
