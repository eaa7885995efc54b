#pragma once

// The narrow drawing interface of the UI renderer: make the overlay target current with a viewport,
// create and delete RGBA8 textures, and draw triangle lists whose positions are already in clip space.
// Every operation runs on the render side (the presentation closure). A failure answers false or 0 with
// a message in error when one is given; nothing throws.

#include <cstdint>
#include <span>
#include <string>

namespace Wexor::Renderer {

// Output pixels.
struct UiOverlayViewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One vertex: position in clip space (-1..1), texture coordinates, colour.
struct UiOverlayVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
static_assert(sizeof(UiOverlayVertex) == 32, "eight packed floats");

class UiRenderBackend {
public:
    virtual ~UiRenderBackend() = default;

    // Makes the overlay target current and sets the viewport, the scissor and the fixed state.
    virtual bool PrepareUiOverlay(const UiOverlayViewport& viewport, std::string* error) = 0;
    // Whether clip-space y must be negated for the current target.
    virtual bool IsUiFramebufferYInverted() const = 0;
    // A texture of width × height RGBA8 pixels, rows from the top; 0 on failure.
    virtual std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                                          std::string* error) = 0;
    // Ignores 0.
    virtual void DeleteUiTexture(std::uint32_t id) = 0;
    // A triangle list; texture id 0 draws the vertex colour alone.
    virtual bool DrawUiTriangles(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId,
                                 std::string* error) = 0;
    // As DrawUiTriangles, but the textured colour is clamped to 0..1 instead of wrapping, so a vertex alpha
    // above 1 brightens without overflow.
    virtual bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId,
                                          std::string* error) = 0;
};

}  // namespace Wexor::Renderer
