#pragma once
// The material editor page of the settings window: picks a PBR material of the active texture pack (or
// creates one for a texture the game drew), edits its numbers with a live preview in the running game,
// assigns and imports its image maps and saves it into the pack. The document it edits is
// frelk/wexor/materials/PbrMaterialDocument.h.
//
// Main (GUI) thread only; the texture-pack runtime is reached through its own thread-safe calls.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/materials/PbrMaterialDocument.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk::Wexor {

inline constexpr std::size_t kMaterialEditorPathBytes = 4096;
using MaterialEditorPathText = std::array<char, kMaterialEditorPathBytes>;

struct PbrMaterialEditorState {
    TextureCatalogSelectionState catalog;  // the browser of "Create from texture"
    std::vector<::Wexor::Renderer::VavareMaterialCatalogEntry> materials;
    std::uint64_t materialsGeneration = 0;  // the pack generation `materials` was fetched at
    std::optional<PbrMaterialDocument> document;
    std::optional<std::uint64_t> pendingSelection;  // asked for while the open one had unsaved changes
    std::array<MaterialEditorPathText, kMaterialImageSlots> imagePathText{};
    std::shared_ptr<const ::Wexor::Renderer::VavareTextureReplacement> ormPreview;
    MaterialEditorPathText browserFolderText{};
    std::vector<std::filesystem::directory_entry> browserEntries;  // folders first, then by file name
    std::int32_t browserSlot = -1;                                 // the slot the chooser fills; -1: closed
    std::string browserError;
    std::string statusMessage;  // the save confirmation or the failure to open a material
};

// Draws the page into the current window.
void DrawPbrMaterialEditor(PbrMaterialEditorState& state);

}  // namespace Frelk::Wexor
