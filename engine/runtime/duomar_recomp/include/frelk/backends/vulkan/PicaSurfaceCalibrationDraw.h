#pragma once
// One native PICA draw as the surface-calibration trace explains it: why the draw did or did not get the
// calibrated surface lighting (the first reason that applies), its class line, and, for the largest scene
// draws, a detailed row with the numbers that went into it. Plain values in, text out, so every reason
// and every printed group is checkable without a device. Guest values are printed only as numbers.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/backends/vulkan/PicaSurfaceCalibrationTrace.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPicaSurfacePbrGgxFeature = 0x1000;
inline constexpr std::uint32_t kPicaSurfacePlainFeature = 0x800;

// The renderer's settings as the trace prints them; enumerations keep their numeric values so that a value
// outside the name tables prints "unknown".
struct PicaSurfaceCalibrationSettings {
    std::uint8_t lightingMode = 0;  // 0 Native, 1 PerPixel, 2 PerPixelPBR, 3 NativePBR
    bool nativeFidelity = false;
    bool profile = false;  // the surface profile switch
    std::uint64_t profileScope = 0;
    bool preserve = false;
    float nativeDirectGain = 0.0f;
    float nativeLocalGain = 0.0f;
    float nativeAmbientGain = 0.0f;
    float ambientIntensity = 0.0f;
    float keyIntensity = 0.0f;
    std::uint8_t keyDirection = 0;  // 0 authored, 1 scene-main, 2 scene-ambient
    std::uint32_t ao = 0;
    float aoStrength = 0.0f;
    std::uint32_t gi = 0;
    std::uint32_t reflections = 0;
    std::uint32_t grass = 0;
    float fogStrength = 0.0f;
    std::array<float, 3> keyTint{};
    std::array<float, 3> ambientColor{};
};

// The printed settings from the renderer's effects of the frame. Switches the renderer does not have keep
// their idle values (off, zero, the authored key direction).
PicaSurfaceCalibrationSettings PicaSurfaceCalibrationSettingsOf(const Wexor::EffectsSettings& effects,
                                                                bool nativeFidelity);

// What one classification reads besides the draw view.
struct PicaSurfaceCalibrationDrawInputs {
    std::uint32_t features = 0;                          // the pipeline's applied instrumentation features
    const PicaSurfaceLightingUniforms* block = nullptr;  // the draw's surface lighting block, when one was built
    bool candidate = false;
    bool authoredAppearance = false;
    bool isolated = false;
    bool perspective = false;
    bool uber = false;
    bool replaysNativeMemory = false;  // the frame's composition purpose is 1
};

struct PicaSurfaceCalibrationClass {
    std::string line;
    std::string_view reason;
    bool admitted = false;
};

PicaSurfaceCalibrationClass ClassifyPicaSurfaceCalibrationDraw(const PicaDrawView& view,
                                                               const PicaSurfaceCalibrationDrawInputs& inputs,
                                                               const PicaSurfaceCalibrationSettings& settings);

// The detailed row: the class line followed by the draw's numbers.
std::string BuildPicaSurfaceCalibrationRow(const PicaDrawView& view, const PicaSurfaceCalibrationDrawInputs& inputs,
                                           const PicaSurfaceCalibrationSettings& settings, std::string_view classLine);

// Classifies and counts the draw and keeps its row when it can enter the largest rows; nothing unless
// the trace is active.
void TracePicaSurfaceCalibrationDraw(PicaSurfaceCalibrationTrace& trace, const PicaDrawView& view,
                                     const PicaSurfaceCalibrationDrawInputs& inputs,
                                     const PicaSurfaceCalibrationSettings& settings);

// The settings text of the summary line.
std::string FormatPicaSurfaceCalibrationSettings(const PicaSurfaceCalibrationSettings& settings);

}  // namespace Frelk::RendererDuomar
