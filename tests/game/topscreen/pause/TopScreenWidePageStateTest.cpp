// Which wide pause page is open: each owner word on its own, the map page's mode word read only with the
// map owner set, and a failed read leaving the output zeroed.
#include "game/topscreen/pause/TopScreenWidePageState.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenWidePageState;

// A page counts as open when its owner word is non-zero, whatever the value: 5 and 1 both work.
// The map needs its mode word to be 1 as well.
TEST(TopScreenWidePageStateTest, EachPageFromItsOwnerWord) {
    struct Case {
        std::uint32_t items, map, system, mapMode;
        TopScreenWidePageState expected;
    };
    // The fourth row has the map owner set but mode 2, so the map stays closed. The fifth opens
    // the system page with mode 0, and the last has all three open, so the flags do not exclude
    // one another.
    const Case cases[] = {
        {0, 0, 0, 1, {false, false, false}}, {5, 0, 0, 1, {true, false, false}}, {0, 5, 0, 1, {false, true, false}},
        {0, 5, 0, 2, {false, false, false}}, {0, 0, 5, 0, {false, false, true}}, {1, 1, 1, 1, {true, true, true}},
    };
    for (const Case& c : cases) {
        NativeA32Memory memory;
        ASSERT_TRUE(memory.MapRegion({"mode", 0x004FD000, 0x1000, true, false, {}}));
        ASSERT_TRUE(memory.MapRegion({"owners", 0x00506000, 0x5000, true, false, {}}));
        ASSERT_TRUE(memory.Write32(0x0050672C, c.items));
        ASSERT_TRUE(memory.Write32(0x00506CE8, c.map));
        ASSERT_TRUE(memory.Write32(0x0050A530, c.system));
        ASSERT_TRUE(memory.Write32(0x004FDABC, c.mapMode));
        // Every flag starts true, so a false in the result must have been written by the reader.
        TopScreenWidePageState state{true, true, true};
        ASSERT_TRUE(WexorNativeGame::ReadTopScreenWidePageState(memory, &state));
        EXPECT_EQ(state, c.expected) << c.items << " " << c.map << " " << c.system << " " << c.mapMode;
    }
}

TEST(TopScreenWidePageStateTest, TheModeWordIsReadOnlyForAnOpenMapAndFailuresLeaveZeroes) {
    NativeA32Memory memory;
    // The page holding the mode word at 0x004FDABC is left unmapped, so reading it would fail.
    ASSERT_TRUE(memory.MapRegion({"owners", 0x00506000, 0x5000, true, false, {}}));
    ASSERT_TRUE(memory.Write32(0x0050672C, 3));
    TopScreenWidePageState state{true, true, true};
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenWidePageState(memory, &state)) << "no mode word needed";
    EXPECT_EQ(state, (TopScreenWidePageState{true, false, false}));

    // The map owner now forces the mode read, which fails. The items word still holds 3, yet its
    // flag must come back false too, with no partial result.
    ASSERT_TRUE(memory.Write32(0x00506CE8, 3));
    state = {true, true, true};
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenWidePageState(memory, &state));
    EXPECT_EQ(state, TopScreenWidePageState{});
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenWidePageState(memory, nullptr));
}

}  // namespace
