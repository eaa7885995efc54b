#pragma once
// A PICA display transfer (a rendered colour buffer copied into a display buffer, optionally averaging 2x1
// or 2x2 pixels into one) as a GPU copy at the renderer's resolution: the extents and per-axis sample counts
// the display copy pass runs, and the GLSL compute shader that performs it.
// Pure functions. The plan refuses, with its message in the error string, zero extents, unsupported mode
// bits, transfers whose samples leave the native source, and outputs that round to no pixel or overflow.
#include <cstdint>
#include <optional>
#include <string>

namespace Frelk::Wexor {

struct PicaDisplayTransferPlanInput {
    std::uint32_t nativeSourceWidth = 0;
    std::uint32_t nativeSourceHeight = 0;
    std::uint32_t nativeOutputWidth = 0;
    std::uint32_t nativeOutputHeight = 0;
    std::uint32_t sourceWidth = 0;  // the renderer's image holding the source, at the enhanced resolution
    std::uint32_t sourceHeight = 0;
    std::uint32_t flags = 0;          // the PICA display transfer flags word
    std::uint8_t keepResolution = 0;  // an axis the transfer downscales keeps the full resolution
};

struct PicaDisplayTransferPlan {
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint32_t destinationWidth = 0;
    std::uint32_t destinationHeight = 0;
    std::uint32_t sampleCountX = 1;  // source pixels per destination pixel, 1 or 2
    std::uint32_t sampleCountY = 1;
    std::uint32_t scalingMode = 0;  // 0 none, 1 horizontal 2:1, 2 both 2:1

    // No extent is zero, both sample counts are 1 or 2, and the last sample of each axis lies at most one
    // pixel beyond the source (the shader clamps that read to the last pixel).
    bool SamplingFitsSource() const;
};

std::optional<PicaDisplayTransferPlan> BuildPicaDisplayTransferPlan(const PicaDisplayTransferPlanInput& input,
                                                                    std::string* error = nullptr);

// The display-transfer compute shader ("wexor_pica_display_transfer.comp"): one invocation per destination
// pixel in 8x8 groups, 8-bit integer averages rounding down at each step. Bindings of set 0: 0 the source
// texture, 1 the rgba8 destination storage image, 2 the sampler; push constants `TransferState`
// (source_extent, destination_extent, sample_count, each a uvec2).
std::string BuildPicaDisplayTransferComputeShader();

}  // namespace Frelk::Wexor
