/*
 * Translates between UI profiles and their names through one table, so both directions agree.
 */
#include "game/topscreen/WexorUiProfile.h"

#include <array>
#include <utility>

namespace WexorNativeGame {

namespace {

// The count is part of the type: a new profile needs a larger count as well as a row, or its name
// comes out as "wexor".
constexpr std::array<std::pair<WexorUiProfile, std::string_view>, 3> kProfileNames{{
    {WexorUiProfile::Wexor, "wexor"},
    {WexorUiProfile::TopScreen, "topscreen"},
    {WexorUiProfile::Oxbrim, "oxbrim"},
}};

}  // namespace

const char* WexorUiProfileName(WexorUiProfile profile) {
    for (const auto& [value, name] : kProfileNames) {
        if (value == profile) {
            return name.data();  // the table's names are literals, so they end in a zero
        }
    }
    return "wexor";
}

bool ParseWexorUiProfile(std::string_view text, WexorUiProfile* profile) {
    if (profile == nullptr) {
        return false;
    }
    for (const auto& [value, name] : kProfileNames) {
        // The comparison is case-sensitive, so "TopScreen" does not match "topscreen".
        if (text == name) {
            *profile = value;
            return true;
        }
    }
    return false;
}

}  // namespace WexorNativeGame
