// The resource paths of the native replacement art of the file-select and name-entry screens.

#include <array>
#include <string_view>
#include <utility>

#include "game/ui/render/OrbinUiRastelRenderer.h"

namespace wexor::ui {

namespace {

// Each path is the logical name without its leading "orbin/", with the remaining slashes turned
// into underscores, placed behind "__VRS__textures/title_static/": "orbin/name_entry/confirm/yes"
// ends in "name_entry_confirm_yes". The size is spelled out, so it must grow with a new row, or
// the extra initialiser fails to compile. A size larger than the row count would compile and leave
// pairs of empty views at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTexturePaths = {{
    {"orbin/file_select/title/select_file", "__VRS__textures/title_static/file_select_title_select_file"},
    {"orbin/file_select/file_1", "__VRS__textures/title_static/file_select_file_1"},
    {"orbin/file_select/file_2", "__VRS__textures/title_static/file_select_file_2"},
    {"orbin/file_select/file_3", "__VRS__textures/title_static/file_select_file_3"},
    {"orbin/file_select/name_box", "__VRS__textures/title_static/file_select_name_box"},
    {"orbin/file_select/copy", "__VRS__textures/title_static/file_select_copy"},
    {"orbin/file_select/erase", "__VRS__textures/title_static/file_select_erase"},
    {"orbin/file_select/options", "__VRS__textures/title_static/file_select_options"},
    {"orbin/file_select/highlight", "__VRS__textures/title_static/file_select_highlight"},
    {"orbin/name_entry/title/name", "__VRS__textures/title_static/name_entry_title_name"},
    {"orbin/name_entry/backspace", "__VRS__textures/title_static/name_entry_backspace"},
    {"orbin/name_entry/end", "__VRS__textures/title_static/name_entry_end"},
    {"orbin/name_entry/highlight/character", "__VRS__textures/title_static/name_entry_highlight_character"},
    {"orbin/name_entry/highlight/medium", "__VRS__textures/title_static/name_entry_highlight_medium"},
    {"orbin/name_entry/highlight/small", "__VRS__textures/title_static/name_entry_highlight_small"},
    {"orbin/name_entry/confirm/prompt", "__VRS__textures/title_static/name_entry_confirm_prompt"},
    {"orbin/name_entry/confirm/yes", "__VRS__textures/title_static/name_entry_confirm_yes"},
    {"orbin/name_entry/confirm/quit", "__VRS__textures/title_static/name_entry_confirm_quit"},
}};

}  // namespace

// A linear scan with exact, case-sensitive comparison, which is enough for so short a table. The
// returned view points into a string literal, so it stays valid for the whole run and the caller
// owns nothing.
std::string_view ResolveOrbinUiTexturePath(std::string_view name) {
    for (const auto& [logical, path] : kTexturePaths) {
        if (logical == name) {
            return path;
        }
    }
    // An unknown name is an ordinary outcome, so callers test the view with empty() before using
    // it as a path.
    return {};
}

}  // namespace wexor::ui
