/*
 * Fits an image, centred and with its aspect kept, into the whole window or into a given rectangle
 * of it. The image's axes are swapped on the way: its height runs along the output width, so the
 * output ratio is imageHeight to imageWidth. Both entry points finish in WithScissor, which adds
 * an integer scissor confined to the window; unusable sizes return a value-initialised rectangle
 * instead.
 */
#include "frelk/backends/vulkan/NativePicaScanoutRectangle.h"

#include <algorithm>
#include <cmath>

namespace Frelk {
namespace {

NativePicaScanoutRectangle WithScissor(float x, float y, float width, float height, std::uint32_t windowWidth,
                                       std::uint32_t windowHeight) {
    NativePicaScanoutRectangle rectangle{x, y, width, height};
    // The edges round outward so that partly covered pixels stay inside the scissor: x = 10.5 with
    // width 100 spans 10 to 111 in a wide enough window.
    const double left = std::max(0.0, std::floor(static_cast<double>(x)));
    const double top = std::max(0.0, std::floor(static_cast<double>(y)));
    const double right = std::min(static_cast<double>(windowWidth), std::ceil(static_cast<double>(x + width)));
    const double bottom = std::min(static_cast<double>(windowHeight), std::ceil(static_cast<double>(y + height)));
    rectangle.scissorX = static_cast<std::int32_t>(left);
    rectangle.scissorY = static_cast<std::int32_t>(top);
    // A rectangle wholly outside the window leaves right at or below left; it gets zero size, as a
    // negative difference must not reach the unsigned cast.
    rectangle.scissorWidth = right > left ? static_cast<std::uint32_t>(right - left) : 0u;
    rectangle.scissorHeight = bottom > top ? static_cast<std::uint32_t>(bottom - top) : 0u;
    return rectangle;
}

}  // namespace

NativePicaScanoutRectangle FitNativePicaScanout(std::uint32_t windowWidth, std::uint32_t windowHeight,
                                                std::uint32_t imageWidth, std::uint32_t imageHeight) {
    if (windowWidth == 0 || windowHeight == 0 || imageWidth == 0 || imageHeight == 0) {
        return {};
    }
    const float W = static_cast<float>(windowWidth);
    const float H = static_cast<float>(windowHeight);
    const float w = static_cast<float>(imageWidth);
    const float h = static_cast<float>(imageHeight);
    // Tries full width first, then full height if that overflows. A 240x400 image in a 1920x1080
    // window would need height 1152, so it becomes 1800x1080 with x = 60.
    float width = W;
    float height = W * w / h;
    if (height > H) {
        height = H;
        width = H * h / w;
    }
    return WithScissor((W - width) * 0.5f, (H - height) * 0.5f, width, height, windowWidth, windowHeight);
}

NativePicaScanoutRectangle FitNativePicaScanoutInto(float rectX, float rectY, float rectWidth, float rectHeight,
                                                    std::uint32_t windowWidth, std::uint32_t windowHeight,
                                                    std::uint32_t imageWidth, std::uint32_t imageHeight) {
    const float aspect = static_cast<float>(imageHeight) / static_cast<float>(std::max(imageWidth, 1u));
    // The negated comparisons also reject NaN, which a plain <= 0 test would let through. A zero
    // imageHeight gives aspect 0 and stops here, before the division by aspect below.
    if (!(aspect > 0.0f) || !std::isfinite(aspect) || !(rectWidth > 0.0f) || !(rectHeight > 0.0f)) {
        return {};
    }
    const float width = std::min(rectHeight * aspect, rectWidth);
    const float height = width / aspect;
    return WithScissor(rectX + (rectWidth - width) * 0.5f, rectY + (rectHeight - height) * 0.5f, width, height,
                       windowWidth, windowHeight);
}

}  // namespace Frelk
