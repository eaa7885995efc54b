#pragma once
// The browser through which a tool picks one observed texture: a count line, the order of the list, a
// drop-down of every observed texture with the tool's tags, previous and next buttons, and a pixel
// preview of the selected texture. The tool keeps one TextureCatalogSelectionState per browser and
// passes it back every frame; the browser keeps nothing of its own.
//
// GUI thread only, inside an ImGui window.
#include <cstddef>
#include <optional>
#include <span>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

struct TextureCatalogViewerResult {
    std::optional<TextureCatalogEntry> selected;  // empty only when the catalog is
    bool changed = false;                         // a row or a previous/next button selected a texture
};

// Draws the browser over a snapshot of TextureCatalogRuntime. The drop-down is `rows` rows high: one
// for 0, at most 32.
TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags, std::size_t rows);

}  // namespace Frelk::Wexor
