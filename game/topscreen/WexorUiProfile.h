#pragma once

// The three ways a run can present the game's UI: the console's two screens with the native second-screen
// front end ("wexor"), the single wide screen with the second screen's HUD moved onto it ("topscreen"),
// and the front-end layer's own presentation ("oxbrim").

#include <cstdint>
#include <string_view>

namespace WexorNativeGame {

enum class WexorUiProfile : uint8_t { Wexor = 0, TopScreen = 1, Oxbrim = 2 };

// "topscreen" for TopScreen, "oxbrim" for Oxbrim, "wexor" for every other value.
const char* WexorUiProfileName(WexorUiProfile profile);

// Exact names only; false, with `*profile` untouched, for a null output or any other text.
bool ParseWexorUiProfile(std::string_view text, WexorUiProfile* profile);

}  // namespace WexorNativeGame
