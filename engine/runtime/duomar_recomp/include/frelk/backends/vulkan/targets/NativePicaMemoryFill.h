#pragma once
// The arithmetic of the console's memory fills on native render targets, pure so that it can be checked
// without a device: which fills are complete, how much guest memory a target's colour and depth buffers
// span, whether a fill covers a whole buffer, the clear values a fill's pattern decodes to for each
// colour and depth format, the word the target's shadow storage is cleared to, and the all-ones test
// fill of WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL. The targets part applies them (gfx_vulkan_pica_memory_fill.cpp).
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

// Control bit 0 marks a started fill; bits 8 and 9 give the pattern width (0x200 wins over 0x100).
enum class NativePicaFillPattern : std::uint8_t { Bits16, Bits24, Bits32 };
NativePicaFillPattern NativePicaFillPatternOf(std::uint16_t control);

// A fill the backend can apply: a non-zero start below the end and a started control.
bool NativePicaMemoryFillComplete(const RendererDuomar::PicaMemoryFillView& fill);

// Guest bytes a pixel of the depth format (0: 2, 2: 3, any other: 4); the colour formats' are
// NativePicaColorBytesPerPixel (NativePicaTextureCopy.h).
std::uint32_t NativePicaDepthBytesPerPixel(std::uint8_t depthFormat);

// The exclusive ends of the target's colour and depth buffers in guest memory, over its console extent,
// in 64 bits (a buffer may reach past the 32-bit address space).
struct NativePicaBufferEnds {
    std::uint64_t color = 0;
    std::uint64_t depth = 0;
};
NativePicaBufferEnds NativePicaTargetBufferEnds(const NativePicaRenderTargetKey& key);

// Which whole buffers of the target the fill covers; the namespace is the caller's to compare.
struct NativePicaFillHit {
    bool color = false;
    bool depth = false;
};
NativePicaFillHit NativePicaMemoryFillHits(const RendererDuomar::PicaMemoryFillView& fill,
                                           const NativePicaRenderTargetKey& key);

// The fill's pattern as clear values of a target with these formats.
struct NativePicaFillClearValues {
    std::array<float, 4> color{};
    float depth = 0.0f;
    std::uint8_t stencil = 0;
};
NativePicaFillClearValues DecodeNativePicaFillClear(std::uint32_t value, std::uint16_t control,
                                                    std::uint8_t colorFormat, std::uint8_t depthFormat);

// The first 32-bit word the pattern writes to memory: the shadow storage's clear value.
std::uint32_t NativePicaFillFirstWord(std::uint32_t value, std::uint16_t control);

// The all-ones fill of the target's colour and depth buffers together, or nothing when the lower of the
// two addresses is 0 or the higher end passes the 32-bit address space.
std::optional<RendererDuomar::PicaMemoryFillView> BuildNativePicaMemoryFillSmoke(const NativePicaRenderTargetKey& key);
// WEXOR_GRAPHICS_TEST_PICA_MEMORY_FILL is exactly "1" (read once per process).
bool NativePicaMemoryFillSmokeRequested();

// What the backend did with the fills of a run.
struct NativePicaMemoryFillCounts {
    std::uint64_t accepted = 0;  // complete fills taken into the pending list (test fills too)
    std::uint64_t applied = 0;   // fills consumed by the first target they covered
    std::uint64_t expired = 0;   // pending fills dropped at a frame start or a target reset
    std::uint64_t colorClears = 0;
    std::uint64_t depthClears = 0;
    std::uint64_t targetClears = 0;  // render targets cleared on request
};

}  // namespace Frelk
