/*
 * Computes the pixel size at which the game is rendered and the rectangle its image takes in the
 * available area. A FrameSize from the resolution settings or a low-resolution mode can be passed
 * on for an integer scale factor, and size and factor together give the placement. The functions
 * keep no state, so a result depends on the arguments alone. Sizes are rounded down.
 */
#include "frelk/gui/GameViewport.h"

#include <algorithm>
#include <cmath>

namespace Frelk {

namespace {

// The widest render target the rules allow; 8096 (not 8192) is the stored limit configurations rely on.
constexpr std::uint32_t kMinWidth = 320;
constexpr std::uint32_t kMaxWidth = 8096;
constexpr std::uint32_t kMinHeight = 240;
constexpr std::uint32_t kMaxHeight = 4320;

// Floor of a non-negative finite value as an unsigned size; anything else is 0, which the clamps lift.
std::uint32_t FloorSize(double value) {
    if (!std::isfinite(value) || value <= 0.0) {
        return 0;
    }
    // The cap comes before the cast because converting a double beyond the unsigned range is
    // undefined behaviour.
    return static_cast<std::uint32_t>(std::min(std::floor(value), 4294967295.0));
}

std::uint32_t DivideOrZero(std::uint32_t dividend, std::uint32_t divisor) {
    return divisor == 0 ? 0 : dividend / divisor;
}

}  // namespace

// A vertical pixel count fixes the height and derives the width: 480 lines at 16:9 give 16 * (480
// / 9) = 853.3, so 853. Without the toggle and without a valid aspect, the current size is just
// clamped.
FrameSize ApplyResolutionChanges(const AdvancedResolution& settings, FrameSize current, float availX, float availY) {
    const bool validAspect = settings.aspectX > 0.0f && settings.aspectY > 0.0f;
    FrameSize size = current;
    if (settings.verticalToggle) {
        const double lines = settings.verticalPixelCount;
        size.height = FloorSize(lines);
        if (validAspect) {
            size.width = FloorSize(settings.aspectX * (lines / settings.aspectY));
        } else if (availY > 0.0f) {
            size.width = FloorSize(availX * lines / availY);
        }
    } else if (validAspect) {
        const double viewportWidth = std::trunc(availX);
        const double viewportHeight = std::trunc(availY);
        // An area wider than the aspect keeps the height and derives the width: 4:3 in a 1920x800
        // area with height 800 gives 1066. Otherwise the width is kept. A zero area width makes
        // the quotient infinite or NaN, the test fails and the width is kept too.
        if (viewportHeight / viewportWidth < static_cast<double>(settings.aspectY) / settings.aspectX) {
            size.width = FloorSize(settings.aspectX * (static_cast<double>(size.height) / settings.aspectY));
        } else {
            size.height = FloorSize(settings.aspectY * (static_cast<double>(size.width) / settings.aspectX));
        }
    }
    // Each side is clamped by itself, so the limits win over the aspect: 100 lines at 16:9 give
    // 177x100, which becomes 320x240.
    return {std::clamp(size.width, kMinWidth, kMaxWidth), std::clamp(size.height, kMinHeight, kMaxHeight)};
}

// Modes 2 and 3 fix the height and follow the shape of the area: 1280x720 in mode 2 gives 426x240.
// Nothing is clamped here, so a zero availY yields width 0.
FrameSize LowResDimensions(std::int32_t mode, FrameSize current, float availX, float availY) {
    switch (mode) {
        case 1:
            return {320, 240};
        case 2:
            return {FloorSize(static_cast<double>(availX) * 240.0 / availY), 240};
        case 3:
            return {FloorSize(static_cast<double>(availX) * 480.0 / availY), 480};
        default:
            return current;
    }
}

// The tighter side decides the fit: 320x240 in 1920x1080 is bound by height, and 1080 / 240 gives
// 4. The result is at least 1, even if the viewport is smaller than the image.
std::int16_t GetIntegerScaleFactor(const IntegerScale& settings, FrameSize dimensions, std::uint32_t viewportWidth,
                                   std::uint32_t viewportHeight) {
    const bool heightBound = static_cast<float>(viewportHeight) / static_cast<float>(viewportWidth) <
                             static_cast<float>(dimensions.height) / static_cast<float>(dimensions.width);
    const std::int64_t fit =
        heightBound ? DivideOrZero(viewportHeight, dimensions.height) : DivideOrZero(viewportWidth, dimensions.width);
    std::int64_t factor = 0;
    if (settings.fitAutomatically) {
        factor = fit + settings.exceedBoundsBy;
    } else {
        factor = settings.factor;
        if (settings.neverExceedBounds && factor > fit) {
            factor = fit;
        }
    }
    return std::max<std::int16_t>(static_cast<std::int16_t>(factor), 1);
}

GameImageRect PlaceGameImage(GameImageFit fit, FrameSize dimensions, std::int16_t factor, float availX, float availY) {
    const auto centre = [](float avail, float extent) { return std::floor(avail / 2.0f - extent / 2.0f); };
    switch (fit) {
        case GameImageFit::LowRes320: {
            const float width = availY * 320.0f / 240.0f;
            return {centre(availX, width), 0.0f, width, availY};
        }
        case GameImageFit::PixelPerfect: {
            // An image larger than the area gets a negative origin, so the excess is split over
            // both sides: width 1280 in 1000 gives x = -140.
            const float width = static_cast<float>(dimensions.width) * factor;
            const float height = static_cast<float>(dimensions.height) * factor;
            return {centre(availX, width), centre(availY, height), width, height};
        }
        case GameImageFit::KeepAspect: {
            const float w = static_cast<float>(dimensions.width);
            const float h = static_cast<float>(dimensions.height);
            // Both candidates are computed and the one that overflows is cut back below. For
            // 320x240 in 1280x720 both come out as 960; y would be -120, so the height becomes 720
            // and the image sits at x = 160.
            GameImageRect rect{0.0f, 0.0f, availY * w / h, availX * h / w};
            rect.x = centre(availX, rect.width);
            rect.y = centre(availY, rect.height);
            // Written as a negation so that NaN, which a 0x0 size produces, also falls back to the
            // full extent.
            if (!(rect.x >= 0.0f)) {
                rect.x = 0.0f;
                rect.width = availX;
            }
            if (!(rect.y >= 0.0f)) {
                rect.y = 0.0f;
                rect.height = availY;
            }
            return rect;
        }
        case GameImageFit::Fill:
            break;
    }
    return {0.0f, 0.0f, availX, availY};
}

// A 1280-wide window with 2560 drawable pixels gives 2. A width below 1 would make the division
// meaningless, so it counts as unscaled.
float InterfacePixelRatioFor(int windowWidth, int drawableWidth) {
    if (windowWidth < 1) {
        return 1.0f;
    }
    return std::clamp(static_cast<float>(drawableWidth) / static_cast<float>(windowWidth), 1.0f, 4.0f);
}

}  // namespace Frelk
