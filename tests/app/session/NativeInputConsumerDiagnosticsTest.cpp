// Controller-state reads: counts, changes, unmapped words and the list limit.

#include <cstdint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session/NativeInputConsumerDiagnostics.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorA32Window::NativeInputConsumerDiagnostics;
using WexorNativeGame::NativeA32Memory;

// Maps as much of the block as a test wants, writes the five words and lets the diagnostics read
// them from guest memory, as they would be read in a session.
class InputConsumerDiagnostics : public testing::Test {
protected:
    // The game's controller-state block, the held, pressed and released words and the two raw ones.
    void MapControllerBlock(std::uint32_t size) {
        // The size decides which words can be read: 0x1000 covers all five, while 0x5AC ends the
        // region at 0x5655AC, before the raw words.
        ASSERT_TRUE(memory_.MapRegion({"controller", 0x565000, size, true, false, {}}));
    }
    void WriteWords(std::uint32_t held, std::uint32_t pressed, std::uint32_t released, std::uint32_t raw_current,
                    std::uint32_t raw_previous) {
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kHeldAddress, held));
        ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kPressedAddress, pressed));
        ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kReleasedAddress, released));
        ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kRawCurrentAddress, raw_current));
        ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kRawPreviousAddress, raw_previous));
    }

    NativeA32Memory memory_;
    NativeInputConsumerDiagnostics diagnostics_;
};

// The first observation is listed even though all its words are zero, because there is no earlier
// one to compare it with.
TEST_F(InputConsumerDiagnostics, CountsNonZeroWordsAndListsOnlyChanges) {
    MapControllerBlock(0x1000);
    WriteWords(0, 0, 0, 0, 0);
    diagnostics_.Observe(memory_, 1);
    diagnostics_.Observe(memory_, 2);  // unchanged: counted, not listed
    WriteWords(0x1, 0x1, 0, 0x1, 0);
    diagnostics_.Observe(memory_, 3);
    // Held stays 1 while pressed, released and the raw previous word change; a difference in any
    // one word is enough for a new entry. Held is non-zero in frames 3 and 4, hence 2 held frames.
    WriteWords(0x1, 0, 0x2, 0x1, 0x1);
    diagnostics_.Observe(memory_, 4);

    EXPECT_EQ(diagnostics_.samples, 4u);
    EXPECT_EQ(diagnostics_.read_failures, 0u);
    EXPECT_EQ(diagnostics_.held_frames, 2u);
    EXPECT_EQ(diagnostics_.pressed_frames, 1u);
    EXPECT_EQ(diagnostics_.released_frames, 1u);
    EXPECT_EQ(diagnostics_.transitions, nlohmann::json::parse(R"([
        {"host_frame": 1, "held": 0, "pressed": 0, "released": 0, "raw_current": 0, "raw_previous": 0},
        {"host_frame": 3, "held": 1, "pressed": 1, "released": 0, "raw_current": 1, "raw_previous": 0},
        {"host_frame": 4, "held": 1, "pressed": 0, "released": 2, "raw_current": 1, "raw_previous": 1}
    ])"));
    EXPECT_TRUE(diagnostics_.has_last);
    EXPECT_EQ(diagnostics_.last_released, 2u);
    EXPECT_EQ(diagnostics_.last_raw_previous, 1u);
}

TEST_F(InputConsumerDiagnostics, AnUnmappedWordChangesNothingButTheFailureCount) {
    // The block ends before the raw words.
    MapControllerBlock(0x5AC);
    // The held word is mapped and non-zero, yet held_frames must stay 0: all five words have to be
    // read before any of them is counted.
    ASSERT_TRUE(memory_.Write32(NativeInputConsumerDiagnostics::kHeldAddress, 7));
    diagnostics_.Observe(memory_, 1);
    EXPECT_EQ(diagnostics_.read_failures, 1u);
    EXPECT_EQ(diagnostics_.samples, 0u);
    EXPECT_EQ(diagnostics_.held_frames, 0u);
    EXPECT_FALSE(diagnostics_.has_last);
    EXPECT_TRUE(diagnostics_.transitions.empty());
}

TEST_F(InputConsumerDiagnostics, ListsAtMostSixtyFourChanges) {
    MapControllerBlock(0x1000);
    // The held word differs in every frame, so there are 70 changes for 64 places.
    for (std::uint32_t frame = 0; frame < 70; ++frame) {
        WriteWords(frame, 0, 0, 0, 0);
        diagnostics_.Observe(memory_, frame);
    }
    EXPECT_EQ(diagnostics_.samples, 70u);
    EXPECT_EQ(diagnostics_.transitions.size(), 64u);
    // The last values keep following the input after the list is full. If they stopped at entry
    // 64, later comparisons would use an old state.
    EXPECT_EQ(diagnostics_.last_held, 69u);
}

}  // namespace
