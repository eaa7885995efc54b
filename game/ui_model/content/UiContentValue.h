#pragma once

// What a screen shows of one captured value: the value and whether it is there to show. A value that is not
// valid holds 0 unless its builder names another stand-in.

#include <cstdint>

#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

enum class UiContentStatus : std::uint8_t {
    // Its source was not read.
    Absent = 0,
    // Read, but outside what the screen can show.
    Invalid = 1,
    Valid = 2,
};

template <typename T>
struct UiContentValue {
    T value{};
    UiContentStatus status = UiContentStatus::Absent;

    bool IsValid() const { return status == UiContentStatus::Valid; }
};

template <typename T>
constexpr UiContentValue<T> ValidContent(T value) {
    return {value, UiContentStatus::Valid};
}

template <typename T>
constexpr UiContentValue<T> InvalidContent() {
    return {T{}, UiContentStatus::Invalid};
}

// Valid when the source was read, absent otherwise.
template <typename T>
constexpr UiContentValue<T> CopyContent(const SemanticValue<T>& source) {
    return source.IsRead() ? ValidContent(source.value) : UiContentValue<T>{};
}

}  // namespace wexor::ui
