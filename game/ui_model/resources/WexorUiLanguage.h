#pragma once

// The ten languages of the game's data and where each keeps its menu art in the game's read-only file
// system. Dutch has no menu resources of its own but, like every language except Japanese, loads the
// localized name-entry alphabets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wexor::ui {

enum class WexorUiLanguage : std::uint8_t {
    Japanese = 0,
    UsEnglish = 1,
    EuEnglish = 2,
    EuGerman = 3,
    EuFrench = 4,
    UsFrench = 5,
    EuSpanish = 6,
    UsSpanish = 7,
    EuItalian = 8,
    EuDutch = 9,
};
inline constexpr std::size_t kWexorUiLanguageCount = 10;
// What invalid records carry as their language.
inline constexpr auto kWexorUiLanguageNone = static_cast<WexorUiLanguage>(kWexorUiLanguageCount);

struct WexorFrontendLanguageResourceRecord {
    WexorUiLanguage language = WexorUiLanguage::Japanese;
    std::uint8_t directory_index = 0;  // the number that begins the language's folder name
    std::string_view display_name;
    std::string_view root_path;  // ends with a slash: file names follow it directly
    bool has_menu_resources = false;
    bool loads_localized_alphabets = false;
};

const std::array<WexorFrontendLanguageResourceRecord, kWexorUiLanguageCount>& WexorFrontendLanguageResources();

// Null for 10 or more.
const WexorFrontendLanguageResourceRecord* WexorFrontendLanguageResourceFor(WexorUiLanguage language);

// False for 10 or more.
bool WexorNameEntryLoadsLocalizedAlphabets(WexorUiLanguage language);

}  // namespace wexor::ui
