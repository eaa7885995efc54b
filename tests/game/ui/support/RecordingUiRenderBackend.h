#pragma once

// A UI render backend that records every call, and a texture provider answered from a table: the UI
// renderer's tests state what reaches the backend and how often the provider is asked.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/ui/render/UiRenderBackend.h"
#include "game/ui_model/UiTextureProvider.h"

namespace wexor::test {

class RecordingUiRenderBackend : public Wexor::Renderer::UiRenderBackend {
public:
    struct Texture {
        std::uint32_t id = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::vector<std::uint8_t> rgba;
    };
    struct DrawCall {
        std::vector<Wexor::Renderer::UiOverlayVertex> vertices;
        std::uint32_t textureId = 0;
        bool saturated = false;
    };

    bool PrepareUiOverlay(const Wexor::Renderer::UiOverlayViewport& viewport, std::string* error) override;
    bool IsUiFramebufferYInverted() const override;
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                                  std::string* error) override;
    void DeleteUiTexture(std::uint32_t id) override;
    bool DrawUiTriangles(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                         std::string* error) override;
    bool DrawUiTrianglesSaturated(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                                  std::string* error) override;

    // The script.
    bool yInverted = false;
    bool overlayFails = false;
    bool uploadFails = false;
    int drawFailsAt = 0;  // 1: the next draw fails; counts down with every draw

    // What happened, in order.
    std::vector<std::string> calls;  // "PrepareUiOverlay", "IsUiFramebufferYInverted", "Create", "Delete(id)", "Draw"
    std::vector<Wexor::Renderer::UiOverlayViewport> viewports;
    std::vector<Texture> created;
    std::vector<std::uint32_t> deleted;
    std::vector<DrawCall> draws;
    mutable int yQueries = 0;

private:
    bool Draw(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId, bool saturated,
              std::string* error);
    std::uint32_t nextId_ = 1;
};

// Answers Resolve from `textures` by key (absent keys fail with "no such texture"), counting the calls
// per key; Revision() returns `revision`.
class TableUiTextureProvider : public ui::UiTextureProvider {
public:
    bool Resolve(const ui::UiTextureIdentity& identity, ui::UiTexturePixels& pixels, std::string* error) const override;
    std::uint64_t Revision() const override { return revision; }

    std::map<std::string, ui::UiTexturePixels> textures;
    std::uint64_t revision = 0;
    mutable std::map<std::string, int> resolves;
    mutable int totalResolves = 0;
};

// A width × height texture whose pixel (x, y) is {x, y, seed, 255 - seed}.
ui::UiTexturePixels PatternPixels(std::uint16_t width, std::uint16_t height, std::uint8_t seed,
                                  bool replacementPending = false);

}  // namespace wexor::test
