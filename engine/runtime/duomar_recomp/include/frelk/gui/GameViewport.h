#pragma once
// The sizes the renderer GUI derives from the "Main Game" window and the resolution console variables:
// the frame host's render dimensions, the integer factor of pixel-perfect scaling, and where the game
// image sits in the window. Pure arithmetic on plain values; the GUI reads the console variables and
// the window and passes them in.
#include <cstdint>

namespace Frelk {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The ".AdvancedResolution." values the render dimensions follow.
struct AdvancedResolution {
    float aspectX = 16.0f;
    float aspectY = 9.0f;
    std::int32_t verticalPixelCount = 480;
    bool verticalToggle = false;
};

// Render dimensions of the advanced-resolution rules for a content region of availX x availY, starting
// from the current ones; the result is clamped to 320 ... 8096 by 240 ... 4320.
FrameSize ApplyResolutionChanges(const AdvancedResolution& settings, FrameSize current, float availX, float availY);

// Render dimensions for ".LowResMode": 1 is 320 x 240, 2 and 3 keep the region's aspect at 240 and 480
// lines; any other mode keeps the current dimensions.
FrameSize LowResDimensions(std::int32_t mode, FrameSize current, float availX, float availY);

// The ".AdvancedResolution.IntegerScale." values.
struct IntegerScale {
    bool fitAutomatically = false;
    std::int32_t factor = 1;
    bool neverExceedBounds = true;
    std::int32_t exceedBoundsBy = 0;
};

// The integer factor the game image is drawn at in pixel-perfect mode, at least 1.
std::int16_t GetIntegerScaleFactor(const IntegerScale& settings, FrameSize dimensions, std::uint32_t viewportWidth,
                                   std::uint32_t viewportHeight);

// How the game image fills the "Main Game" window.
enum class GameImageFit {
    Fill,          // the whole region
    LowRes320,     // ".LowResMode" 1: 4:3 at the region's height, centred
    PixelPerfect,  // the render dimensions times the integer factor, centred
    KeepAspect,    // the render dimensions' aspect, letter- or pillar-boxed
};

struct GameImageRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const GameImageRect&) const = default;
};

GameImageRect PlaceGameImage(GameImageFit fit, FrameSize dimensions, std::int16_t factor, float availX, float availY);

// Drawable pixels per window pixel, clamped to 1 ... 4; 1 for a window narrower than one pixel.
float InterfacePixelRatioFor(int windowWidth, int drawableWidth);

}  // namespace Frelk
