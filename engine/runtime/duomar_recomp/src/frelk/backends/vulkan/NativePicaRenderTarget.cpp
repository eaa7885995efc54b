/*
 * Turns a draw view and a render scale into the key of a render target, and key dimensions into
 * the pixel extent of that target. The key stores the scale as whole permille, so nearby float
 * scales that round alike give the same key field. Only the extent path clamps the scale, so two
 * different permille values can still lead to one extent.
 */
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"

#include <cmath>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {

namespace {

// Nearest, halves away from zero (std::round), and never below 1.
std::uint32_t ScaledComponent(float scale, double pixels) {
    const double scaled = std::round(static_cast<double>(scale) * pixels);
    return scaled < 1.0 ? 1u : static_cast<std::uint32_t>(scaled);
}

}  // namespace

std::uint16_t NativePicaRenderScalePermille(float renderScale) {
    // A NaN or infinite scale counts as 1.0, the same fallback that ClampNativePicaRenderScale
    // uses.
    if (!std::isfinite(renderScale)) {
        return 1000;
    }
    // Rounds to the nearest permille, so 1.5 gives 1500 and 0.33333334 gives 333. Both ends
    // saturate before the cast, because converting a double outside the uint16_t range is
    // undefined.
    const double permille = std::round(static_cast<double>(renderScale * 1000.0f));
    if (permille <= 0.0) {
        return 0;
    }
    return permille >= 65535.0 ? std::uint16_t{65535} : static_cast<std::uint16_t>(permille);
}

namespace {

NativePicaRenderTargetKey MakeKey(const RendererDuomar::PicaDrawView& view, std::uint16_t renderScalePermille) {
    NativePicaRenderTargetKey key;
    key.namespaceId = view.namespaceId;
    key.colorAddress = view.colorPhysicalAddress;
    key.depthAddress = view.depthPhysicalAddress;
    key.width = view.framebufferWidth;
    key.height = view.framebufferHeight;
    key.colorFormat = view.colorFormat;
    key.depthFormat = view.depthFormat;
    key.renderScalePermille = renderScalePermille;
    return key;
}

}  // namespace

NativePicaRenderTargetKey MakeNativePicaRenderTargetKey(const RendererDuomar::PicaDrawView& view, float renderScale) {
    return MakeKey(view, NativePicaRenderScalePermille(renderScale));
}

NativePicaRenderTargetKey MakeNativePicaRenderTargetKey(const RendererDuomar::PicaDrawView& view, float renderScale,
                                                        NativePicaRenderScalePermilleMemo& permilles) {
    return MakeKey(view, permilles.Permille(renderScale));
}

float ClampNativePicaRenderScale(float renderScale) {
    if (!std::isfinite(renderScale)) {
        return 1.0f;
    }
    constexpr float kMinimum = 0.33333334f;
    if (renderScale < kMinimum) {
        return kMinimum;
    }
    return renderScale > 2.0f ? 2.0f : renderScale;
}

VkExtent2D DeriveNativePicaTargetExtent(std::uint16_t keyWidth, std::uint16_t keyHeight, VkExtent2D screen,
                                        float renderScale) {
    const float s = ClampNativePicaRenderScale(renderScale);
    // For a 480x400 key the extent follows the screen with its axes swapped: screen height sets
    // the target width, and is doubled when below 480. A 400x240 screen at scale 2 gives along =
    // 480 and a 960x800 target. If either screen side is zero, the key's own size is scaled
    // instead.
    if (keyWidth == 480 && keyHeight == 400 && screen.width != 0 && screen.height != 0) {
        const double along = screen.height < 480 ? 2.0 * screen.height : static_cast<double>(screen.height);
        return {ScaledComponent(s, along), ScaledComponent(s, screen.width)};
    }
    return {ScaledComponent(s, keyWidth), ScaledComponent(s, keyHeight)};
}

}  // namespace Frelk
