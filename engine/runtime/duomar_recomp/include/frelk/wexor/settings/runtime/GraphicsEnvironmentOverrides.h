#pragma once
// Graphics options given as environment variables, read once while the settings runtime is built.
// Automated runs, benchmarks and renderer diagnostics set them: any marker variable makes the run
// environment-controlled (nothing is loaded or stored), and the override variables edit the start-up
// settings. The shell's safe-presentation request then resets the display options of settings that
// were loaded or overridden. Values of the wrong form are ignored without a message; nothing here
// validates the settings or fails.
#include <array>
#include <functional>
#include <string_view>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// Like getenv: the value of a variable, or null when it is not set.
using GraphicsEnvironmentLookup = std::function<const char*(const char*)>;

// Tested in this order; a variable counts as set even with an empty value.
inline constexpr std::array<std::string_view, 38> kGraphicsEnvironmentMarkers{
    "WEXOR_GRAPHICS_FXAA",
    "WEXOR_GRAPHICS_SMAA",
    "WEXOR_GRAPHICS_MSAA",
    "WEXOR_GRAPHICS_TAA",
    "WEXOR_GRAPHICS_NIS",
    "WEXOR_GRAPHICS_FSR",
    "WEXOR_GRAPHICS_DLSS",
    "WEXOR_GRAPHICS_FRAME_RATE",
    "WEXOR_GRAPHICS_RENDER_SCALE",
    "WEXOR_GRAPHICS_FOV_MULTIPLIER",
    "WEXOR_GRAPHICS_GRASS_AUTO",
    "WEXOR_GRAPHICS_GRASS_HASH",
    "WEXOR_GRAPHICS_AO",
    "WEXOR_GRAPHICS_AO_QUALITY",
    "WEXOR_GRAPHICS_AO_STRESS",
    "WEXOR_GRAPHICS_HIZ",
    "WEXOR_GRAPHICS_SSSR",
    "WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH",
    "WEXOR_GRAPHICS_REFLECTION_TEXTURE_PROFILE",
    "WEXOR_GRAPHICS_HIZ_DEBUG",
    "WEXOR_GRAPHICS_TOON",
    "WEXOR_GRAPHICS_TOON_STRESS",
    "WEXOR_GRAPHICS_TOON_MATERIAL",
    "WEXOR_GRAPHICS_TOON_OUTLINE",
    "WEXOR_GRAPHICS_TOON_OUTLINE_STRESS",
    "WEXOR_VAVARE_DUMP_TEXTURES",
    "WEXOR_VAVARE_CUSTOM_TEXTURES",
    "WEXOR_VAVARE_LOAD_DIRECTORY",
    "WEXOR_VAVARE_DUMP_DIRECTORY",
    "WEXOR_VAVARE_USER_DIRECTORY",
    "WEXOR_VAVARE_TITLE_ID",
    "WEXOR_GRAPHICS_TEST_BORDERLESS_AFTER_FRAMES",
    "WEXOR_GRAPHICS_TEST_PRESENTATION_ROLLBACK_AFTER_FRAMES",
    "WEXOR_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY",
    "WEXOR_GRAPHICS_TEST_AO_AFTER_FRAMES",
    "WEXOR_GRAPHICS_TEST_AO_OFF_AFTER_FRAMES",
    "WEXOR_GRAPHICS_TEST_RENDER_SCALE_AFTER_FRAMES",
    "WEXOR_GRAPHICS_TEST_UPSCALER_QUALITY_AFTER_FRAMES",
};

// What the runtime does with the start-up candidate: adopt it as the current settings, and write it
// back to the configuration.
struct GraphicsStartupDecision {
    bool adopt = false;
    bool store = false;
};

// True when any marker variable is set: the run is environment-controlled.
bool GraphicsEnvironmentMarkerSet(const GraphicsEnvironmentLookup& environment);

// Applies every override variable with a value of the accepted form, in their fixed order (later ones
// win); when any applied, the candidate becomes Custom and is adopted. The MXAO debug view variable is
// an override but no marker.
void ApplyGraphicsEnvironmentOverrides(const GraphicsEnvironmentLookup& environment, GraphicsSettings& candidate,
                                       GraphicsStartupDecision& decision);

// When the candidate is adopted and "KESTROWE_SAFE_PRESENTATION" holds a reason: windowed 1280 x 720
// at render scale 1 without anti-aliasing or upscaler, one warning, one line on standard error (the
// reason's control bytes escaped as \xNN) and a store of the result.
void ApplySafePresentation(const GraphicsEnvironmentLookup& environment, GraphicsSettings& candidate,
                           GraphicsStartupDecision& decision);

}  // namespace Frelk::Wexor
