/*
 * Translates four enumerations to and from text through one constant table each. `NameOf` indexes
 * a table by the enumeration's value, `ParseName` searches it and casts the position found back to
 * a value, and the exported functions only choose the table. Position is therefore the sole link
 * between a name and its value, so table and enumeration must change together.
 */
#include "game/topscreen/config/TopScreenUiConfigNames.h"

#include <cstddef>

namespace WexorNativeGame {

namespace {

// Each table is indexed by the enumeration's value, which runs from 0 without gaps.
constexpr const char* kHudLayoutNames[] = {"normal", "restoration"};
constexpr const char* kSelectActionNames[] = {"save_screen", "minimap_toggle"};
// Reordering these would silently change meanings: "default" stands at position 3, so it parses to
// value 3, and value 3 is written back as "default".
constexpr const char* kSmoothingNames[] = {"off", "light", "medium", "default", "heavy"};
constexpr const char* kDpadActionNames[] = {
    "none",      "view",      "velloru",      "drummet_boots",    "skiffel_boots",
    "item_zr",   "item_zl",   "sword_toggle", "all_boots_toggle", "minimap_toggle",
    "boomerang", "slingshot", "tunic_toggle", "shield_toggle"};

template <std::size_t N, typename Value>
const char* NameOf(const char* const (&names)[N], Value value) {
    // The unsigned cast turns a negative value into a huge index, so the single comparison below
    // covers both ends. With the two layout names, value 1 gives "restoration" and value 2 gives
    // "unknown".
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : "unknown";
}

// `N` is deduced from the array, so a name added to a table extends the search without another
// edit.
template <std::size_t N, typename Value>
bool ParseName(const char* const (&names)[N], std::string_view name, Value* out) {
    if (out == nullptr) {
        return false;
    }
    for (std::size_t index = 0; index < N; ++index) {
        if (name == names[index]) {
            *out = static_cast<Value>(index);
            return true;
        }
    }
    return false;
}

}  // namespace

const char* TopScreenHudLayoutName(TopScreenHudLayout value) {
    return NameOf(kHudLayoutNames, value);
}

const char* TopScreenSelectActionName(TopScreenSelectAction value) {
    return NameOf(kSelectActionNames, value);
}

const char* TopScreenDpadActionName(TopScreenDpadAction value) {
    return NameOf(kDpadActionNames, value);
}

const char* TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing value) {
    return NameOf(kSmoothingNames, value);
}

bool ParseTopScreenHudLayout(std::string_view name, TopScreenHudLayout* out) {
    return ParseName(kHudLayoutNames, name, out);
}

bool ParseTopScreenSelectAction(std::string_view name, TopScreenSelectAction* out) {
    return ParseName(kSelectActionNames, name, out);
}

bool ParseTopScreenDpadAction(std::string_view name, TopScreenDpadAction* out) {
    return ParseName(kDpadActionNames, name, out);
}

bool ParseTopScreenFreeCameraSmoothing(std::string_view name, TopScreenFreeCameraSmoothing* out) {
    return ParseName(kSmoothingNames, name, out);
}

}  // namespace WexorNativeGame
