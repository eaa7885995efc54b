// The descriptor checks and the end of an observable exit, as pure functions.

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "runtime/guest/module/TitleModuleLoader.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;

// Stands in for the execute pointer. It returns false without touching the result, stats or state
// it is given, so the descriptor cases get a non-null address and nothing more.
bool NoCode(std::uint32_t, GuestState&, NativeA32Memory&, wexor::recomp::a32::ExecutionResult*, WexorWholeAotStats*,
            WexorWholeAotExternalCall, std::uint32_t, std::uint32_t*, wexor::recomp::a32::BlockEntryCallback, void*,
            const std::uint32_t*, std::size_t, const WexorAotBlockEntryFilter*, bool, std::uint32_t) {
    return false;
}
bool NeverActive() {
    return false;
}
// Leaves by throwing rather than returning. The thrown type is the one
// FinishWholeAotObservableExit takes as its first argument, with the pc as its only content.
void Exit(std::uint32_t pc, const GuestState&) {
    throw WexorWholeAotObservableExit{pc};
}
void Block(WexorWholeAotFlow*, WexorWholeAotFrame*, WexorWholeAotContext*, std::uint32_t, DirectAotInterpreterEntry) {}

constexpr std::uint32_t kIncreasing[] = {0x100000, 0x100004, 0x100010};
// The fault in this table and the next lies in the last pair, so a check that compares only the
// first two entries would accept both.
constexpr std::uint32_t kRepeated[] = {0x100000, 0x100004, 0x100004};
// The last entry is below its neighbour but still above the first one, so each pc has to be
// compared with the one just before it.
constexpr std::uint32_t kDecreasing[] = {0x100000, 0x100010, 0x100004};

// Builds the baseline that each case changes. The values are positional, so they depend on the
// field order of WholeAotProgram. The entry count of 3 must match the length of kIncreasing, and
// of the other pc tables that cases swap in without changing the count.
WholeAotProgram ValidWholeProgram() {
    return {2, 56, kIncreasing, 3, &NoCode, &NeverActive, &Exit, 3, 0};
}

struct WholeCase {
    const char* name;
    // Edits a fresh baseline in place. A case changes one field at most, so an unexpected verdict
    // points to that field.
    std::function<void(WholeAotProgram&)> change;
    bool valid;
};

TEST(TitleModuleDescriptor, WholeProgramChecks) {
    // The limits are tested from both sides. Size 55 fails while 56 and 64 pass, so size is a
    // minimum and not an exact match. The ABI version has to be exactly 2, and a write_observation
    // of 2 or 4, either side of the baseline's 3, is refused.
    const WholeCase cases[] = {
        {"valid at the minimum size", [](WholeAotProgram&) {}, true},
        {"larger size", [](WholeAotProgram& p) { p.size = 64; }, true},
        {"single entry", [](WholeAotProgram& p) { p.entry_count = 1; }, true},
        {"abi version 1", [](WholeAotProgram& p) { p.abi_version = 1; }, false},
        {"abi version 3", [](WholeAotProgram& p) { p.abi_version = 3; }, false},
        {"size 55", [](WholeAotProgram& p) { p.size = 55; }, false},
        {"null entry pcs", [](WholeAotProgram& p) { p.entry_pcs = nullptr; }, false},
        {"zero entries", [](WholeAotProgram& p) { p.entry_count = 0; }, false},
        {"two equal entry pcs", [](WholeAotProgram& p) { p.entry_pcs = kRepeated; }, false},
        {"decreasing entry pcs", [](WholeAotProgram& p) { p.entry_pcs = kDecreasing; }, false},
        {"null execute", [](WholeAotProgram& p) { p.execute = nullptr; }, false},
        {"null execution_active", [](WholeAotProgram& p) { p.execution_active = nullptr; }, false},
        {"null observable_exit", [](WholeAotProgram& p) { p.observable_exit = nullptr; }, false},
        {"write_observation 2", [](WholeAotProgram& p) { p.write_observation = 2; }, false},
        {"write_observation 4", [](WholeAotProgram& p) { p.write_observation = 4; }, false},
        {"reserved word is not read", [](WholeAotProgram& p) { p.reserved = 0xFFFFFFFF; }, true},
    };
    for (const WholeCase& test : cases) {
        WholeAotProgram program = ValidWholeProgram();
        test.change(program);
        EXPECT_EQ(IsValidWholeAotProgram(&program), test.valid) << test.name;
    }
    // Null needs its own check because the loop passes the address of a local object.
    EXPECT_FALSE(IsValidWholeAotProgram(nullptr));
}

