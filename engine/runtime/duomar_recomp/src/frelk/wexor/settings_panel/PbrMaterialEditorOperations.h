#pragma once
// The material editor page's own steps, private to the settings panels and their tests, which drive the
// selection, save and chooser logic without drawing. Each takes the page state and the pack status of
// the current frame.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "frelk/wexor/settings_panel/PbrMaterialEditor.h"

namespace Frelk::Wexor::PbrMaterialEditorOperations {

using PackStatus = ::Wexor::Renderer::VavareTexturePackStatus;

// Opens the material, unless it is already open from this pack; with unsaved changes or image loads in
// flight the choice waits in `pendingSelection` for the unsaved-changes question.
void RequestSelection(PbrMaterialEditorState& state, const PackStatus& status, std::uint64_t hash);
// Opens the material of the pack without asking; on failure the open one stays and `statusMessage` says why.
void SelectMaterial(PbrMaterialEditorState& state, const PackStatus& status, std::uint64_t hash);
// Saves the open document; on failure its `status` holds the reason.
bool Save(PbrMaterialEditorState& state, const PackStatus& status);
// The path field, chooser, load and clear controls and the preview of one image slot.
void DrawImage(PbrMaterialEditorState& state, const PackStatus& status, std::size_t slot);
// Lists the folder's subfolders and image files into the chooser.
void RefreshBrowser(PbrMaterialEditorState& state, const PackStatus& status, const std::filesystem::path& folder);

// A path as the text of a path field, cut to fit.
MaterialEditorPathText PathText(const std::filesystem::path& path);
// The path a NUL-terminated field holds.
std::filesystem::path PathFromText(const char* text);

// The weakly-canonical pack folder of the status; empty when it has none or it cannot be resolved.
std::filesystem::path PackRoot(const PackStatus& status);

}  // namespace Frelk::Wexor::PbrMaterialEditorOperations
