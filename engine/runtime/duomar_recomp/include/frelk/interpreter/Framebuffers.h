#pragma once
// Rectangles and framebuffer records of the frame host, and the rule by which a framebuffer that follows
// the render resolution is sized: its requested size scaled by the current render size over the native
// (console) size, where the native size counts as its even part (321 scales like 320) and never below 2.

#include <cstdint>

namespace Frelk {

struct XYWidthHeight {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const XYWidthHeight&) const = default;
};

// One framebuffer made by CreateFrameBuffer.
struct FBInfo {
    std::uint32_t orig_width = 0;  // requested
    std::uint32_t orig_height = 0;
    std::uint32_t applied_width = 0;  // what the rendering API was last given
    std::uint32_t applied_height = 0;
    std::uint32_t native_width = 0;
    std::uint32_t native_height = 0;
    bool resize = false;  // follows the render resolution
    // Geometry drawn into the resized framebuffer keeps the native 4:3 horizontal scale.
    bool aspect_correction_opt_out = false;

    bool operator==(const FBInfo&) const = default;
};

// The native extent a scale divides by: its even part, at least 2.
std::uint32_t EvenNativeExtent(std::uint32_t native);

// max(1, round(current / EvenNativeExtent(native) * requested)) in single precision, halves away from 0.
std::uint32_t ScaleFramebufferExtent(std::uint32_t current, std::uint32_t native, std::uint32_t requested);

}  // namespace Frelk
