// The top of the controls tab: the device views, the filtered binding rows and the capture popup that a
// row's button opens.
#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlNames.h"
#include "game/panels/input/ControlWidgets.h"
#include "game/panels/input/ControlsPanelCommands.h"
#include "game/panels/input/ControlsPanelDraw.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace WexorNativeGame {

namespace Widgets = Frelk::Wexor::PanelWidgets;

namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::BindingDevice;
using DuomarRecomp::Input::HostBinding;

// A capture that sees no input this long gives up.
constexpr double kCaptureTimeoutSeconds = 20.0;

struct ViewButton {
    const char* label;
    ControlDeviceView view;
};
// The array order is the left-to-right order of the buttons in the header.
constexpr std::array<ViewButton, 3> kViewButtons{{
    {"Controller", ControlDeviceView::Controller},
    {"Keyboard", ControlDeviceView::Keyboard},
    {"Mouse", ControlDeviceView::Mouse},
}};

// The narrower of 36 font heights and the width left at the cursor: with a 16-pixel font, a
// 1000-pixel panel gives 576 and a 400-pixel panel gives 400. The filter field and the row tables
// both use it, so their right edges line up.
float FilterWidth() {
    return std::min(36.0f * ImGui::GetFontSize(), ImGui::GetContentRegionAvail().x);
}

const char* FilterText(const NativeControlsPanelState& state) {
    return state.filter.data();
}

// Tests the half-open range from first to end with the same label match DrawBindingGroup uses for
// its rows, so a heading never appears without a row under it. An empty range is not shown.
bool GroupShown(const ControlBindingGroup& group, const char* filter) {
    for (std::size_t action = group.first; action < group.end; ++action) {
        if (ControlWidgets::Contains(kActionLabels[action], filter)) {
            return true;
        }
    }
    return false;
}

// The name of the binding the view shows for the action.
const char* BindingName(const HostBinding& binding, ControlDeviceView view) {
    switch (view) {
        case ControlDeviceView::Keyboard:
            return NativeKeyboardKeyName(binding.keyboard_primary);
        case ControlDeviceView::Mouse:
            return NativeMouseButtonName(binding.mouse);
        case ControlDeviceView::Controller:
            return NativeGamepadButtonName(binding.gamepad);
    }
    // Reached only by a value outside the enumeration, since the three cases above return.
    return "unknown";
}

// Notes which binding is to be set and starts listening, but leaves opening the popup to
// DrawBindingCapturePopup. ImGui derives a popup's identifier from the identifier stack, and a
// row's button sits several PushID levels deep, so opening it here would not match the popup begun
// outside those levels.
void StartCapture(NativeControlsPanelState& state, std::size_t action, ControlBindingSlot slot) {
    state.capture.action = action;
    state.capture.slot = slot;
    state.capture.open_request = true;
    // The popup measures its timeout from this moment: a capture started at 100.0 seconds expires
    // once the clock passes 120.0.
    state.capture.start_seconds = ImGui::GetTime();
    // Keyboard stands for both key slots. The device listened to is the same for the primary and
    // the alternate key; the stored slot decides later which of the two is written.
    BindingDevice device = BindingDevice::Keyboard;
    if (slot == ControlBindingSlot::MouseButton) {
        device = BindingDevice::Mouse;
    } else if (slot == ControlBindingSlot::ControllerButton) {
        device = BindingDevice::Gamepad;
    }
    state.controls->BeginBindingCapture(device);
}

// Gives the slot that the wide button of a row assigns. The alternate key is never returned,
// because it has a button of its own in the keyboard view.
ControlBindingSlot ViewSlot(ControlDeviceView view) {
    switch (view) {
        case ControlDeviceView::Keyboard:
            break;
        case ControlDeviceView::Mouse:
            return ControlBindingSlot::MouseButton;
        case ControlDeviceView::Controller:
            return ControlBindingSlot::ControllerButton;
    }
    return ControlBindingSlot::PrimaryKey;
}

void DrawBindingRow(NativeControlsPanelState& state, std::size_t action) {
    const float font = ImGui::GetFontSize();
    // The button labels can repeat from row to row, so the action index keeps their identifiers
    // apart.
    ImGui::PushID(static_cast<int>(action));
    ImGui::TableNextRow(ImGuiTableRowFlags_None, 2.4f * font);
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    Widgets::Text("%s", kActionLabels[action]);
    ImGui::TableSetColumnIndex(1);
    // A reference into the working copy, not a copy of it: when the clear button is pressed below,
    // the alternate key's label already shows the emptied binding in the same frame.
    const HostBinding& binding = state.working.bindings[action];
    // ImGui does not draw the text from ## on but counts it in the identifier. Without the
    // suffixes, a binding whose name reads X would collide with the clear button beside it.
    const std::string assign = ControlWidgets::DisplayName(BindingName(binding, state.view)) + "##Assign";
    // Leaves three font heights for the clear button and the gap before it, but never goes below
    // four. With a 16-pixel font, a 300-pixel column gives 252, while a 90-pixel column would give
    // 42 and is raised to 64.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 3.0f * font, 4.0f * font);
    if (Widgets::Button(assign.c_str(), ImVec2(width, 0.0f))) {
        StartCapture(state, action, ViewSlot(state.view));
    }
    ImGui::SameLine();
    if (Widgets::Button("X##Clear", ImVec2(2.0f * font, 0.0f))) {
        // In the keyboard view this empties the alternate key too, although the button stands
        // beside the primary one.
        ClearControlBinding(state.working, action, state.view);
        MarkControlsCustom(state);
    }
    Widgets::ItemTooltip("Clear this binding");
    if (state.view == ControlDeviceView::Keyboard) {
        const std::string alternate =
            "Alternate: " + ControlWidgets::DisplayName(NativeKeyboardKeyName(binding.keyboard_secondary)) + "##Alt";
        if (Widgets::SmallButton(alternate.c_str())) {
            StartCapture(state, action, ControlBindingSlot::AlternateKey);
        }
    }
    ImGui::PopID();
}

