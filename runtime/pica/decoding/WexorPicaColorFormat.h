#pragma once

// The colour formats of PICA surfaces. The framebuffer's colour-format field and the display-transfer
// format fields name the same five formats but number RGB5A1 and RGB565 the other way round, so each
// numbering has its own enum and a value of one can never be read as the other.

#include <cstdint>

namespace WexorNativeGame {

// Colour-format field of the framebuffer register (0x117 bits 16-18).
enum class WexorPicaFramebufferColorFormat : std::uint8_t { Rgba8 = 0, Rgb8 = 1, Rgb5A1 = 2, Rgb565 = 3, Rgba4 = 4 };

// Input and output formats of display transfers.
enum class WexorPicaTransferColorFormat : std::uint8_t { Rgba8 = 0, Rgb8 = 1, Rgb565 = 2, Rgb5A1 = 3, Rgba4 = 4 };

}  // namespace WexorNativeGame
