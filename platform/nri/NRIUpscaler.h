#pragma once
// The upscaler table of the render interface: NIS and FSR upscalers made for one output size, quality and
// flag set, dispatched into a storage view of the output from a shader-resource view of the input (plus
// depth, motion and reactive guides for FSR). No device of this stand-in offers the table
// (nriGetInterface fails for "UpscalerInterface"); the declarations let callers build and test their
// upscaler paths against tables of their own.
#include <cstdint>

#include "platform/nri/NRIDescs.h"

namespace nri {

struct Upscaler;

enum class UpscalerType : std::uint8_t { NIS, FSR };

// The quality numbers of the renderer's settings: 0 native to 5 ultra performance.
using UpscalerMode = std::uint8_t;

using UpscalerBits = std::uint32_t;
namespace UpscalerFlag {
inline constexpr UpscalerBits NONE = 0;
inline constexpr UpscalerBits HDR = 1u << 0;
inline constexpr UpscalerBits SRGB = 1u << 1;
inline constexpr UpscalerBits DEPTH_INVERTED = 1u << 3;
inline constexpr UpscalerBits MV_JITTERED = 1u << 6;
}  // namespace UpscalerFlag

struct UpscalerResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct UpscalerDesc {
    UpscalerResolution upscaleResolution;
    UpscalerType type = UpscalerType::NIS;
    UpscalerMode mode = 0;
    UpscalerBits flags = UpscalerFlag::NONE;
};

struct UpscalerResource {
    const Texture* texture = nullptr;
    const Descriptor* descriptor = nullptr;
};

struct UpscalerGuides {
    UpscalerResource motion;
    UpscalerResource depth;
    UpscalerResource exposure;
    UpscalerResource reactive;
};

struct NisSettings {
    float sharpness = 0.0f;
};

struct FsrSettings {
    float zNear = 0.0f;
    float zFar = 0.0f;
    float verticalFov = 0.0f;  // radians
    float frameTime = 0.0f;    // milliseconds
    float viewSpaceToMetersFactor = 1.0f;
    float sharpness = 0.0f;
};

using DispatchUpscaleBits = std::uint32_t;
namespace DispatchUpscaleFlag {
inline constexpr DispatchUpscaleBits NONE = 0;
inline constexpr DispatchUpscaleBits RESET_HISTORY = 1u << 0;
}  // namespace DispatchUpscaleFlag

struct DispatchUpscaleDesc {
    UpscalerResource output;  // storage view
    UpscalerResource input;   // shader-resource view
    UpscalerGuides guides;
    NisSettings nis;
    FsrSettings fsr;
    UpscalerResolution currentResolution;
    float cameraJitter[2] = {0.0f, 0.0f};
    float mvScale[2] = {1.0f, 1.0f};
    DispatchUpscaleBits flags = DispatchUpscaleFlag::NONE;
};

struct UpscalerInterface {
    bool (*IsUpscalerSupported)(const Device& device, UpscalerType type) = nullptr;
    Result (*CreateUpscaler)(Device& device, const UpscalerDesc& desc, Upscaler*& upscaler) = nullptr;
    void (*DestroyUpscaler)(Upscaler* upscaler) = nullptr;
    void (*CmdDispatchUpscale)(CommandBuffer& commandBuffer, Upscaler& upscaler,
                               const DispatchUpscaleDesc& desc) = nullptr;
};

}  // namespace nri
