// The built-in presets: Enhanced decoded once from its document, Toon applied over the defaults, the
// others the defaults themselves, and what selecting one keeps of the current settings.

#include "frelk/wexor/settings/presets/BuiltInGraphicsPresets.h"

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/grass/GrassQualityPreset.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

namespace Frelk::Wexor {
namespace {

// Toon shading as a post-process preview over the defaults (outline off, the default toon style), with
// FXAA, interpolated frames, virtual shadow maps, GTAO and medium grass in a light breeze.
void ApplyToonPreset(GraphicsSettings& settings) {
    settings.AA.Mode = AntiAliasingMode::FXAA;
    settings.FrameRate.Mode = FrameRateMode::Interpolated2x;
    settings.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    settings.Effects.AO.Quality = 1;
    settings.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    ApplyGrassQualityPreset(settings.Grass, GrassQuality::Medium);
    settings.Grass.Wind.DirectionDegrees = 35.0f;
    settings.Grass.Wind.Strength = 0.35f;
    settings.Grass.Wind.Speed = 1.2f;
}

// The document is fixed and valid, so parsing cannot fail. Decoding copies the live grass block into the
// saved one when the document has none; the preset's saved block is the default one instead.
GraphicsSettings DecodeEnhancedPreset() {
    GraphicsSettings settings =
        DeserializeGraphicsSettings(nlohmann::json::parse(EnhancedPresetDocument()), GraphicsSettings{}).Settings;
    settings.Preset = GraphicsPreset::Enhanced;
    settings.GrassSavedPreset = InteractiveGrassSettings{};
    return settings;
}

}  // namespace

const GraphicsSettings& EnhancedPresetSettings() {
    static const GraphicsSettings settings = DecodeEnhancedPreset();
    return settings;
}

GraphicsSettings GraphicsSettingsService::Preset(GraphicsPreset preset) {
    if (preset == GraphicsPreset::Enhanced) return EnhancedPresetSettings();
    GraphicsSettings settings;
    settings.Preset = preset;
    if (preset == GraphicsPreset::Toon) ApplyToonPreset(settings);
    return settings;
}

GraphicsSettings GraphicsSettingsService::PresetForCurrent(GraphicsPreset preset, const GraphicsSettings& current) {
    if (preset == GraphicsPreset::Custom) {
        GraphicsSettings settings = current;
        settings.Preset = GraphicsPreset::Custom;
        return settings;
    }
    return KeepHostOwnedSettings(Preset(preset), current);
}

}  // namespace Frelk::Wexor
