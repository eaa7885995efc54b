#pragma once

// The languages the game can run in, found in the user's RomFS image, and the table that ties the game's
// per-language menu folders to them. Several folders may give one language (US and EU English); the
// system id is the console's language number that the game is told.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace WexorNativeGame {

struct GameLanguage {
    std::string code;
    std::string label;
    uint8_t system_id = 0;

    friend bool operator==(const GameLanguage&, const GameLanguage&) = default;
};

struct GameLanguageRow {
    std::string_view directory;  // under the RomFS folder "menu"
    std::string_view code;
    std::string_view label;
    uint8_t system_id;
};

// In table order; a message table's text pairs follow the same order.
inline constexpr std::array<GameLanguageRow, 9> kGameLanguageRows{{
    {"00_JP_JAPANESE", "ja", "Japanese", 0},
    {"01_US_ENGLISH", "en", "English", 1},
    {"02_EU_ENGLISH", "en", "English", 1},
    {"03_EU_GERMAN", "de", "Deutsch", 3},
    {"04_EU_FRENCH", "fr", "Francais", 2},
    {"05_US_FRENCH", "fr", "Francais", 2},
    {"06_EU_SPANISH", "es", "Espanol", 5},
    {"07_US_SPANISH", "es", "Espanol", 5},
    {"08_EU_ITALIAN", "it", "Italiano", 4},
}};

}  // namespace WexorNativeGame
