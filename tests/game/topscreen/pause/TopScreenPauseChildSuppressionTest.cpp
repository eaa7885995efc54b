// Setting the pause child words aside and back: the four sets, the System page's child mode of 1, old
// values that are not 0, preflight failures that leave guest memory untouched, and a write failing after
// the preflight, whose partial writes are undone.
#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/FailingWriteMemory.h"

namespace {

using WexorNativeGame::kTopScreenPauseChildWords;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseChildState;
using WexorNativeGame::TopScreenPauseChildSuppressionSet;
using WexorTestSupport::FailingWriteMemory;

// These pages hold the six child words between them. They are mapped as separate regions, so a
// case can make one page read-only or leave it out while the others keep working.
constexpr std::array<std::uint32_t, 3> kPages = {0x00504000, 0x00506000, 0x0050A000};
// The values differ from one another, so a restore into the wrong word shows up. None is 0 or 1,
// the two values a suppression writes. They must fit in one byte, because MapChildPages stores a
// single byte per word.
constexpr std::array<std::uint32_t, 6> kOld = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Guest memory with the three pages of the child words; `readOnly` maps that page without write access.
void MapChildPages(NativeA32Memory& memory, std::uint32_t readOnly = 0, std::uint32_t missing = 0) {
    for (const std::uint32_t page : kPages) {
        // The default of 0 matches no entry of kPages, so a caller that passes nothing gets the
        // three pages mapped and writable.
        if (page == missing) {
            continue;
        }
        std::vector<std::uint8_t> image(0x1000, 0);
        for (std::size_t index = 0; index < kTopScreenPauseChildWords.size(); ++index) {
            const std::uint32_t address = kTopScreenPauseChildWords[index];
            if (address >= page && address < page + 0x1000) {
                // The low byte comes first in the guest's little-endian words, and the other three
                // bytes are already 0. Word 0x00504484 thus puts 0x11 at image offset 0x484 and
                // reads back as 0x11.
                image[address - page] = static_cast<std::uint8_t>(kOld[index]);
            }
        }
        // A failing ASSERT returns from this helper alone, and the calling test would run on with
        // a partly mapped memory.
        ASSERT_TRUE(memory.MapRegion({"page " + std::to_string(page), page, 0x1000, page != readOnly, false, image}));
    }
}

std::array<std::uint32_t, 6> ReadChildWords(NativeA32Memory& memory) {
    std::array<std::uint32_t, 6> words{};
    for (std::size_t index = 0; index < words.size(); ++index) {
        // The read result is not checked here, so callers map the three pages first.
        memory.Read32(kTopScreenPauseChildWords[index], &words[index]);
    }
    return words;
}

std::vector<std::uint8_t> Snapshot(NativeA32Memory& memory) {
    // The result of ReadBytes is ignored because a case may leave a page out. The fill gives the
    // buffer a known start, so two snapshots of unchanged memory compare equal.
    std::vector<std::uint8_t> bytes(kPages.size() * 0x1000, 0xCD);
    for (std::size_t index = 0; index < kPages.size(); ++index) {
        memory.ReadBytes(kPages[index], std::span(bytes).subspan(index * 0x1000, 0x1000));
    }
    return bytes;
}

TEST(TopScreenPauseChildSuppressionTest, EachSetWritesItsWordsAndEndPutsTheOldValuesBack) {
    constexpr std::uint32_t kKept = 0xFFFFFFFF;  // word not selected: keeps its old value
    struct Case {
        std::uint8_t set;
        std::uint8_t mask;
        std::array<std::uint32_t, 6> during;
    };
    // Bit n of the mask selects word n. Mask 0x2F has bits 0 to 3 and 5, so word 4 keeps its 0x55;
    // 0x30 has bits 4 and 5, where word 4 becomes 1 instead of 0. Set 9 selects nothing and must
    // still succeed.
    const Case cases[] = {
        {0, 0x2F, {0, 0, 0, 0, kKept, 0}},
        {1, 0x3F, {0, 0, 0, 0, 0, 0}},
        {2, 0x20, {kKept, kKept, kKept, kKept, kKept, 0}},
        {3, 0x30, {kKept, kKept, kKept, kKept, 1, 0}},
        {9, 0x00, {kKept, kKept, kKept, kKept, kKept, kKept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        NativeA32Memory memory;
        MapChildPages(memory);
        TopScreenPauseChildState state;
        std::string error;
        ASSERT_TRUE(WexorNativeGame::BeginTopScreenPauseChildSuppression(
            memory, static_cast<TopScreenPauseChildSuppressionSet>(c.set), &state, &error))
            << error;
        EXPECT_EQ(state.mask, c.mask);
        // The six old values are saved whatever the set selects; the mask is what tells the
        // restore which of them to write back.
        EXPECT_EQ(state.saved, kOld);
        const std::array<std::uint32_t, 6> during = ReadChildWords(memory);
        for (std::size_t index = 0; index < during.size(); ++index) {
            EXPECT_EQ(during[index], c.during[index] == kKept ? kOld[index] : c.during[index]) << index;
        }
        ASSERT_TRUE(WexorNativeGame::EndTopScreenPauseChildSuppression(memory, state, &error)) << error;
        EXPECT_EQ(ReadChildWords(memory), kOld);
    }
}

TEST(TopScreenPauseChildSuppressionTest, PreflightFailuresLeaveGuestMemoryUntouched) {
    struct Case {
        const char* name;
        std::uint32_t readOnly;
        std::uint32_t missing;
        TopScreenPauseChildSuppressionSet set;
        bool ok;
    };
    // The saved copy takes in the six words, so an unmapped word fails the call even when the set
    // does not select it. Write access matters just for selected words, which is why System
    // succeeds with page 0x00506000 read-only.
    const Case cases[] = {
        {"selected owner read-only", 0x0050A000, 0, TopScreenPauseChildSuppressionSet::PageDraw, false},
        {"touch-button word read-only", 0x0050A000, 0, TopScreenPauseChildSuppressionSet::PageRedraw, false},
        {"only unselected words read-only", 0x00506000, 0, TopScreenPauseChildSuppressionSet::System, true},
        {"an unselected word unmapped", 0, 0x00506000, TopScreenPauseChildSuppressionSet::System, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory;
        MapChildPages(memory, c.readOnly, c.missing);
        const std::vector<std::uint8_t> before = Snapshot(memory);
        TopScreenPauseChildState state;
        // No set in these tests yields the mask 0xAA, so finding it afterwards shows that a failed
        // call left the caller's state alone.
        state.mask = 0xAA;
        std::string error;
        EXPECT_EQ(WexorNativeGame::BeginTopScreenPauseChildSuppression(memory, c.set, &state, &error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, "cannot preflight pause child state");
            EXPECT_EQ(Snapshot(memory), before);
            EXPECT_EQ(state.mask, 0xAA);
        }
    }

    NativeA32Memory memory;
    MapChildPages(memory);
    std::string error;
    // Memory is fully mapped here, so the null output is the one reason left for the call to fail.
    EXPECT_FALSE(WexorNativeGame::BeginTopScreenPauseChildSuppression(
        memory, TopScreenPauseChildSuppressionSet::GameOver, nullptr, &error));
    EXPECT_EQ(error, "missing pause child-state output");

    NativeA32Memory readOnly;
    MapChildPages(readOnly, 0x00504000);
    const std::vector<std::uint8_t> before = Snapshot(readOnly);
    TopScreenPauseChildState state;
    // Mask 0x21 selects words 0 and 5. Word 5 lies in a writable page, so the check has to cover
    // both words before the first write for the snapshots to match.
    state.mask = 0x21;  // the first owner word lies in the read-only page
    EXPECT_FALSE(WexorNativeGame::EndTopScreenPauseChildSuppression(readOnly, state, &error));
    EXPECT_EQ(error, "cannot preflight pause child restore");
    EXPECT_EQ(Snapshot(readOnly), before);
}

TEST(TopScreenPauseChildSuppressionTest, AWriteFailingAfterThePreflightUndoesTheWordsAlreadyChanged) {
    NativeA32Memory memory;
    MapChildPages(memory);
    // The page beneath is writable, so the preflight passes and the failure comes at the write to
    // this address. The wrapper also records the attempts, including the one that fails.
    FailingWriteMemory failing(memory, 0x0050A530);
    TopScreenPauseChildState state;
    state.mask = 0xAA;
    std::string error;
    EXPECT_FALSE(WexorNativeGame::BeginTopScreenPauseChildSuppression(
        failing, TopScreenPauseChildSuppressionSet::GameOver, &state, &error));
    EXPECT_EQ(error, "cannot suppress pause child state");
    EXPECT_EQ(state.mask, 0xAA);
    // The first three words are cleared, the fourth attempt fails, and the three old values go
    // back in the same order. The failed word is not written again, and words after it are not
    // reached.
    const std::vector<FailingWriteMemory::Write> expected = {
        {0x00504484, 0},    {0x0050672C, 0},    {0x00506CE8, 0},    {0x0050A530, 0},
        {0x00504484, 0x11}, {0x0050672C, 0x22}, {0x00506CE8, 0x33},
    };
    EXPECT_EQ(failing.writes, expected);
    EXPECT_EQ(ReadChildWords(memory), kOld);

    // The restore reports its own failing write.
    TopScreenPauseChildState saved;
    saved.saved = kOld;
    // Mask 0x3F selects the six words, so the restore is sure to reach the failing address.
    saved.mask = 0x3F;
    FailingWriteMemory restoring(memory, 0x005043F4);
    EXPECT_FALSE(WexorNativeGame::EndTopScreenPauseChildSuppression(restoring, saved, &error));
    EXPECT_EQ(error, "cannot restore pause child state");
}

}  // namespace
