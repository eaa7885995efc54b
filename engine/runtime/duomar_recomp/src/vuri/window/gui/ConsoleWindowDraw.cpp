// The console window's drawing and its input-line callback.
#include <algorithm>
#include <cstring>

#include <imgui_internal.h>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/debug/Console.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/ConsoleWindow.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Vuri {

namespace {

// Line colours by spdlog level, trace (0) to off (6).
const ImVec4 kPriorityColours[] = {
    ImVec4(0.8f, 0.8f, 0.8f, 1.0f),     ImVec4(0.9f, 0.9f, 0.9f, 1.0f),    ImVec4(1.0f, 1.0f, 1.0f, 1.0f),
    ImVec4(1.0f, 0.875f, 0.125f, 1.0f), ImVec4(0.65f, 0.18f, 0.25f, 1.0f), ImVec4(0.95f, 0.11f, 0.25f, 1.0f),
    ImVec4(0.0f, 0.0f, 0.0f, 0.0f),
};
// Order of the level combo, strictest first. DrawHistory hides lines below the chosen level, so
// off (6) hides levels 0 to 5 and trace (0) hides none.
const spdlog::level::level_enum kPriorityFilters[] = {
    spdlog::level::off,  spdlog::level::critical, spdlog::level::err,  spdlog::level::warn,
    spdlog::level::info, spdlog::level::debug,    spdlog::level::trace};
const ImVec4 kFrameActive(0.3f, 0.3f, 0.3f, 1.0f);

// Looks at the first character alone: "help" passes, while "" and " help" do not.
bool StartsACommand(const char* input) {
    return input[0] != '\0' && input[0] != ' ';
}

}  // namespace

// The toolbar comes before the history so that a new channel, level or filter already applies to
// the lines drawn in the same frame. The popup's flag is set by the input line's callback, which
// runs last, so the popup shows from the next frame on.
void ConsoleWindow::DrawElement() {
    DrawAutocompletePopup();
    if (ImGui::BeginPopupContextWindow("Context Menu")) {
        const auto& lines = mLog[mCurrentChannel];
        // MenuItem stands first so that the item is drawn even with nothing selected. The index is
        // checked against the channel shown now, because switching channels leaves mSelectedId as
        // it was: 12 picked in a long log copies nothing from one with 5 lines.
        if (ImGui::MenuItem("Copy Text") && mSelectedId >= 0 && mSelectedId < static_cast<int>(lines.size())) {
            ImGui::SetClipboardText(lines[mSelectedId].Text.c_str());
            mSelectedId = -1;
        }
        ImGui::EndPopup();
    }
    DrawToolbar();
    DrawHistory();
    if (mCurrentChannel == "Console") {
        DrawInputLine();
    }
}

// Draws the candidates that OnInputCallback gathered when completion was asked for. The popup
// stays until a candidate is picked, Escape is pressed or the input is edited.
void ConsoleWindow::DrawAutocompletePopup() {
    if (!mOpenAutocomplete) {
        return;
    }
    const ImVec2 pos = ImGui::GetWindowPos();
    const float rows = static_cast<float>(std::min<size_t>(mAutoComplete.size(), 3));
    ImGui::SetNextWindowSize(ImVec2(350, rows * 20.0f), ImGuiCond_Once);
    // Hangs the popup from the console window's bottom edge, overlapping it by one pixel.
    ImGui::SetNextWindowPos(ImVec2(pos.x + 8, pos.y + ImGui::GetWindowHeight() - 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 3));
    ImGui::Begin("##WndAutocomplete", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
    ImGui::BeginChild("AC_Child", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, kFrameActive);
    const auto console = ContextConsole();
    if (console != nullptr && ImGui::BeginTable("AC_History", 1)) {
        for (const std::string& candidate : mAutoComplete) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string label = candidate + " - " + console->GetCommand(candidate).description;
            if (ImGui::Selectable(label.c_str())) {
                // The command's name, with a space after it when it takes arguments.
                const bool takesArguments = !console->GetCommand(candidate).arguments.empty();
                // snprintf cuts a long name to the buffer's size and still ends it with a zero. A
                // command "set" with arguments becomes "set ", ready for the first one.
                // mAutoComplete itself is left alone here, so the loop over it may go on.
                snprintf(mInputBuffer.get(), kMaxBufferSize, "%s%s", candidate.c_str(), takesArguments ? " " : "");
                mOpenAutocomplete = false;
                ImGui::SetKeyboardFocusHere(-1);
            }
        }
        ImGui::EndTable();
    }
    if (ImGuiCompat::IsKeyPressed(ImGuiCompat::Key::Escape, false)) {
        mOpenAutocomplete = false;
    }
    // ImGui wants EndChild and End whatever BeginChild and Begin returned, unlike EndTable, which
    // belongs to a successful BeginTable. The pushes are undone in the reverse of their order.
    ImGui::PopStyleColor();
    ImGui::EndChild();
    ImGui::End();
    ImGui::PopStyleVar();
}

