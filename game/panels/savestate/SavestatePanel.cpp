/*
 * Draws the save-state tab: save and load buttons, the states in the current folder, the last
 * outcome and a modal browser for picking a folder or a state file. The buttons pass requests to
 * the shared library, and the status section shows the outcome the library reports. Picking a
 * state in the table or the browser loads nothing; it becomes the library's last state, which the
 * load buttons then use. The tab itself keeps the cached listing, the error texts and the
 * browser's position between frames.
 */
#include "game/panels/savestate/SavestatePanel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/panels/savestate/SavestatePanelText.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;
namespace Widgets = Frelk::Wexor::PanelWidgets;

const ImVec4 kErrorColour(1.0f, 0.45f, 0.40f, 1.0f);
constexpr std::size_t kPathBufferBytes = 1024;

class SavestatePanel final : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    // Says what the browser is choosing and also whether it is wanted at all: any value but None
    // makes Draw show it, and closing the popup has to set None again.
    enum class BrowseMode : std::uint8_t { None = 0, Folder = 1, StateFile = 2 };

    explicit SavestatePanel(std::shared_ptr<SavestateLibrary> library) : library_(std::move(library)) {}

    const char* Label() const override { return "Save states"; }
    const char* Group() const override { return "Game"; }

    void Draw() override {
        // A non-empty quick-state path means saves go to one fixed file, so the folder controls
        // and the listing are left out and choosing another state file is disabled.
        const bool fixed = !library_->QuickStatePath().empty();
        DrawSave(fixed);
        DrawLoad(fixed);
        if (!fixed) {
            DrawStates();
        }
        DrawStatus();
        // Comes last, so a browse button pressed above opens the browser in the same frame, and
        // outside the disabled blocks those buttons are drawn in.
        if (browseMode_ != BrowseMode::None) {
            DrawBrowser();
        }
    }

