#pragma once
// The {value, name} tables through which every 8-bit settings enumeration is written and read. One
// table per enumeration; the writer and the reader of the settings documents share them, so a name
// can never be spelled two ways. A table may hold a second name for a value (an old spelling the
// reader still accepts); the writer always takes the first entry of a value.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Frelk::Wexor {

struct SettingsNameEntry {
    std::uint64_t value;
    std::string_view name;
};

// The name of the first entry holding `value`; a value without an entry gets the name of the
// table's first entry (value 0), so a stray byte always writes as something the reader accepts.
std::string_view SettingsNameOf(std::span<const SettingsNameEntry> table, std::uint64_t value);

// The value of the entry whose name equals `name` byte for byte; no value when none does.
std::optional<std::uint64_t> SettingsValueOf(std::span<const SettingsNameEntry> table, std::string_view name);

// Whether some entry holds `value`: an enumeration field outside its table holds a stray byte.
bool SettingsTableHolds(std::span<const SettingsNameEntry> table, std::uint64_t value);

}  // namespace Frelk::Wexor
