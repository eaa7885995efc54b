// The scene frame counts the distinct canonical values of a frame in a table that keeps its slots across
// frames: its count must be the size of a plain set emptied every frame, whatever repeats, grows, shrinks
// again or was seen in an earlier frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "engine/runtime/duomar_recomp/src/frelk/wexor/scene/PicaSceneDistinctValues.h"

namespace {

using Frelk::Wexor::PicaSceneDistinctValues;

// The values whose products with the table's multiplier are 1, 2, 3...: they all start their probes at the
// first slot, so each one found or placed walks past the others.
std::uint64_t SameSlotValue(std::uint64_t i) {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
    std::uint64_t inverse = kMultiplier;  // Newton's steps double the correct low bits from three
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - kMultiplier * inverse;
    }
    return i * inverse;
}

// Frames of values drawn from a few (mostly repeats), from many (the table grows within the frame, and is
// halved in the small frames after), from last frame's values and 0, checked against a set after every
// insertion.
TEST(PicaSceneDistinctValuesTest, CountAgreesWithAPlainSetOverRandomFrames) {
    std::mt19937_64 random(303);
    PicaSceneDistinctValues table;
    std::vector<std::uint64_t> last;
    for (int frame = 0; frame < 80; ++frame) {
        table.BeginFrame();
        std::unordered_set<std::uint64_t> plain;
        std::vector<std::uint64_t> values;
        const std::size_t count = random() % 3 == 0 ? random() % 2000 : random() % 200;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t value = 0;
            switch (random() % 5) {
                case 0:
                    value = 1 + random() % 8;
                    break;
                case 1:
                    value = random();
                    break;
                case 2:
                    value = last.empty() ? 0 : last[random() % last.size()];
                    break;
                case 3:
                    value = SameSlotValue(1 + random() % 40);
                    break;
                default:
                    value = 1 + random() % 1000;
                    break;
            }
            values.push_back(value);
            table.Insert(value);
            if (value != 0) {
                plain.insert(value);
            }
            ASSERT_EQ(table.Count(), plain.size()) << "frame " << frame << " insertion " << i;
        }
        last = values;
    }
}

struct DistinctCase {
    const char* name;
    std::vector<std::vector<std::uint64_t>> frames;
    std::vector<std::size_t> counts;
};

TEST(PicaSceneDistinctValuesTest, CountsEachFrameAlone) {
    std::vector<std::uint64_t> many;
    for (std::uint64_t value = 1; value <= 300; ++value) {
        many.push_back(value);
    }
    std::vector<std::uint64_t> manyTwice = many;
    manyTwice.insert(manyTwice.end(), many.begin(), many.end());
    const DistinctCase cases[] = {
        {"nothing", {{}}, {0}},
        {"zero is never counted", {{0, 0, 0}}, {0}},
        {"repeats once", {{5, 5, 7, 5, 7}}, {2}},
        {"a new frame starts empty", {{1, 2, 3}, {}, {3}}, {3, 0, 1}},
        {"values found again after growth", {manyTwice, many, {301}}, {300, 300, 1}},
        {"values found again after halving", {manyTwice, {}, {}, {}, {}, manyTwice}, {300, 0, 0, 0, 0, 300}},
        {"one slot's probes",
         {{SameSlotValue(1), SameSlotValue(2), SameSlotValue(3), SameSlotValue(2), SameSlotValue(1)},
          {SameSlotValue(3), SameSlotValue(4), SameSlotValue(3)}},
         {3, 2}},
    };
    for (const DistinctCase& test : cases) {
        PicaSceneDistinctValues table;
        for (std::size_t frame = 0; frame < test.frames.size(); ++frame) {
            table.BeginFrame();
            for (const std::uint64_t value : test.frames[frame]) {
                table.Insert(value);
            }
            EXPECT_EQ(table.Count(), test.counts[frame]) << test.name << " frame " << frame;
        }
    }
}

}  // namespace
