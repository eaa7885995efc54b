// The name tables of the settings enumerations.

#include "frelk/wexor/settings/json/SettingsNameTable.h"

#include <algorithm>

namespace Frelk::Wexor {

// The first matching entry wins. A value not in the table falls back to the first entry's name, so
// the order of a table matters; an empty table gives an empty name.
std::string_view SettingsNameOf(std::span<const SettingsNameEntry> table, std::uint64_t value) {
    const auto found = std::ranges::find(table, value, &SettingsNameEntry::value);
    if (found != table.end()) return found->name;
    return table.empty() ? std::string_view{} : table.front().name;
}

// The match is exact, including case. Unlike the lookup by value there is no fallback, so the
// caller decides what an unknown name means.
std::optional<std::uint64_t> SettingsValueOf(std::span<const SettingsNameEntry> table, std::string_view name) {
    const auto found = std::ranges::find(table, name, &SettingsNameEntry::name);
    if (found == table.end()) return std::nullopt;
    return found->value;
}

// Tells a listed value from one that SettingsNameOf would silently replace with the first name.
bool SettingsTableHolds(std::span<const SettingsNameEntry> table, std::uint64_t value) {
    return std::ranges::find(table, value, &SettingsNameEntry::value) != table.end();
}

}  // namespace Frelk::Wexor
