// The end-of-run lines of skipped draws: one per non-zero reason, the queue's before the plan's, nothing
// for a source that is absent or counted nothing.

#include "tools/summary/NativeSkippedDrawLines.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"
#include "runtime/pica/submission/WexorPicaDrawSkipCounts.h"

namespace {

// Writes the skipped-draw report into a temporary stream, reads it back as one string and compares
// the whole text, so line order, line ends and escaping are checked together. The helper reports a
// stream that cannot be opened with EXPECT, because gtest's ASSERT macros need a function
// returning void. The test feeds it null sources, zero counters and then filled counters.
std::string Lines(const WexorNativeGame::WexorPicaDrawSkipCounts* queue,
                  const WexorNativeGame::WexorPicaDrawPlanRefusals* plan) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
    EXPECT_NE(file, nullptr);
    WexorA32Window::WriteNativeSkippedDrawLines(file.get(), queue, plan);
    // Writing leaves the position at the end, so without the rewind the loop would read nothing
    // back.
    std::rewind(file.get());
    std::string text;
    // The character stays an int until after the EOF test; as a char, a 0xFF byte could be
    // mistaken for EOF.
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(SkippedDrawLinesTest, OneLinePerNonZeroReasonQueueFirst) {
    WexorNativeGame::WexorPicaDrawSkipCounts queue;
    WexorNativeGame::WexorPicaDrawPlanRefusals plan;
    EXPECT_EQ(Lines(nullptr, nullptr), "");
    EXPECT_EQ(Lines(&queue, &plan), "") << "nothing skipped";

    queue.unmapped_textures = 3;
    // The largest 64-bit count, which a signed conversion would print as -1. It is assigned second
    // but expected first, so the order of lines does not follow the order of assignment.
    queue.undecodable_states = 18446744073709551615ull;
    // The key holds one raw 0xFF byte; the report must spell it as the four characters \xFF.
    plan.byMessage["geometry stage \xFF"] = 2;
    plan.total = 2;
    EXPECT_EQ(Lines(&queue, &plan),
              "KESTROWE_SKIPPED_DRAWS source=queue count=18446744073709551615 reason=undecodable_states\n"
              "KESTROWE_SKIPPED_DRAWS source=queue count=3 reason=unmapped_textures\n"
              "KESTROWE_SKIPPED_DRAWS source=plan count=2 reason=geometry stage \\xFF\n");
}

}  // namespace
