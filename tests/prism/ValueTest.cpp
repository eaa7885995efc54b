#include "prism/Value.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "prism/Errors.h"

namespace {

using prism::MTDArray;
using prism::NativeWord;
using prism::Value;

template <typename Access>
void expect_out_of_bounds(Access access, const char* what) {
    SCOPED_TRACE(what);
    try {
        access();
        ADD_FAILURE() << "answered";
    } catch (const prism::RuntimeError& error) {
        EXPECT_STREQ(error.what(), "Index out of bounds");
    }
}

TEST(PrismArrayView, TwoByThreeViewOverSixIntegers) {
    std::array<int, 6> storage{0, 1, 2, 3, 4, 5};
    const MTDArray<int> view{storage.data(), {2, 3}};

    const MTDArray<int> row = view.get(1);
    EXPECT_EQ(row.shape, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(row.data, storage.data() + 3);
    EXPECT_EQ(view.at(1, 2), storage.data() + 5);
    EXPECT_EQ(*view.at(1, 2), 5);
    const MTDArray<int> element = view.get(1, 2);
    EXPECT_TRUE(element.shape.empty());
    EXPECT_EQ(element.data, storage.data() + 5);

    expect_out_of_bounds([&] { view.at(2, 0); }, "at(2, 0)");
    expect_out_of_bounds([&] { view.at(0, 3); }, "at(0, 3)");
    expect_out_of_bounds([&] { view.at(-1, 0); }, "at(-1, 0)");
    expect_out_of_bounds([&] { view.at(0, -1); }, "at(0, -1)");
    expect_out_of_bounds([&] { view.get(std::numeric_limits<int>::min()); }, "get(INT_MIN)");
    expect_out_of_bounds([&] { view.get(2); }, "get(2)");
}

TEST(PrismArrayView, WritesThroughOneViewAreSeenThroughEveryOther) {
    std::array<int, 6> storage{0, 1, 2, 3, 4, 5};
    const MTDArray<int> grid{storage.data(), {2, 3}};
    const MTDArray<int> flat{storage.data(), {6}};
    const MTDArray<int> copy = grid;  // copies the shape, never the elements

    *grid.at(1, 1) = 42;
    EXPECT_EQ(*flat.get(4).data, 42);
    EXPECT_EQ(*copy.get(1).get(1).data, 42);
    EXPECT_EQ(storage[4], 42);
}

TEST(PrismArrayView, OneDimensionalBooleanViewAndDeeperIndexing) {
    std::array<bool, 4> flags{false, true, false, true};
    const MTDArray<bool> view{flags.data(), {4}};
    const MTDArray<bool> last = view.get(3);
    EXPECT_TRUE(last.shape.empty());
    EXPECT_EQ(last.data, flags.data() + 3);
    EXPECT_TRUE(*last.data);

    // Row-major: consecutive elements differ in the last index.
    std::array<float, 16> cube{};
    for (std::size_t i = 0; i < cube.size(); ++i)
        cube[i] = static_cast<float>(i);
    const MTDArray<float> four{cube.data(), {2, 2, 2, 2}};
    EXPECT_EQ(*four.at(1, 0, 1, 1), 11.0f);
    EXPECT_EQ(*four.at(0, 1, 1), 6.0f);
    EXPECT_EQ(four.get(1, 1, 0).shape, (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(four.get(1, 1, 0).data, cube.data() + 12);
    const MTDArray<float> three{cube.data(), {2, 2, 3}};
    EXPECT_EQ(*three.at(1, 1, 2), 11.0f);
    expect_out_of_bounds([&] { three.at(1, 2, 0); }, "at(1, 2, 0) of 2x2x3");
    expect_out_of_bounds([&] { three.at(0, 0, 3); }, "at(0, 0, 3) of 2x2x3");
}

TEST(PrismArrayView, MoreIndicesThanDimensionsAreRefused) {
    std::array<int, 6> storage{};
    const MTDArray<int> grid{storage.data(), {2, 3}};
    const MTDArray<int> line{storage.data(), {6}};
    const MTDArray<int> single{storage.data(), {}};
    expect_out_of_bounds([&] { grid.at(0, 0, 0); }, "three indices into two dimensions");
    expect_out_of_bounds([&] { grid.at(1, 2, 0, 0); }, "four indices into two dimensions");
    expect_out_of_bounds([&] { grid.get(0, 0, 0); }, "get of three into two");
    expect_out_of_bounds([&] { line.at(0, 0); }, "two indices into one dimension");
    expect_out_of_bounds([&] { line.get(0, 0); }, "get of two into one");
    expect_out_of_bounds([&] { single.get(0); }, "an index into a single element");
}

TEST(PrismRange, IsBuiltFromIntsBySignExtension) {
    struct Row {
        int first, last;
        std::uint64_t start, end;
        std::uint64_t length;  // how many values it stands for
    };
    const Row rows[] = {
        {0, 3, 0, 3, 3},
        {3, 3, 3, 3, 0},
        {-1, 3, std::numeric_limits<std::uint64_t>::max(), 3, 0},
        {2, -2, 2, std::numeric_limits<std::uint64_t>::max() - 1, std::numeric_limits<std::uint64_t>::max() - 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + ".." + std::to_string(row.last));
        const prism::GeneratedRange range(row.first, row.last);
        EXPECT_EQ(range.start, row.start);
        EXPECT_EQ(range.end, row.end);
        EXPECT_EQ(range.start < range.end ? range.end - range.start : 0, row.length);
    }
}

TEST(PrismValue, AlternativesKeepTheirIndexOrder) {
    std::array<int, 1> storage{};
    const std::pair<Value, std::size_t> rows[] = {
        {prism::Void{}, 0},
        {7, 1},
        {1.5f, 2},
        {MTDArray<bool>{}, 3},
        {MTDArray<int>{storage.data(), {1}}, 4},
        {MTDArray<float>{}, 5},
        {prism::GeneratedRange(0, 3), 6},
        {std::string("text"), 7},
        {prism::ForContext{"i", prism::GeneratedRange(0, 3)}, 8},
        {prism::NativeFunction{}, 9},
        {prism::Opaque{storage.data()}, 10},
    };
    for (const auto& [value, index] : rows) {
        EXPECT_EQ(value.index(), index);
    }
    EXPECT_EQ(std::get<prism::Opaque>(rows[10].first).handle, storage.data());

    prism::VariableTable table;
    table["x"] = 1;
    table["X"] = 2;
    table["x"] = 3;
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(std::get<int>(table.at("x")), 3);
}

// The host's typed functions: they record what reached them, in order.
struct Recording {
    int calls = 0;
    std::vector<NativeWord> arguments;
};
Recording recording;

template <typename... Arguments>
Value* record(Arguments... arguments) {
    ++recording.calls;
    recording.arguments = {std::bit_cast<NativeWord>(arguments)...};
    return nullptr;
}

template <std::size_t>
using ValueArgument = Value*;

// A recorder of `count` parameters: a processor-like handle first, then argument values.
template <std::size_t... Index>
prism::NativeFunction recorder(std::index_sequence<Index...>) {
    return prism::Native<&record<void*, ValueArgument<Index>...>>();
}
template <std::size_t Count>
prism::NativeFunction recorder() {
    if constexpr (Count == 0) {
        return prism::Native<&record<>>();
    } else {
        return recorder(std::make_index_sequence<Count - 1>{});
    }
}

Value* answer_seven(void*) {
    return new Value(7);
}
Value* answer_nothing(void*) {
    return nullptr;
}
void answer_void(void*, std::uintptr_t) {
    ++recording.calls;
}

TEST(PrismNativeFunction, InvokeReachesTheTypedHostFunctionWithItsArgumentsInOrder) {
    std::array<NativeWord, 22> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = 0x1000 + 0x10 * i;

    const std::pair<prism::NativeFunction, std::size_t> rows[] = {
        {recorder<0>(), 0}, {recorder<1>(), 1}, {recorder<8>(), 8}, {recorder<21>(), 21}};
    for (const auto& [function, count] : rows) {
        SCOPED_TRACE(std::to_string(count) + " arguments");
        recording = {};
        EXPECT_EQ(prism::invoke(function, words.data(), count), 0u);
        EXPECT_EQ(recording.calls, 1);
        EXPECT_EQ(recording.arguments, std::vector<NativeWord>(words.begin(), words.begin() + count));
    }

    // More than 21 arguments: nothing is called and the answer is null.
    recording = {};
    EXPECT_EQ(prism::invoke(recorder<21>(), words.data(), 22), 0u);
    EXPECT_EQ(recording.calls, 0);
    EXPECT_EQ(prism::invoke(prism::NativeFunction{}, words.data(), 1), 0u);

    // Fewer arguments than the host reads: the missing ones arrive as null, nothing past the array is read.
    recording = {};
    prism::invoke(recorder<8>(), words.data(), 2);
    EXPECT_EQ(recording.arguments, (std::vector<NativeWord>{words[0], words[1], 0, 0, 0, 0, 0, 0}));

    // A host function that answers nothing answers null.
    recording = {};
    EXPECT_EQ(prism::invoke(prism::Native<&answer_void>(), words.data(), 2), 0u);
    EXPECT_EQ(recording.calls, 1);
}

TEST(PrismNativeFunction, AnAnsweredValueIsTakenOverAndNullIsNoValue) {
    NativeWord processor = 0x1234;
    const auto seven = prism::adopt_native_result(prism::invoke(prism::Native<&answer_seven>(), &processor, 1));
    ASSERT_TRUE(seven);
    EXPECT_EQ(std::get<int>(*seven), 7);
    EXPECT_FALSE(prism::adopt_native_result(prism::invoke(prism::Native<&answer_nothing>(), &processor, 1)));
}

}  // namespace
