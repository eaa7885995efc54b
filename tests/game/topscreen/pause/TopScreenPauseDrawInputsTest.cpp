// The pause-menu sample read from guest memory: every field from its own address, the scene fields only
// with a scene record, and a failed read that names its group and leaves the output alone.
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseDrawInputs;

// The scene's phase at offset 0x318C falls at 0x0051318C, in another page than the record's first
// bytes. A case can therefore drop page 0x00513000 and still have a readable scene state.
constexpr std::uint32_t kScene = 0x00510000;

// Every 4 KiB page the reader touches, each its own region, so a case can leave one out.
constexpr std::uint32_t kPages[] = {0x00504000, 0x00506000, 0x0050A000, 0x00510000, 0x00513000,
                                    0x00587000, 0x00588000, 0x005C3000, 0x005C4000};

void MapPages(NativeA32Memory& memory, std::uint32_t missing = 0) {
    for (const std::uint32_t page : kPages) {
        // No entry is 0, so the default maps the whole list.
        if (page != missing) {
            ASSERT_TRUE(memory.MapRegion({"page " + std::to_string(page), page, 0x1000, true, false, {}}));
        }
    }
}

void WriteWords(NativeA32Memory& memory, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words) {
    for (const auto& [address, value] : words) {
        ASSERT_TRUE(memory.Write32(address, value)) << std::hex << address;
    }
}

TEST(TopScreenPauseDrawInputsTest, EveryFieldComesFromItsOwnAddress) {
    NativeA32Memory memory;
    MapPages(memory);
    // The six words from 11 to 16 are distinct, so two fields read from each other's address would
    // fail the comparison.
    WriteWords(memory, {{0x005043E0, kScene},
                        {0x00588E3C, 4},
                        {0x00587960, 0xFFF3},
                        {0x005C4344, 0},
                        {0x00504484, 11},
                        {0x0050672C, 12},
                        {0x00506CE8, 13},
                        {0x0050A530, 14},
                        {0x005043F4, 15},
                        {0x0050AF68, 16}});
    // The three bytes come out as flags, and 2 and 3 count as true just as 1 does.
    ASSERT_TRUE(memory.Write8(0x005C3F61, 1));
    ASSERT_TRUE(memory.Write8(0x005C3F62, 2));
    ASSERT_TRUE(memory.Write8(0x005C3F65, 3));
    ASSERT_TRUE(memory.Write8(kScene + 0x100, 5));
    ASSERT_TRUE(memory.Write8(kScene + 0x101, 2));
    // The two bytes differ, so a phase read as one byte, or with its bytes swapped, would not give
    // 0x1234.
    ASSERT_TRUE(memory.Write16(kScene + 0x318C, 0x1234));

    TopScreenPauseDrawInputs inputs;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, &error)) << error;
    // Expected values start from a default object and the whole object is compared, so a field
    // that is filled without being listed here also fails the test.
    TopScreenPauseDrawInputs expected;
    expected.scene_present = true;
    expected.scene_state = 5;
    expected.scene_substate = 2;
    expected.scene_phase = 0x1234;
    expected.pause_state = 4;
    expected.pause_marker = 0xFFF3;
    expected.child_screen_active = true;  // 0 is not negative
    expected.alternate_gate = true;
    expected.alternate_open = true;
    expected.page_redraw_marker = true;
    // This flag has no address of its own; it follows from the page owner words.
    expected.any_page_open = true;
    expected.pause_owner_a = 11;
    expected.pause_owner_b = 12;
    expected.pause_owner_c = 13;
    expected.pause_owner_d = 14;
    expected.pause_child_mode = 15;
    expected.touch_button_state = 16;
    EXPECT_EQ(inputs, expected);
}

TEST(TopScreenPauseDrawInputsTest, WithoutASceneRecordTheSceneFieldsAreZeroAndUnread) {
    NativeA32Memory memory;
    MapPages(memory, 0x00513000);  // the scene's phase would fault if it were read
    // The scene pointer is left at 0. The word 0xFFFFFFFF is -1 when read as signed, which means
    // no child screen, whereas the 0 in the test above means one is active.
    WriteWords(memory, {{0x005C4344, 0xFFFFFFFFu}, {0x0050A530, 1}});
    TopScreenPauseDrawInputs inputs;
    // The error string is optional, so a null pointer must do no harm.
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr));
    EXPECT_FALSE(inputs.scene_present);
    EXPECT_EQ(inputs.scene_state, 0);
    EXPECT_EQ(inputs.scene_phase, 0);
    EXPECT_FALSE(inputs.child_screen_active);
    EXPECT_TRUE(inputs.any_page_open);  // the fourth owner counts too
}

TEST(TopScreenPauseDrawInputsTest, AFailedReadNamesItsGroupAndLeavesTheOutputAlone) {
    struct Case {
        const char* name;
        std::uint32_t missingPage;
        const char* error;
    };
    // The order of the groups matters for the message. Page 0x00504000 also holds the first page
    // owner, yet the routing group is named, because the scene pointer is read before the page
    // gates.
    const Case cases[] = {
        {"pause state word", 0x00588000, "cannot read TopScreen pause routing state"},
        {"scene record pointer", 0x00504000, "cannot read TopScreen pause routing state"},
        {"pause bytes", 0x005C3000, "cannot read TopScreen pause byte state"},
        {"scene phase", 0x00513000, "cannot read TopScreen pause scene state"},
        {"fourth page owner", 0x0050A000, "cannot read TopScreen pause page gates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory;
        MapPages(memory, c.missingPage);
        // The result is not checked because one case has no page at this address. In the others
        // the write makes a scene present, without which the missing phase page would go
        // unnoticed.
        memory.Write32(0x005043E0, kScene);
        TopScreenPauseDrawInputs inputs;
        // The value 77 is not a default, so a reader that cleared the output before failing would
        // be caught by the comparison below.
        inputs.pause_state = 77;
        const TopScreenPauseDrawInputs before = inputs;
        std::string error;
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(inputs, before);
        EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr));
    }
    NativeA32Memory memory;
    MapPages(memory);
    std::string error;
    // Memory is complete here, so the message comes from the null output and not from a read.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen pause input output");
}

}  // namespace
