#pragma once
// Where the scanout draws the display image on the swapchain image: the viewport rectangle and the scissor
// that covers it. The display image is stored in portrait orientation (its height is the picture's width),
// so the picture keeps the aspect h:w of an image of extent (w, h). Pure functions.
#include <cstdint>

namespace Frelk {

struct NativePicaScanoutRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::int32_t scissorX = 0;
    std::int32_t scissorY = 0;
    std::uint32_t scissorWidth = 0;
    std::uint32_t scissorHeight = 0;

    bool Empty() const { return !(width > 0.0f && height > 0.0f) || scissorWidth == 0 || scissorHeight == 0; }
};

// The picture as large as the W×H swapchain allows, centred; empty when any side is 0.
NativePicaScanoutRectangle FitNativePicaScanout(std::uint32_t windowWidth, std::uint32_t windowHeight,
                                                std::uint32_t imageWidth, std::uint32_t imageHeight);

// The picture fitted into a screen rectangle of the screen probe's layout, centred in it; empty when the
// rectangle has no area or the image no aspect.
NativePicaScanoutRectangle FitNativePicaScanoutInto(float rectX, float rectY, float rectWidth, float rectHeight,
                                                    std::uint32_t windowWidth, std::uint32_t windowHeight,
                                                    std::uint32_t imageWidth, std::uint32_t imageHeight);

}  // namespace Frelk
