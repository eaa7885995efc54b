#pragma once
// A plain browser of the texture catalog for the settings pages: the number of textures, a combo of
// the observed textures with the tags the caller hands in, and previous and next buttons. The caller
// keeps one selection state per browser and passes it back every frame.
//
// GUI thread only.
#include <cstddef>
#include <optional>
#include <span>

#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

struct TextureCatalogSelectionState {
    std::optional<TextureCatalogEntry> selected;
};

struct TextureCatalogViewerResult {
    std::optional<TextureCatalogEntry> selected;
    bool changed = false;  // the selection changed in this frame
};

// Draws the browser over a snapshot of TextureCatalogRuntime; the combo's list shows at most `rows`
// rows, clamped to 1..32.
TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags, std::size_t rows);

}  // namespace Frelk::Wexor
