/*
 * Turns input names into display text, matches a filter without regard to ASCII case and lays out
 * labelled fields. The text helpers depend on their arguments alone, while Field draws through
 * ImGui and must be called right before the widget that takes its result.
 */
#include "game/panels/input/ControlWidgets.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"

namespace WexorNativeGame::ControlWidgets {

namespace {

// Explicit ranges keep this independent of the locale and leave non-ASCII bytes, such as UTF-8
// sequences, untouched.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), Lower);
    return folded;
}

}  // namespace

std::string DisplayName(const char* name) {
    if (name == nullptr) {
        return "";
    }
    const std::string_view text(name);
    if (text == "none") {
        return "Unassigned";
    }
    if (text == "keyboard_mouse") {
        return "Keyboard + mouse";
    }
    if (text == "digital_look") {
        return "Look direction keys";
    }
    if (text == "controller_motion") {
        return "Controller gyro + accelerometer";
    }
    std::string shown;
    shown.reserve(text.size());
    bool wordStart = true;
    for (const char c : text) {
        if (c == '_') {
            shown.push_back(' ');
            wordStart = true;
            continue;
        }
        shown.push_back(wordStart ? Upper(c) : c);
        wordStart = false;
    }
    return shown;
}

std::string Field(const char* label) {
    const std::string_view whole(label != nullptr ? label : "");
    // Without "##", find returns npos and min takes the whole label.
    const std::string shown(whole.substr(0, std::min(whole.find("##"), whole.size())));
    Frelk::Wexor::PanelWidgets::Text("%s", shown.c_str());
    ImGui::SetNextItemWidth(-1.0f);
    // Keeping the whole label keeps IDs distinct: "Device##1" shows "Device" and returns
    // "##Device##1".
    return "##" + std::string(whole);
}

bool Contains(const std::string& text, const char* query) {
    if (query == nullptr || *query == '\0') {
        return true;
    }
    return Folded(text).find(Folded(query)) != std::string::npos;
}

}  // namespace WexorNativeGame::ControlWidgets
