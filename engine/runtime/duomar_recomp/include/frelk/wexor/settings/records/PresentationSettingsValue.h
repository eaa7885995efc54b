#pragma once
// The display-presentation part of the graphics settings (window mode, output size, VSync), the
// value the display-change transaction and the renderer exchange. Values pass through unchanged in
// both directions; the display number and the refresh rate are not part of it.
#include <cstdint>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The default value is windowed 1280 x 720 with VSync on.
struct PresentationSettingsValue {
    WindowMode mode = WindowMode::Windowed;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool vsync = true;

    bool operator==(const PresentationSettingsValue&) const = default;
};

PresentationSettingsValue GetPresentationSettings(const GraphicsSettings& settings);

// Writes the value into the record; every other field keeps its value.
void SetPresentationSettings(GraphicsSettings& settings, const PresentationSettingsValue& value);

}  // namespace Frelk::Wexor
