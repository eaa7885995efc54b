#pragma once

#include <cstdint>

namespace Frelk::RendererDuomar {

// The part of a GPU-side texture copy's result that a consumer must take from the GPU.
struct PicaTextureCopyReference {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    std::uint32_t physical_address = 0;
    std::uint32_t byte_count = 0;

    bool operator==(const PicaTextureCopyReference&) const = default;
};

static_assert(sizeof(PicaTextureCopyReference) == 24);

}  // namespace Frelk::RendererDuomar
