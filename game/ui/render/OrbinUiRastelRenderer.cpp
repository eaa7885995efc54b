#include "game/ui/render/OrbinUiRastelRenderer.h"

#include <utility>

namespace wexor::ui {

std::vector<PreparedUiTexture> OrbinUiRastelRenderer::PrepareTextures(std::span<const UiPrimitive>) {
    return {};
}

void OrbinUiRastelRenderer::Stage(std::vector<PreparedUiTexture>) {}

bool OrbinUiRastelRenderer::Render(std::span<const UiPrimitive> primitives, std::uint32_t, std::uint32_t,
                                   OrbinUiCanvasMode, std::vector<PreparedUiTexture> prepared, std::string* error) {
    Stage(std::move(prepared));
    if (primitives.empty()) {
        return true;
    }
    if (error != nullptr) {
        *error = "UI drawing is not available in this build";
    }
    return false;
}

}  // namespace wexor::ui
