#pragma once

// The UI renderer's drawing side on the renderer host's rendering API: the overlay pass of the title
// render backend (when the same object offers one), the legacy combiner shaders for the three UI programs
// (vertex colour, texture times vertex colour, and the textured one whose combined colour is clamped and
// rounded to bytes), and textures sampled linearly with clamp-to-edge at LOD 0. Positions arrive in clip
// space, so every draw sets the identity transform. Runs on the render side only.

#include <cstdint>
#include <span>
#include <string>

#include "game/ui/render/UiRenderBackend.h"

namespace Frelk {
class GfxRenderingAPI;
struct ShaderProgram;
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace wexor::ui {

// The second combiner word of the saturated UI shader: special mode 0xFFFE in bits 17 to 32.
inline constexpr std::uint64_t kOrbinUiSaturatedShaderBits = 0x1FFFC0000ull;

class RastelUiRenderBackend : public Wexor::Renderer::UiRenderBackend {
public:
    // The API is borrowed; its title-render-backend side is found once here.
    explicit RastelUiRenderBackend(Frelk::GfxRenderingAPI& api);

    bool PrepareUiOverlay(const Wexor::Renderer::UiOverlayViewport& viewport, std::string* error) override;
    bool IsUiFramebufferYInverted() const override;
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                                  std::string* error) override;
    void DeleteUiTexture(std::uint32_t id) override;
    bool DrawUiTriangles(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                         std::string* error) override;
    bool DrawUiTrianglesSaturated(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                                  std::string* error) override;

    Frelk::GfxRenderingAPI& RenderingApi() const { return *mApi; }

private:
    bool Draw(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId, bool saturated,
              std::string* error);
    Frelk::ShaderProgram* ResolveShader(bool textured, bool saturated, std::string* error);
    bool SelectUiSampler(std::string* error);

    Frelk::GfxRenderingAPI* mApi;
    Frelk::Wexor::TitleRenderBackend* mTitle;
    Frelk::ShaderProgram* mSolidShader = nullptr;
    Frelk::ShaderProgram* mTexturedShader = nullptr;
    Frelk::ShaderProgram* mSaturatedShader = nullptr;
};

}  // namespace wexor::ui
