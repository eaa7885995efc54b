#pragma once
// The computations behind the display and anti-aliasing sections of the Graphics page, kept apart from
// the widgets so they can be checked on their own: the requested-resolution presets and preview, the
// minimum typed output size, the display and gameplay sizes, the gameplay-resolution items, the render
// scale a slider position stands for, the anti-aliasing mode setter and the MSAA entry of a stored
// sample count. Pure apart from the validation the mode setter runs; never fails.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk::Wexor {

struct RequestedResolutionPreset {
    const char* label;
    std::uint32_t width;
    std::uint32_t height;
};

inline constexpr std::array<RequestedResolutionPreset, 8> kRequestedResolutionPresets{{
    {"800 x 600 (4:3)", 800, 600},
    {"1280 x 960 (4:3)", 1280, 960},
    {"1600 x 1200 (4:3)", 1600, 1200},
    {"1280 x 720 (720p)", 1280, 720},
    {"1600 x 900 (900p)", 1600, 900},
    {"1920 x 1080 (1080p)", 1920, 1080},
    {"2560 x 1440 (1440p)", 2560, 1440},
    {"3840 x 2160 (4K)", 3840, 2160},
}};

// Typed output sizes are raised to this on each axis; there is no upper bound.
inline constexpr std::uint32_t kMinimumOutputWidth = 320;
inline constexpr std::uint32_t kMinimumOutputHeight = 240;

// The lowest and highest render scale the gameplay controls offer.
inline constexpr float kMinimumRenderScale = 1.0f / 3.0f;
inline constexpr float kMaximumRenderScale = 2.0f;

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The index of the preset with exactly this size, if any.
std::optional<std::size_t> MatchingResolutionPreset(std::uint32_t width, std::uint32_t height);
// The matching preset's label, else for example "1366 x 768 (custom)".
std::string RequestedResolutionPreview(std::uint32_t width, std::uint32_t height);
// The output size stored for a typed one: each axis raised to its minimum.
PixelSize TypedOutputSize(int width, int height);

// The published output size; an axis not yet known (0) falls back to the GUI's display size times its
// framebuffer scale, rounded, at least 1.
PixelSize DisplaySizeFor(const GraphicsDisplayMetrics& metrics, float guiWidth, float guiHeight, float guiScaleX,
                         float guiScaleY);
// The fraction of the display gameplay renders at: set by the upscaler's quality in upscaler mode,
// else the render scale (1 when not finite), clamped to what each offers.
float CurrentGameplayScale(const GraphicsSettings& settings);
// `display` scaled on each axis, rounded half away from zero, at least 1.
PixelSize ScaledSize(float scale, PixelSize display);
// "W x H".
std::string PixelSizeText(PixelSize size);

struct GameplayResolutionItem {
    std::uint32_t candidateHeight = 0;
    float factor = 1.0f;  // the render scale the item stores
    PixelSize size;
    std::string label;  // for example "1280 x 720 (720p)"
};
// The offered candidates of 720, 1080, 1440 and 2160 lines for this display, in that order.
std::vector<GameplayResolutionItem> GameplayResolutionItems(PixelSize display);

// The render scale a "Render scale (% of display)" position stands for, clamped; 1 when not finite.
float RenderScaleFromPercent(float percent);

// Sets the anti-aliasing mode with what it implies: at least 2 samples for MSAA, and for the upscaler
// the first provider (NIS, FSR, XeSS, DLSS) the capabilities keep when the stored one is refused; with
// none kept the provider stays.
void SetAntialiasingMode(GraphicsSettings& settings, AntiAliasingMode mode, const GraphicsCapabilities& capabilities);
// The MSAA entry (2, 4 or 8 samples) a stored count shows as: 8 and 4 as themselves, anything else 2.
int MsaaSamplesEntry(std::uint8_t storedSamples);

}  // namespace Frelk::Wexor
