/*
 * Names UI subsystems through a table indexed by enum value and recognises texture keys by their
 * prefix.
 */
#include "game/ui_model/UiPrimitive.h"

#include <array>

#include "game/ui_model/UiNameTable.h"

namespace wexor::ui {

std::string_view UiSubsystemName(UiSubsystem subsystem) {
    static constexpr std::array<std::string_view, kUiSubsystemCount> kNames = {
        "gameplay_hud", "pause_shell", "items",       "equipment",  "quest_status",
        "map",          "system_menu", "file_select", "name_entry", "touch_controls",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(subsystem));
}

// Looks at the key alone, not the addresses. The match is case-sensitive and includes the slash,
// so an empty key or "wexor" gives false.
bool IsWexorHudTextureIdentity(const UiTextureIdentity& identity) {
    return identity.key.starts_with("wexor/");
}

}  // namespace wexor::ui