// A null function in the table is legal for the descriptor check. Through kIndices, the third
// entry pc, 0x100010, maps to index 1 and so to this null slot, which means code that looks up a
// block must be ready for null.
constexpr DirectAotBlockFunction kBlocks[] = {&Block, nullptr, &Block};
constexpr std::uint32_t kIndices[] = {0, 2, 1};
// Index 3 is one past the end of a three-block table. It stands last, so the check has to reach
// the final entry to find it.
constexpr std::uint32_t kIndexAtCount[] = {0, 1, 3};
// The bad index comes first and is followed by valid ones, so looking only at the last entry would
// miss it.
constexpr std::uint32_t kIndexAboveCount[] = {7, 1, 0};

// The first count covers entry_pcs and block_indices, which run in parallel; the second covers
// kBlocks. Both are 3 here, yet they limit different things: the first how many entries are read,
// the second how large a block index may be.
DirectAotProgram ValidDirectProgram() {
    return {1, 48, kIncreasing, kIndices, 3, kBlocks, 3};
}

struct DirectCase {
    const char* name;
    std::function<void(DirectAotProgram&)> change;
    bool valid;
};

TEST(TitleModuleDescriptor, DirectProgramChecks) {
    const DirectCase cases[] = {
        {"valid, with a null block function", [](DirectAotProgram&) {}, true},
        {"larger size", [](DirectAotProgram& p) { p.size = 4096; }, true},
        {"abi version 2", [](DirectAotProgram& p) { p.abi_version = 2; }, false},
        {"size 47", [](DirectAotProgram& p) { p.size = 47; }, false},
        {"null entry pcs", [](DirectAotProgram& p) { p.entry_pcs = nullptr; }, false},
        {"null block indices", [](DirectAotProgram& p) { p.block_indices = nullptr; }, false},
        {"zero entries", [](DirectAotProgram& p) { p.entry_count = 0; }, false},
        {"null blocks", [](DirectAotProgram& p) { p.blocks = nullptr; }, false},
        {"zero blocks", [](DirectAotProgram& p) { p.block_count = 0; }, false},
        {"last block index equals the count", [](DirectAotProgram& p) { p.block_indices = kIndexAtCount; }, false},
        {"first block index above the count", [](DirectAotProgram& p) { p.block_indices = kIndexAboveCount; }, false},
        {"two equal entry pcs", [](DirectAotProgram& p) { p.entry_pcs = kRepeated; }, false},
        {"decreasing entry pcs", [](DirectAotProgram& p) { p.entry_pcs = kDecreasing; }, false},
    };
    for (const DirectCase& test : cases) {
        DirectAotProgram program = ValidDirectProgram();
        test.change(program);
        EXPECT_EQ(IsValidDirectAotProgram(&program), test.valid) << test.name;
    }
    EXPECT_FALSE(IsValidDirectAotProgram(nullptr));
}

