/*
 * Draws the controls for loading and dumping textures, with the two folders and the runtime's
 * status. Folder edits go to draft texts in the panel state and reach the settings only on Enter
 * or through one of the two folder buttons, while the checkboxes write to the settings at once.
 * Each frame starts by syncing the drafts with folders changed elsewhere and ends with a fresh
 * status snapshot. The return value tells the caller that settings were written.
 */
#include "frelk/wexor/settings_panel/VavareTexturePackPanel.h"

#include <cstddef>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// Room for typical folders before the first resize; the field then grows the string as needed.
constexpr std::size_t kMinimumDirectoryRoom = 256;
// Counts the terminator, so the reservation below asks for 263 characters.
constexpr std::size_t kDirectoryInputBytes = 264;

// Keeps the string's length equal to the field's text and hands ImGui the string's (new) storage.
int ResizeStringInput(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // Resizing may move the storage, so Buf has to be taken again afterwards; ImGui would
        // otherwise write to the old buffer. BufTextLen leaves out the terminator, as the string's
        // length does.
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// A one-line folder field editing `text` in place; true when Enter was pressed in it.
bool DrawDirectoryInput(const char* label, std::string& text) {
    // Reserved before data() is passed on, since a reallocation would invalidate that pointer.
    if (text.capacity() < kMinimumDirectoryRoom) {
        text.reserve(kDirectoryInputBytes - 1);
    }
    // ImGui's buffer size includes the terminator, hence capacity() + 1. Typing alone returns
    // false; text entered without Enter waits in the draft for the Apply folders button.
    const bool entered = ImGui::InputTextWithHint(
        label, "Vavare default", text.data(), text.capacity() + 1,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, ResizeStringInput, &text);
    PanelWidgets::RecordLastItem(label);
    return entered;
}

void SyncFolderTexts(const VavareTexturePackSettings& settings, VavareTexturePackPanelState& state) {
    // Settings are compared with the values last seen, not with the drafts. If the setting is A
    // and the user has typed B, the last seen value is still A and the typing survives. A change
    // from elsewhere replaces both drafts.
    if (state.synced && state.lastLoadDirectory == settings.LoadDirectory &&
        state.lastDumpDirectory == settings.DumpDirectory) {
        return;
    }
    state.loadFolderText = settings.LoadDirectory;
    state.lastLoadDirectory = settings.LoadDirectory;
    state.dumpFolderText = settings.DumpDirectory;
    state.lastDumpDirectory = settings.DumpDirectory;
    state.synced = true;
}

void DrawRuntimeStatus(const VavareTexturePackPanelState& state) {
    const ::Wexor::Renderer::VavareTexturePackStatus status =
        ::Wexor::Renderer::VavareTexturePackRuntime::Instance().Snapshot();
    ImGui::SeparatorText("Resolved paths");
    PanelWidgets::TextWrapped("Load: %s", status.loadPath.c_str());
    PanelWidgets::TextWrapped("Dump: %s", status.dumpPath.c_str());
    PanelWidgets::Text("Indexed: %zu  Loaded: %zu  Loading: %zu  Failed: %zu",
                       static_cast<std::size_t>(status.indexedTextures),
                       static_cast<std::size_t>(status.loadedTextures), static_cast<std::size_t>(status.pendingLoads),
                       static_cast<std::size_t>(status.failedTextures));
    PanelWidgets::Text(
        "PBR materials: %zu indexed  %zu loaded  %zu failed", static_cast<std::size_t>(status.indexedMaterials),
        static_cast<std::size_t>(status.loadedMaterials), static_cast<std::size_t>(status.failedMaterials));
    if (status.indexing) {
        PanelWidgets::TextDisabled("Indexing texture and material files...");
    }
    PanelWidgets::Text("Dumped: %zu  Pending dumps: %zu", static_cast<std::size_t>(status.dumpedTextures),
                       static_cast<std::size_t>(status.pendingDumps));
    if (status.compressedTextures != 0) {
        PanelWidgets::TextDisabled("DDS/KTX awaiting compressed GPU upload: %zu",
                                   static_cast<std::size_t>(status.compressedTextures));
    }
    // An error from the runtime takes the place of the panel's own message, which shows again once
    // the error is gone.
    if (!status.lastError.empty()) {
        PanelWidgets::TextWrapped("Error: %s", status.lastError.c_str());
    } else if (!state.status.empty()) {
        PanelWidgets::TextDisabled("%s", state.status.c_str());
    }
}

}  // namespace

bool DrawVavareTexturePackPanel(VavareTexturePackSettings& settings, VavareTexturePackPanelState& state) {
    SyncFolderTexts(settings, state);

    bool switched = PanelWidgets::Checkbox("Load custom textures", &settings.LoadCustomTextures);
    switched |= PanelWidgets::Checkbox("Dump native textures", &settings.DumpTextures);

    ImGui::SeparatorText("Folders");
    // Either field's Enter applies both folders. The |= on the next line makes sure that the
    // second field is drawn even when the first returned true.
    bool apply = DrawDirectoryInput("Custom texture folder", state.loadFolderText);
    apply |= DrawDirectoryInput("Texture dump folder", state.dumpFolderText);

    apply |= PanelWidgets::Button("Apply folders");
    ImGui::SameLine();
    if (PanelWidgets::Button("Use Vavare defaults")) {
        state.loadFolderText.clear();
        state.dumpFolderText.clear();
        // Takes the same path as the apply button, so cleared drafts are stored in the settings in
        // this frame.
        apply = true;
    }

    bool changed = switched;
    if (apply) {
        settings.LoadDirectory = state.loadFolderText;
        settings.DumpDirectory = state.dumpFolderText;
        // Recorded as seen, so the next SyncFolderTexts does not take the panel's own write for an
        // outside change.
        state.lastLoadDirectory = settings.LoadDirectory;
        state.lastDumpDirectory = settings.DumpDirectory;
        // Applying reports a change even when the folder texts are the same as before.
        changed = true;
    }

    // A reload writes no setting and so leaves changed alone. It comes before the status block so
    // that its message can show in the same frame.
    if (PanelWidgets::Button("Reload custom textures")) {
        ::Wexor::Renderer::VavareTexturePackRuntime::Instance().Reload();
        state.status = "Custom texture and material reload requested";
    }

    DrawRuntimeStatus(state);
    return changed;
}

}  // namespace Frelk::Wexor
