#pragma once

// The values of the template language and of a processor's variable table.
//
// A Value is one of eleven alternatives whose order is their index: Void, int, float, the three array views,
// GeneratedRange, string, ForContext, NativeFunction and Opaque. Values copy by value, except that an array
// view never copies its elements: views are non-owning windows on row-major storage that whoever made them
// keeps alive, and a write through `at` is seen through every view of that storage.
//
// Every index is a signed int compared against the unsigned extents, so a negative index is out of bounds;
// so is an index past its extent and an index into a dimension the view does not have. All of them throw
// prism::RuntimeError "Index out of bounds" before anything beyond the view's shape is read.
//
// Native functions are host functions that templates call by name. The host's function keeps its own typed
// signature (processor, argument values... -> newly allocated Value or null); `Native<&f>()` makes the one
// trampoline of uniform signature that the variable table stores, so no call ever goes through a mismatched
// function type. `invoke` calls it with 0 to 21 pointer-sized arguments and answers null, calling nothing,
// for more.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "prism/Errors.h"

namespace prism {

struct Void {
    bool operator==(const Void&) const = default;
};

template <typename T>
struct MTDArray {
    T* data = nullptr;
    std::vector<std::uint64_t> shape;  // extents, outermost first; empty for a single element

    // The sub-array at i of the outermost dimension.
    MTDArray get(int i) const {
        check(0, i);
        std::uint64_t stride = 1;
        for (std::size_t d = 1; d < shape.size(); ++d) {
            stride *= shape[d];
        }
        return MTDArray{data + static_cast<std::uint64_t>(i) * stride,
                        std::vector<std::uint64_t>(shape.begin() + 1, shape.end())};
    }
    MTDArray get(int i, int j) const {
        check_all({i, j});
        return get(i).get(j);
    }
    MTDArray get(int i, int j, int k) const {
        check_all({i, j, k});
        return get(i, j).get(k);
    }

    // Pointers into the shared storage, which a host may write through.
    T* at(int i, int j) const {
        check_all({i, j});
        return get(i).get(j).data;
    }
    T* at(int i, int j, int k) const {
        check_all({i, j, k});
        return get(i, j).get(k).data;
    }
    T* at(int i, int j, int k, int l) const {
        check_all({i, j, k, l});
        return get(i, j, k).get(l).data;
    }

private:
    // Index `index` of dimension `dimension`, checked against an extent the view really has.
    void check(std::size_t dimension, int index) const {
        if (dimension >= shape.size() || index < 0 || static_cast<std::uint64_t>(index) >= shape[dimension]) {
            throw RuntimeError("Index out of bounds");
        }
    }
    // Every index is checked before any view is taken, so a failing access moves no pointer.
    void check_all(std::initializer_list<int> indices) const {
        std::size_t dimension = 0;
        for (int index : indices) {
            check(dimension++, index);
        }
    }
};

// start, start + 1, ..., end - 1. Built from ints by sign extension: a negative int becomes a very large
// value, so a range from -1 is empty and one to -1 is enormous (the evaluator bounds its loops).
struct GeneratedRange {
    GeneratedRange() = default;
    GeneratedRange(int first, int last)
        : start(static_cast<std::uint64_t>(static_cast<std::int64_t>(first))),
          end(static_cast<std::uint64_t>(static_cast<std::int64_t>(last))) {}

    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct ForContext {
    std::string name;  // the loop variable
    std::variant<GeneratedRange, MTDArray<bool>, MTDArray<int>, MTDArray<float>> iterable;
};

// Every argument and the answer of a native call is one pointer-sized word.
using NativeWord = std::uintptr_t;
inline constexpr std::size_t kMaxNativeArguments = 21;

// The stored form of a native function: a trampoline that receives the argument words with their count and
// calls the host's typed function.
struct NativeFunction {
    NativeWord (*trampoline)(const NativeWord* arguments, std::size_t count) = nullptr;
};

// A pointer-sized handle the language carries but cannot read.
struct Opaque {
    void* handle = nullptr;
};

using Value = std::variant<Void, int, float, MTDArray<bool>, MTDArray<int>, MTDArray<float>, GeneratedRange,
                           std::string, ForContext, NativeFunction, Opaque>;

using VariableTable = std::unordered_map<std::string, Value>;

// Calls `function` with `count` argument words in order and answers its word; for a count above 21, or a
// function without a trampoline, calls nothing and answers null.
NativeWord invoke(NativeFunction function, const NativeWord* arguments, std::size_t count);

// Takes over a native function's answer: null is no value, anything else a newly allocated Value.
std::unique_ptr<Value> adopt_native_result(NativeWord answer);

namespace detail {

template <typename T>
inline constexpr bool kIsNativeWord = [] {
    if constexpr (std::is_pointer_v<T> || std::is_integral_v<T>) {
        return sizeof(T) == sizeof(NativeWord);
    } else {
        return false;
    }
}();

template <auto Function, typename Result, typename... Arguments, std::size_t... Index>
NativeWord call_native(const NativeWord* arguments, std::size_t count, std::index_sequence<Index...>) {
    // A template that passes fewer arguments than the host reads gets null for the missing ones rather than a
    // read past the argument array; extra arguments are not read.
    const auto word = [&](std::size_t i) { return i < count ? arguments[i] : NativeWord{0}; };
    if constexpr (std::is_void_v<Result>) {
        Function(std::bit_cast<Arguments>(word(Index))...);
        return 0;
    } else {
        return std::bit_cast<NativeWord>(Function(std::bit_cast<Arguments>(word(Index))...));
    }
}

template <auto Function, typename Result, typename... Arguments>
NativeFunction make_native(Result (*)(Arguments...)) {
    static_assert(sizeof...(Arguments) <= kMaxNativeArguments, "a native function takes at most 21 arguments");
    static_assert((kIsNativeWord<Arguments> && ...), "every native argument must be pointer-sized");
    static_assert(std::is_void_v<Result> || kIsNativeWord<Result>, "a native answer must be pointer-sized");
    return NativeFunction{[](const NativeWord* arguments, std::size_t count) {
        return call_native<Function, Result, Arguments...>(arguments, count, std::index_sequence_for<Arguments...>{});
    }};
}

}  // namespace detail

// The native-function value of a host function, e.g. `table["append"] = prism::Native<&append_formula>();`.
template <auto Function>
NativeFunction Native() {
    return detail::make_native<Function>(Function);
}

}  // namespace prism
