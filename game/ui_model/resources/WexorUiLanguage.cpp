/*
 * Answers questions about a language from one constant table. The record getter indexes the table
 * by the language's number, and the alphabet query goes through that getter, so both handle an
 * out-of-range language in the same place.
 */
#include "game/ui_model/resources/WexorUiLanguage.h"

namespace wexor::ui {

namespace {

using L = WexorUiLanguage;

// Row order must follow the enum values, since lookups index by them. Dutch has a root path
// although has_menu_resources is false, so test that flag, not the path.
constexpr std::array<WexorFrontendLanguageResourceRecord, kWexorUiLanguageCount> kLanguages = {{
    {L::Japanese, 0, "Japanese", "rom:/menu/00_JP_JAPANESE/", true, false},
    {L::UsEnglish, 1, "US English", "rom:/menu/01_US_ENGLISH/", true, true},
    {L::EuEnglish, 2, "EU English", "rom:/menu/02_EU_ENGLISH/", true, true},
    {L::EuGerman, 3, "EU German", "rom:/menu/03_EU_GERMAN/", true, true},
    {L::EuFrench, 4, "EU French", "rom:/menu/04_EU_FRENCH/", true, true},
    {L::UsFrench, 5, "US French", "rom:/menu/05_US_FRENCH/", true, true},
    {L::EuSpanish, 6, "EU Spanish", "rom:/menu/06_EU_SPANISH/", true, true},
    {L::UsSpanish, 7, "US Spanish", "rom:/menu/07_US_SPANISH/", true, true},
    {L::EuItalian, 8, "EU Italian", "rom:/menu/08_EU_ITALIAN/", true, true},
    {L::EuDutch, 9, "EU Dutch", "rom:/menu/09_EU_DUTCH/", false, true},
}};

}  // namespace

const std::array<WexorFrontendLanguageResourceRecord, kWexorUiLanguageCount>& WexorFrontendLanguageResources() {
    return kLanguages;
}

const WexorFrontendLanguageResourceRecord* WexorFrontendLanguageResourceFor(WexorUiLanguage language) {
    const auto index = static_cast<std::size_t>(language);
    // kWexorUiLanguageNone is 10, one past the last row, and gives null here.
    return index < kLanguages.size() ? &kLanguages[index] : nullptr;
}

bool WexorNameEntryLoadsLocalizedAlphabets(WexorUiLanguage language) {
    const WexorFrontendLanguageResourceRecord* record = WexorFrontendLanguageResourceFor(language);
    return record != nullptr && record->loads_localized_alphabets;
}

}  // namespace wexor::ui
