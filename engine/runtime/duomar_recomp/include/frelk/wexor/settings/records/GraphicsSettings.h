#pragma once
// Every user-facing graphics option of the runtime, in one value record: preset, window and output,
// render scale, anti-aliasing and upscaling, frame rate, VSync, camera, the two interactive-grass
// blocks, the effects and the texture-pack options. Members are named by their key paths in the
// "Graphics" JSON object. Holders never share a record: each keeps its own copy (copies share
// nothing) and replaces it whole. Any value can be stored, also outside an enumeration's table;
// range checks belong to validation.
#include <cstdint>
#include <string>

#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

enum class GraphicsPreset : std::uint8_t { Authentic = 0, Enhanced = 1, Toon = 2, Custom = 3 };
enum class WindowMode : std::uint8_t { Windowed = 0, Borderless = 1, ExclusiveFullscreen = 2 };
enum class AntiAliasingMode : std::uint8_t { Off = 0, FXAA = 1, SMAA1x = 2, MSAA = 3, TAA = 4, Upscaler = 5 };
enum class UpscalerProvider : std::uint8_t { NIS = 0, FSR = 1, XeSS = 2, DLSS = 3 };
enum class UpscalerQuality : std::uint8_t {
    Native = 0,
    UltraQuality = 1,
    Quality = 2,
    Balanced = 3,
    Performance = 4,
    UltraPerformance = 5,
};
enum class DlssModel : std::uint8_t { Default = 0, Transformer = 1, CNN = 2 };
enum class FrameRateMode : std::uint8_t { Original30 = 0, Interpolated2x = 1, Interpolated3x = 2, Uncapped = 3 };

struct WindowSettings {
    WindowMode Mode = WindowMode::Windowed;
    // Stored and persisted with the window settings; what it means is the window layer's business.
    std::uint32_t Display = 0;
};

struct OutputSettings {
    std::uint32_t Width = 1280;
    std::uint32_t Height = 720;
    std::uint32_t RefreshRate = 60;
};

struct TemporalAntiAliasingSettings {
    float HistoryWeight = 0.9f;
    float ClampExpansion = 0.05f;  // widening of the neighbourhood colour clamp
    float Sharpness = 0.1f;
};

struct UpscalerSettings {
    UpscalerProvider Provider = UpscalerProvider::NIS;
    UpscalerQuality Quality = UpscalerQuality::Quality;  // sets the internal render size
    float Sharpness = 0.35f;
    ::Frelk::Wexor::DlssModel DlssModel = ::Frelk::Wexor::DlssModel::Default;
};

struct AntiAliasingSettings {
    AntiAliasingMode Mode = AntiAliasingMode::Off;
    std::uint8_t MsaaSamples = 1;  // 1, 2, 4 or 8; used in MSAA mode
    TemporalAntiAliasingSettings TAA;
    UpscalerSettings Upscaler;
};

struct FrameRateSettings {
    FrameRateMode Mode = FrameRateMode::Original30;
};

struct PresentationSettings {
    bool VSync = true;
};

struct CameraSettings {
    float FovMultiplier = 1.0f;
    // Actors drawn and updated up to five times farther, scenery groups spawned farther away.
    bool ExtendedDrawDistance = false;
};

struct VavareTexturePackSettings {
    // Handed to the texture-pack runtime; an applied change of it reloads the packs.
    bool AdaptiveTextureMemory = true;
    bool DumpTextures = false;
    bool LoadCustomTextures = false;
    std::string LoadDirectory;  // empty: the default folder
    std::string DumpDirectory;  // empty: the default folder
};

struct TexturePackSettings {
    VavareTexturePackSettings Vavare;
};

struct GraphicsSettings {
    GraphicsSettings() = default;
    GraphicsSettings(const GraphicsSettings&) = default;
    // Moves every field and leaves the source's strings and lists empty, so a moved-from record never
    // carries half of its texture-pack folders or rule lists into a later use.
    GraphicsSettings(GraphicsSettings&& other) noexcept;
    GraphicsSettings& operator=(const GraphicsSettings&) = default;
    GraphicsSettings& operator=(GraphicsSettings&&) = default;

    GraphicsPreset Preset = GraphicsPreset::Authentic;  // any edit in a panel makes it Custom
    WindowSettings Window;
    OutputSettings Output;
    float RenderScale = 1.0f;  // relative to the output size
    AntiAliasingSettings AA;
    FrameRateSettings FrameRate;
    PresentationSettings Presentation;
    CameraSettings Camera;
    InteractiveGrassSettings Grass;             // the block in use
    InteractiveGrassSettings GrassSavedPreset;  // the block the user saved and can return to
    EffectsSettings Effects;
    TexturePackSettings TexturePacks;
};

}  // namespace Frelk::Wexor
