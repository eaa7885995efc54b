#pragma once

// The one rule every name function of the UI model follows: a value past the table's end is "invalid".

#include <array>
#include <cstddef>
#include <string_view>

namespace wexor::ui {

template <std::size_t N>
constexpr std::string_view UiNameAt(const std::array<std::string_view, N>& names, std::size_t index) {
    return index < N ? names[index] : std::string_view("invalid");
}

}  // namespace wexor::ui
