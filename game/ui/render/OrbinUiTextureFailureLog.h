#pragma once

// One log line per UI texture key that failed to draw, the first time it fails: a stale identity or a
// truncated texture costs only its primitives, and its key must not flood the log frame after frame.
// Render side only, like the renderer's lookups.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "game/ui/render/OrbinUiRastelRenderer.h"

namespace wexor::ui {

class OrbinUiTextureFailureLog {
public:
    // Writes "<prefix>UI texture <key> skipped: <message>" to `out` for every key not logged before;
    // answers how many lines it wrote.
    std::size_t Log(std::span<const OrbinUiTextureFailure> failures, std::string_view prefix, std::FILE* out = stderr);
    std::size_t LoggedKeys() const { return mLogged.size(); }

private:
    std::unordered_set<std::string> mLogged;
};

// Whether a false Render must end the caller's overlay: an overlay or draw failure does, missing or
// invalid textures do not (the rest of the list was drawn).
inline bool IsFatalOrbinUiRenderFailure(OrbinUiRenderFailure failure) {
    return failure == OrbinUiRenderFailure::Overlay || failure == OrbinUiRenderFailure::Draw;
}

}  // namespace wexor::ui
