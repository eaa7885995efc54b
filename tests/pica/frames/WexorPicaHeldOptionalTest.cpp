/*
 * Runs one held optional and one std::optional through the same steps, with a lambda that compares
 * the two after each step, then checks copies and moves on the held type alone. The 512-int block
 * gives every step a value large enough to notice if any part of it is lost.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>

#include "runtime/pica/frames/WexorPicaHeldOptional.h"

namespace {

using WexorNativeGame::WexorPicaHeldOptional;
using Block = std::array<int, 512>;

Block Filled(int value) {
    Block block{};
    block.fill(value);
    return block;
}

// The held optional answers as std::optional does through every operation the draw views use; copies
// are deep and own their values, and a reset keeps the storage the next value is written into.
TEST(WexorPicaHeldOptional, BehavesAsAnOptionalWithItsValueOutOfLine) {
    WexorPicaHeldOptional<Block> held;
    std::optional<Block> plain;
    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        // A failed ASSERT leaves just this lambda, so the later steps still run, and the flags
        // must agree before either value is read.
        ASSERT_EQ(held.has_value(), plain.has_value());
        ASSERT_EQ(static_cast<bool>(held), static_cast<bool>(plain));
        if (plain) {
            EXPECT_EQ(*held, *plain);
            EXPECT_EQ(held->front(), plain->front());
        }
    };
    same("empty");
    held = Filled(1);
    plain = Filled(1);
    same("assigned");
    // Taken while a value is held; the address is compared after the reset and the next emplace.
    const Block* storage = &*held;
    held.reset();
    plain.reset();
    same("reset");
    held.emplace(Filled(2));
    plain.emplace(Filled(2));
    same("emplaced");
    EXPECT_EQ(&*held, storage) << "a reset keeps the storage";
    held = std::optional<Block>(std::nullopt);
    plain = std::nullopt;
    same("assigned an empty optional");
    held = std::optional<Block>(Filled(3));
    plain = Filled(3);
    same("assigned a full optional");

    WexorPicaHeldOptional<Block> copy = held;
    (*held)[0] = 9;
    EXPECT_EQ((*copy)[0], 3) << "a copy owns its value";
    WexorPicaHeldOptional<Block> empty;
    copy = empty;
    EXPECT_FALSE(copy.has_value());
    copy = held;
    ASSERT_TRUE(copy.has_value());
    // The copy was emptied just before, so the 9 shows that assignment refills it from the changed
    // source.
    EXPECT_EQ((*copy)[0], 9);
    const WexorPicaHeldOptional<Block> moved = std::move(copy);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ((*moved)[1], 3);
    const WexorPicaHeldOptional<Block> copiedEmpty = empty;
    EXPECT_FALSE(copiedEmpty.has_value());
}

}  // namespace