// The exit is at 0x100084 in each case. The snapshot replaces the running state only if its pc is
// that same address and its valid byte is exactly 1; otherwise the running state must come through
// unchanged.
TEST(TitleModuleDescriptor, ObservableExitTakesTheSnapshotOnlyWhenItBelongsToTheExit) {
    struct Case {
        const char* name;
        std::uint32_t snapshot_pc;
        // A byte compared with 1, not a truth value: 2 is non-zero and still does not count as
        // valid.
        std::uint8_t valid;
        bool replaces;
    };
    const Case cases[] = {
        {"matching and valid", 0x100084, 1, true},
        {"other pc", 0x100088, 1, false},
        {"not valid", 0x100084, 0, false},
        {"valid byte other than 1", 0x100084, 2, false},
    };
    for (const Case& test : cases) {
        GuestState running{};
        running.r[0] = 0x1111;
        running.r[15] = 0x100090;
        // Kept because the call may overwrite the running state, and the refused cases need the
        // old contents to compare with.
        const GuestState before = running;
        // Differs from the running state in a core register, the last VFP word and the exclusive
        // flag, so a replacement that copies only some of the fields fails the comparison.
        GuestState snapshot_state{};
        snapshot_state.r[0] = 0x2222;
        snapshot_state.vfp[31] = 0x3F800000;
        snapshot_state.exclusive_valid = true;
        // The snapshot is a global that the call below invalidates, so it has to be filled again
        // for each case.
        gWexorWholeAotObservableExitSnapshot = {snapshot_state, test.snapshot_pc, test.valid};

        const WexorWholeAotFlow flow = FinishWholeAotObservableExit(WexorWholeAotObservableExit{0x100084}, running);

        EXPECT_EQ(flow.kind, static_cast<std::uint8_t>(WexorWholeAotFlowKind::Continue)) << test.name;
        // The flow resumes at the pc carried by the exit. The running r[15] of 0x100090 and the
        // snapshot's r[15] of 0 are both different, so neither can be mistaken for the source.
        EXPECT_EQ(flow.pc, 0x100084u) << test.name;
        EXPECT_EQ(flow.detail, 0u) << test.name;
        // The snapshot is used up even when it is refused, so a stale one cannot be picked up by a
        // later exit.
        EXPECT_EQ(gWexorWholeAotObservableExitSnapshot.valid, 0) << test.name;
        const GuestState& expected = test.replaces ? snapshot_state : before;
        // Comparing the raw bytes covers the whole state without naming its fields, so a field
        // added later is checked too.
        EXPECT_EQ(std::memcmp(&running, &expected, sizeof(GuestState)), 0) << test.name;
    }
}

TEST(TitleModuleDescriptor, BlockEntryFilterUsesTheMultiplicativeHashOfTheWordAddress) {
    // b = ((pc >> 2) * 0x9E3779B1 mod 2^32) >> 20, in word b >> 6 at bit b & 63.
    struct Case {
        std::uint32_t pc;
        std::uint32_t bit;
    };
    // For pc 4 the word address is 1, so the product is the multiplier itself and its top 12 bits
    // are 0x9E3. That is bit 35 of word 39. The last two cases overflow 32 bits and hold only if
    // the product wraps.
    const Case cases[] = {{0x00000000, 0}, {0x00000004, 0x9E3}, {0x00100000, 0xE6C}, {0xFFFFFFFC, 0xA1C}};
    for (const Case& test : cases) {
        EXPECT_EQ(WexorAotBlockEntryFilterBit(test.pc), test.bit) << std::hex << test.pc;
        // Starts empty for each case, which lets the next check demand that the word holds exactly
        // one bit.
        WexorAotBlockEntryFilter filter{};
        WexorAotBlockEntryFilterAdd(filter, test.pc);
        EXPECT_EQ(filter.words[test.bit >> 6], std::uint64_t{1} << (test.bit & 63)) << std::hex << test.pc;
        // Only presence is checked. Many word addresses share each of the 4096 bits, so a true
        // answer does not prove that this pc was the one added.
        EXPECT_TRUE(WexorAotBlockEntryFilterMayContain(filter, test.pc));
    }
}

}  // namespace