// Sets the state that DrawHistory reads afterwards: mCurrentChannel, mLevelFilter and mFilter.
void ConsoleWindow::DrawToolbar() {
    if (ImGui::Button("Clear")) {
        ClearCurrentChannel();
    }
    const auto cvars = ContextConsoleVariables();
    // With the setting at 0 or no variables to ask, the channel falls back to "Console", so
    // turning the setting off cannot leave another channel on show without a combo to leave it by.
    if (cvars != nullptr && cvars->GetInteger("gSinkEnabled", 0) != 0) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(150);
        if (ImGui::BeginCombo("##channel", mCurrentChannel.c_str())) {
            for (const std::string& channel : mLogChannels) {
                const bool selected = channel == mCurrentChannel;
                if (ImGui::Selectable(channel.c_str(), selected)) {
                    mCurrentChannel = channel;
                }
                if (selected) {
                    ImGui::SetItemDefaultFocus();
                }
            }
            ImGui::EndCombo();
        }
    } else {
        mCurrentChannel = "Console";
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    if (mCurrentChannel == "Console") {
        // The Console channel shows every level. This overwrites the level picked for another
        // channel, which therefore starts at trace again after a visit here.
        mLevelFilter = spdlog::level::trace;
    } else if (ImGui::BeginCombo("##level", spdlog::level::to_string_view(mLevelFilter).data())) {
        for (const spdlog::level::level_enum level : kPriorityFilters) {
            if (ImGui::Selectable(spdlog::level::to_string_view(level).data(), level == mLevelFilter)) {
                mLevelFilter = level;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::PushItemWidth(-1);
    // True when the text was edited, so mFilter is copied from the buffer just then. DrawHistory
    // looks for it as a case-sensitive substring, and an empty filter lets all text through.
    if (ImGui::InputTextWithHint("##input", "Filter", mFilterBuffer.get(), kMaxBufferSize)) {
        mFilter = mFilterBuffer.get();
    }
    ImGui::PopItemWidth();
}

void ConsoleWindow::DrawHistory() {
    // Height kept free below the list for the input line. A negative child height means "up to
    // this far from the bottom".
    const float footer = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("ScrollingRegion", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, kFrameActive);
    if (ImGui::BeginTable("History", 1)) {
        // A copy: clicking a line may run nothing, but a bound key may clear the channel mid-frame.
        const std::vector<ConsoleLine> lines = mLog[mCurrentChannel];
        const int count = static_cast<int>(lines.size());
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
            if (ImGuiCompat::IsKeyPressed(ImGuiCompat::Key::DownArrow) && mSelectedId < count - 1) {
                mSelectedId++;
            }
            if (ImGuiCompat::IsKeyPressed(ImGuiCompat::Key::UpArrow) && mSelectedId > 0) {
                mSelectedId--;
            }
        }
        // Indices are those of the unfiltered log, so a selection keeps its line when the filter
        // changes.
        for (int i = 0; i < count; i++) {
            const ConsoleLine& line = lines[i];
            // With the level at warn (3), info (2) is skipped and err (4) is drawn.
            if ((!mFilter.empty() && line.Text.find(mFilter) == std::string::npos) || line.Priority < mLevelFilter) {
                continue;
            }
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const bool selected = mSelectedId == i || std::find(mSelectedEntries.begin(), mSelectedEntries.end(), i) !=
                                                          mSelectedEntries.end();
            // The level is used as an index, so it must lie within the seven colours, 0 to 6.
            ImGui::PushStyleColor(ImGuiCol_Text, kPriorityColours[line.Priority]);
            // ImGui hides what follows "##" but counts it in the item's id, which keeps two lines
            // of equal text apart.
            const std::string label = line.Text + "##" + std::to_string(i);
            if (ImGui::Selectable(label.c_str(), selected)) {
                // "selected" is the state before the click. Clicking a selected line clears the
                // whole selection, with or without Ctrl; a plain click on another line makes it
                // the sole one, and Ctrl adds it to the list.
                if (ImGuiCompat::IsKeyDown(ImGuiCompat::Key::LeftCtrl) && !selected) {
                    mSelectedEntries.push_back(i);
                } else {
                    mSelectedEntries.clear();
                }
                mSelectedId = selected ? -1 : i;
            }
            ImGui::PopStyleColor();
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleColor();
    // Follows new lines while the view is at the bottom; a reader who has scrolled up is left in
    // place. This must run before EndChild, as it acts on the current window.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) {
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
}

void ConsoleWindow::DrawInputLine() {
    bool focus = false;
    // The field stops 53 pixels short of the right edge and Submit starts at 50, which leaves a
    // gap of 3.
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - 53);
    constexpr ImGuiInputTextFlags kFlags = ImGuiInputTextFlags_EnterReturnsTrue |
                                           ImGuiInputTextFlags_CallbackCompletion |
                                           ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackEdit;
    // EnterReturnsTrue makes this true on Enter instead of on each edit. The callback flags send
    // completion, history keys and edits to CallbackStub, with this window as user data.
    if (ImGui::InputTextWithHint("##CMDInput", ">", mInputBuffer.get(), kMaxBufferSize, kFlags, CallbackStub, this)) {
        focus = true;
        if (StartsACommand(mInputBuffer.get())) {
            Dispatch(mInputBuffer.get());
        }
        // Enter empties the field even when the text was not dispatched; Submit below leaves such
        // text standing.
        mInputBuffer[0] = '\0';
    }
    // Escape leaves the field: the history browse, the input, the popup and the hint are dropped.
    if (ImGui::IsItemDeactivated() && ImGuiCompat::IsKeyPressed(ImGuiCompat::Key::Escape, false)) {
        mHistoryIndex = -1;
        mInputBuffer[0] = '\0';
        mOpenAutocomplete = false;
        mCmdHint = "None";
    }
    if (mCmdHint != "None" && ImGui::IsItemFocused()) {
        const ImVec2 pos = ImGui::GetWindowPos();
        const float height = ImGui::GetWindowHeight();
        // Puts the tooltip above the field. In a window 400 high with the cursor at 370, 30 remain
        // below it, so the tooltip starts at 400 - 2 * 30 = 340.
        ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y + height - 2 * (height - ImGui::GetCursorPosY())));
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
        ImGui::TextUnformatted(mCmdHint.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    ImGui::SameLine(ImGui::GetContentRegionMax().x - 50);
    if (ImGui::Button("Submit") && !focus && StartsACommand(mInputBuffer.get())) {
        Dispatch(mInputBuffer.get());
        mInputBuffer[0] = '\0';
    }
    ImGui::SetItemDefaultFocus();
    if (focus) {
        ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::PopItemWidth();
}

// ImGui takes a plain function pointer, so the object comes back through UserData.
int ConsoleWindow::CallbackStub(ImGuiInputTextCallbackData* data) {
    return static_cast<ConsoleWindow*>(data->UserData)->OnInputCallback(data);
}

// Handles the three events asked for in DrawInputLine: completion, history, and edits as the
// remaining case. Each one resets the hint first or last, and an edit may then set a new one.
int ConsoleWindow::OnInputCallback(ImGuiInputTextCallbackData* data) {
    const auto console = ContextConsole();
    const std::string input = data->Buf;
    // While the field is being edited ImGui works on its own copy of the text, so changes go
    // through these calls, which also keep the length and cursor right.
    const auto replaceInput = [data](const std::string& text) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, text.c_str());
    };
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) {
        mAutoComplete.clear();
        if (console != nullptr) {
            for (const auto& [name, entry] : console->GetCommands()) {
                // The whole input may match anywhere in a name: "et" finds both "get" and "set",
                // and empty input finds every command.
                if (name.find(input) != std::string::npos) {
                    mAutoComplete.push_back(name);
                }
            }
        }
        mOpenAutocomplete = !mAutoComplete.empty();
        mCmdHint = "None";
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) {
        if (!mHistory.empty()) {
            const int last = static_cast<int>(mHistory.size()) - 1;
            if (data->EventKey == ImGuiKey_UpArrow) {
                // With three entries, Up goes from -1 to 2, 1, 0 and stays at 0. Down goes back
                // through 1 and 2 to -1, which stands for an empty line.
                mHistoryIndex = mHistoryIndex == -1 ? last : std::max(mHistoryIndex - 1, 0);
                replaceInput(mHistory[mHistoryIndex]);
            } else if (data->EventKey == ImGuiKey_DownArrow) {
                mHistoryIndex = (mHistoryIndex == -1 || mHistoryIndex == last) ? -1 : mHistoryIndex + 1;
                replaceInput(mHistoryIndex == -1 ? std::string() : mHistory[mHistoryIndex]);
            }
        }
        mCmdHint = "None";
        return 0;
    }
    mOpenAutocomplete = false;
    mCmdHint = "None";
    if (console == nullptr || input.size() < 3) {
        return 0;
    }
    // The first word alone is matched, so the hint stays while arguments are typed: "set volume 5"
    // looks for "set". The first command containing it wins.
    const std::string word = StringHelper::Split(input, " ")[0];
    for (const auto& [name, entry] : console->GetCommands()) {
        if (name.find(word) != std::string::npos) {
            mCmdHint = name + " " + console->BuildUsage(entry);
            break;
        }
    }
    return 0;
}

}  // namespace Vuri
