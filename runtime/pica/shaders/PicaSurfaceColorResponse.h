#pragma once

// Recognises the common combiner program in which stage 0 modulates the primary colour by texture 0 and
// stages 1 to 5 pass the result on unchanged, and gives that program's six colour scales. Draws with
// this program show their texture's colour scaled by the vertex colour, which the renderer's surface
// lighting can reason about. Pure.

#include <cstdint>
#include <optional>
#include <span>

namespace Frelk::RendererDuomar {

// `registers` is the register file from index 0. Nothing when fewer than 253 words are given or the
// combiners do not match; otherwise the scale codes (0, 1, 2 for 1x, 2x, 4x) of stage s in bits 2s..2s+1.
std::optional<std::uint32_t> DecodePicaSurfaceColorResponse(std::span<const std::uint32_t> registers);

}  // namespace Frelk::RendererDuomar