private:
    void DrawSave(bool fixed) {
        Widgets::SeparatorText("Save");
        if (Widgets::Button("Save state (F5)")) {
            // The second field asks for the settings too: false here, true for the "+ settings"
            // button.
            library_->Request({SavestateRequestKind::Save, false, {}});
        }
        ImGui::SameLine();
        if (Widgets::Button("Save state + settings (Shift+F5)")) {
            library_->Request({SavestateRequestKind::Save, true, {}});
        }
        Widgets::TextWrapped(
            "A save state holds the game moment only and loads with any resolution and settings. \"+ settings\" "
            "also stores graphics, TopScreen, controls and language.");
        if (fixed) {
            Widgets::TextWrapped("Fixed file (--quick-state): %s", PathToUtf8(library_->QuickStatePath()).c_str());
            return;
        }
        const bool usingDefault = library_->UsingDefaultDirectory();
        Widgets::TextWrapped("Folder: %s%s", PathToUtf8(library_->Directory()).c_str(),
                             usingDefault ? " (default)" : "");
        if (Widgets::Button("Browse...##SavestateFolder")) {
            OpenBrowser(BrowseMode::Folder, library_->Directory());
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(usingDefault);
        if (Widgets::Button("Use default folder")) {
            // An empty path selects the default folder. Clearing the listing time makes
            // DrawStates, which runs later in this frame, list the new folder at once.
            library_->SetDirectory({}, &folderError_);
            listedAt_ = {};
        }
        ImGui::EndDisabled();
        if (!folderError_.empty()) {
            Widgets::TextWrappedColored(kErrorColour, "%s", folderError_.c_str());
        }
    }

    void DrawLoad(bool fixed) {
        Widgets::SeparatorText("Load");
        const std::optional<fs::path> last = library_->LastState();
        Widgets::Text("Last state: %s", last ? PathToUtf8(last->filename()).c_str() : "none yet");
        // With no last state there is nothing to load, so both load buttons are greyed out.
        ImGui::BeginDisabled(!last);
        if (Widgets::Button("Load last state (F8)")) {
            library_->Request({SavestateRequestKind::Load, false, {}});
        }
        ImGui::SameLine();
        if (Widgets::Button("Load last state + settings (Shift+F8)")) {
            library_->Request({SavestateRequestKind::Load, true, {}});
        }
        ImGui::EndDisabled();
        Widgets::TextWrapped(
            "\"+ settings\" applies the settings stored in the state, except the display mode (window, monitor, "
            "output size, refresh rate), which stays as it is.");
        ImGui::BeginDisabled(fixed);
        if (Widgets::Button("Choose a state file...")) {
            // Starts beside the last state if there is one, which may lie outside the library's
            // folder.
            OpenBrowser(BrowseMode::StateFile, last ? last->parent_path() : library_->Directory());
        }
        ImGui::EndDisabled();
    }

    void DrawStates() {
        Widgets::SeparatorText("States in this folder");
        // Called on every draw; the listing is read again only when it is due.
        RefreshListing(false);
        std::uint64_t total = 0;
        for (const SavestateEntry& entry : entries_) {
            total += entry.size;
        }
        Widgets::Text("%zu states, %s", entries_.size(), SavestateByteCountText(total).c_str());
        ImGui::SameLine();
        if (Widgets::Button("Refresh")) {
            // The count above is already drawn, so it follows a forced refresh one frame later,
            // while the table below shows the new entries at once.
            RefreshListing(true);
        }
        if (!listingError_.empty()) {
            Widgets::TextWrappedColored(kErrorColour, "%s", listingError_.c_str());
        }
        if (!entries_.empty()) {
            Widgets::TextWrapped("Select a state to use with Load last state.");
            DrawStateTable();
        }
    }

    void DrawStateTable() {
        // Height in text lines: up to eight entries plus the header. Three states give 4 lines;
        // twenty give 9, and the rest scroll.
        const float rows = static_cast<float>(std::min<std::size_t>(entries_.size(), 8) + 1);
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                      ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
        // EndTable may be called only when BeginTable returned true, hence the early return.
        if (!ImGui::BeginTable("##SavestateList", 3, flags,
                               ImVec2(0.0f, ImGui::GetTextLineHeightWithSpacing() * rows))) {
            return;
        }
        // Keeps the header row in view while the entries scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("File", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("Saved", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        const std::optional<fs::path> last = library_->LastState();
        // The file clock need not share the system clock's epoch. Both are read once, side by
        // side, so that all rows convert their file times from the same pair of moments.
        const fs::file_time_type fileNow = fs::file_time_type::clock::now();
        const auto systemNow = std::chrono::system_clock::now();
        for (const SavestateEntry& entry : entries_) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            const std::string name = PathToUtf8(entry.path.filename());
            // The highlight compares with the copy taken before the loop, so a click moves it on
            // the next frame.
            if (Widgets::Selectable(name.c_str(), last && *last == entry.path, ImGuiSelectableFlags_SpanAllColumns)) {
                library_->SetLastState(entry.path);
            }
            ImGui::TableSetColumnIndex(1);
            Widgets::Text("%s", SavestateFileTimeText(entry.modified, fileNow, systemNow).c_str());
            ImGui::TableSetColumnIndex(2);
            Widgets::Text("%s", SavestateByteCountText(entry.size).c_str());
        }
        ImGui::EndTable();
    }

    void DrawStatus() {
        const std::optional<SavestateOutcome> outcome = library_->LastOutcome();
        const std::string preferences = library_->PreferencesError();
        // With neither an outcome nor a preferences error, the heading is left out as well.
        if (!outcome && preferences.empty()) {
            return;
        }
        Widgets::SeparatorText("Status");
        if (outcome) {
            if (outcome->succeeded) {
                Widgets::TextWrapped("%s", outcome->message.c_str());
            } else {
                Widgets::TextWrappedColored(kErrorColour, "%s", outcome->message.c_str());
            }
        }
        if (!preferences.empty()) {
            Widgets::TextWrappedColored(kErrorColour, "Preferences: %s", preferences.c_str());
        }
    }

    void RefreshListing(bool force) {
        const auto now = std::chrono::steady_clock::now();
        const fs::path folder = library_->Directory();
        // Drawing happens every frame, so the cached entries are kept until a forced refresh, a
        // different folder or the time since the last listing calls for new ones. The folder and
        // time used for this check are the ones recorded below.
        if (!SavestateListingDue(force, folder, listedDirectory_, listedAt_, now)) {
            return;
        }
        entries_ = library_->List(&listingError_);
        listedDirectory_ = folder;
        listedAt_ = now;
    }

    void OpenBrowser(BrowseMode mode, const fs::path& start) {
        // The mode must be set before ShowFolder, which reads it to decide what to list.
        browseMode_ = mode;
        ShowFolder(NearestExistingFolder(start));
    }

    void ShowFolder(const fs::path& folder) {
        browserDirectory_ = folder;
        // Zeroing the buffer and copying at most 1023 of its 1024 bytes leaves a terminator at the
        // end. Only the text in the field is cut; browserDirectory_ keeps the full path for "Up"
        // and "Use this folder".
        pathBuffer_.fill('\0');
        const std::string text = PathToUtf8(folder);
        const std::string_view cut = CutUtf8(text, kPathBufferBytes - 1);
        std::memcpy(pathBuffer_.data(), cut.data(), cut.size());
        browserEntries_ = SavestateBrowserEntries(folder, browseMode_ == BrowseMode::StateFile, &browserError_);
    }

    void DrawBrowser() {
        const char* title = browseMode_ == BrowseMode::Folder ? "Choose the save-state folder" : "Choose a save state";
        // The popup is opened and sized once, on the first frame after a mode is set, so a later
        // resize by the user is kept. The size applies to the next window begun, so the modal has
        // to follow.
        if (!ImGui::IsPopupOpen(title)) {
            ImGui::OpenPopup(title);
            ImGui::SetNextWindowSize(ImVec2(720.0f, 520.0f));
        }
        if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            browseMode_ = BrowseMode::None;  // closed by other means
            return;
        }
        DrawBrowserBody();
        ImGui::EndPopup();
    }

    void DrawBrowserBody() {
        ImGui::SetNextItemWidth(ImGui::GetWindowWidth() - 140.0f);  // room for "Go" and "Up"
        // Returns true on Enter only. Typing changes just the buffer, and the browser moves when
        // Enter or "Go" is pressed.
        const bool entered = ImGui::InputText("##SavestateBrowsePath", pathBuffer_.data(), pathBuffer_.size(),
                                              ImGuiInputTextFlags_EnterReturnsTrue);
        // Refers to the item drawn last, so nothing may be drawn between it and the text field.
        Widgets::RecordLastItem("##SavestateBrowsePath");
        ImGui::SameLine();
        if (Widgets::Button("Go") || entered) {
            ShowFolder(PathFromUtf8(pathBuffer_.data()));
        }
        ImGui::SameLine();
        if (Widgets::Button("Up")) {
            // The parent of a root such as "/" is the root itself, so "Up" merely lists it again
            // there.
            ShowFolder(browserDirectory_.parent_path());
        }
        if (!browserError_.empty()) {
            Widgets::TextWrappedColored(kErrorColour, "%s", browserError_.c_str());
        }
        // One and a half button rows. Passed as a negative height, it makes the list fill the
        // window except for that strip, where the buttons go.
        const float below = ImGui::GetFrameHeightWithSpacing() * 1.5f;
        // The move waits until the loop is over, because ShowFolder replaces browserEntries_, the
        // vector being walked.
        std::optional<fs::path> openFolder;
        if (ImGui::BeginChild("##SavestateBrowseEntries", ImVec2(0.0f, -below), true)) {
            for (const fs::directory_entry& entry : browserEntries_) {
                std::error_code ignored;
                // The error-code form gives false instead of throwing when the entry cannot be
                // queried, and the entry then appears without the folder mark.
                const bool folder = entry.is_directory(ignored);
                const std::string name = PathToUtf8(entry.path().filename());
                const std::string label = folder ? "[folder] " + name : name;
                if (!Widgets::Selectable(label.c_str(), false)) {
                    continue;
                }
                if (folder) {
                    openFolder = entry.path();
                } else {
                    // Only a choice: the user loads it with a load button or F8.
                    library_->SetLastState(entry.path());
                    browseMode_ = BrowseMode::None;
                    ImGui::CloseCurrentPopup();
                }
            }
        }
        // Unlike EndTable and EndPopup, EndChild must be called even when BeginChild returned
        // false.
        ImGui::EndChild();
        if (openFolder) {
            ShowFolder(*openFolder);
        }
        DrawBrowserButtons();
    }

    void DrawBrowserButtons() {
        if (browseMode_ == BrowseMode::Folder) {
            if (Widgets::Button("Use this folder")) {
                // The browser closes only if the library accepts the folder. Otherwise it stays
                // open for another choice, and DrawSave shows the error text.
                if (library_->SetDirectory(browserDirectory_, &folderError_)) {
                    listedAt_ = {};
                    browseMode_ = BrowseMode::None;
                    ImGui::CloseCurrentPopup();
                    return;
                }
            }
            ImGui::SameLine();
        }
        // The mode is already None when a state file was picked earlier in this frame, so no
        // button is drawn for a popup that is closing.
        if (browseMode_ != BrowseMode::None && Widgets::Button("Cancel")) {
            browseMode_ = BrowseMode::None;
            ImGui::CloseCurrentPopup();
        }
    }

    std::shared_ptr<SavestateLibrary> library_;
    std::vector<SavestateEntry> entries_;
    std::string listingError_;
    fs::path listedDirectory_;
    std::chrono::steady_clock::time_point listedAt_{};  // the epoch forces a new listing
    // Kept between frames because SetDirectory runs on a single click, while the message has to be
    // drawn on each frame after it.
    std::string folderError_;
    BrowseMode browseMode_ = BrowseMode::None;
    fs::path browserDirectory_;
    std::array<char, kPathBufferBytes> pathBuffer_{};
    std::vector<fs::directory_entry> browserEntries_;
    std::string browserError_;
};

}  // namespace

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSavestatePanel(
    std::shared_ptr<SavestateLibrary> library) {
    // The panel uses the library without checking it, so a null one must be turned away here.
    if (!library) {
        return nullptr;
    }
    return std::make_shared<SavestatePanel>(std::move(library));
}

}  // namespace WexorNativeGame