void DrawBindingGroup(NativeControlsPanelState& state, const ControlBindingGroup& group) {
    // The table below has the same name in each group, so the title has to be part of its
    // identifier.
    ImGui::PushID(group.title);
    ImGui::Spacing();
    Widgets::SeparatorText(group.title);
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_NoSavedSettings;
    if (ImGui::BeginTable("##BindingRows", 2, kFlags, ImVec2(FilterWidth(), 0.0f))) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        // The columns share the width in proportion to their weights: of 450 pixels, about 200 go
        // to the labels and 250 to the buttons, before padding.
        ImGui::TableSetupColumn("Binding", ImGuiTableColumnFlags_WidthStretch, 1.25f);
        // The loop variable is the action's own index, not its place among the visible rows, so
        // filtering cannot shift a row onto another action's binding.
        for (std::size_t action = group.first; action < group.end; ++action) {
            if (ControlWidgets::Contains(kActionLabels[action], FilterText(state))) {
                DrawBindingRow(state, action);
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopID();
}

}  // namespace

void DrawControlsHeader(NativeControlsPanelState& state) {
    Widgets::TextDisabled("Select a binding, then press the button or key to use.");
    const float width = 6.2f * ImGui::GetFontSize();
    for (std::size_t index = 0; index < kViewButtons.size(); ++index) {
        const ViewButton& button = kViewButtons[index];
        if (index > 0) {
            ImGui::SameLine();
        }
        // Decided before the button is drawn, because a click changes the view in between. Testing
        // the view again for the pop would leave the style stack unbalanced.
        const bool selected = state.view == button.view;
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
        }
        if (Widgets::Button(button.label, ImVec2(width, 0.0f))) {
            state.view = button.view;
        }
        if (selected) {
            ImGui::PopStyleColor();
        }
    }
    ImGui::SetNextItemWidth(FilterWidth());
    Widgets::InputTextWithHint("##ActionFilter", "Find a control", state.filter.data(), state.filter.size());
}

void DrawControlBindingGroups(NativeControlsPanelState& state) {
    // Rows of different views get different identifiers, so ImGui carries no widget state from one
    // view's row to the same action's row in another.
    ImGui::PushID(static_cast<int>(state.view));
    bool anyShown = false;
    for (const ControlBindingGroup& group : kBindingGroups) {
        if (GroupShown(group, FilterText(state))) {
            anyShown = true;
            DrawBindingGroup(state, group);
        }
    }
    if (!anyShown) {
        Widgets::TextDisabled("No matching controls");
    }
    ImGui::PopID();
}

void DrawBindingCapturePopup(NativeControlsPanelState& state) {
    constexpr const char* kPopup = "Assign input";
    // The request is used up in the frame that sees it. Opening must happen at the same identifier
    // level as BeginPopupModal below, which is why the row's button only leaves a flag.
    if (state.capture.open_request) {
        ImGui::OpenPopup(kPopup);
        state.capture.open_request = false;
    }
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // EndPopup belongs only to a BeginPopupModal that returned true, so leaving here without
        // it is required.
        return;
    }
    // Keeps the label lookup inside the array, whatever index was recorded.
    const std::size_t action = std::min(state.capture.action, kActionLabels.size() - 1);
    Widgets::Text("%s: %s", kActionLabels[action], kBindingSlotLabels[static_cast<std::size_t>(state.capture.slot)]);
    // Read once, so that the branches below all judge the same state of the capture.
    const DuomarRecomp::Input::HostBindingCapture capture = state.controls->BindingCaptureStatus();
    if (capture.state == BindingCaptureState::Captured) {
        // The result goes into the working copy only; it reaches the runtime when
        // CommitControlsPanel finds that copy changed.
        StoreCapturedBinding(state.working, action, state.capture.slot, capture.binding);
        MarkControlsCustom(state);
        state.controls->CancelBindingCapture();
        ImGui::CloseCurrentPopup();
    } else if (capture.state == BindingCaptureState::Cancelled) {
        // The runtime has already ended this capture, so only the popup is left to close.
        ImGui::CloseCurrentPopup();
    } else {
        Widgets::Text(capture.state == BindingCaptureState::WaitingForRelease ? "Release held inputs..."
                                                                              : "Press the input to assign...");
        const bool cancel = Widgets::Button("Cancel");
        // The false argument turns key repeat off, so a held Escape counts as one press.
        const bool escape = ImGuiCompat::IsKeyPressed(ImGuiCompat::Key::Escape, false);
        const bool expired = ImGui::GetTime() - state.capture.start_seconds > kCaptureTimeoutSeconds;
        // All three ways out leave the action's binding as it was, because nothing has been stored
        // yet.
        if (cancel || escape || expired) {
            state.controls->CancelBindingCapture();
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

}  // namespace WexorNativeGame
