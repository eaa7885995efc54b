#pragma once

// Stable 64-bit names of a captured draw, by which draw plans, draw views, traces, pipeline manifests and
// raw draw records key and compare draws across frames and runs. The ids separate what selects shader code
// (vertex and fragment program), fixed-function pipeline state (raster state; `pipeline` combines the
// three) and per-draw data (dynamic state), with a hash of the whole register file beside them. The record
// alone: runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h computes it, and no id it computes is 0.

#include <cstdint>

namespace WexorNativeGame {

struct WexorPicaCanonicalDrawIdentity {
    std::uint32_t schema_version = 3;
    std::uint64_t vertex_program = 0;
    std::uint64_t fragment_program = 0;  // everything that selects the fragment shader's code
    std::uint64_t raster_state = 0;      // vertex layout, primitive, framebuffer formats, output merger
    std::uint64_t pipeline = 0;          // the three ids above
    std::uint64_t dynamic_state = 0;     // addresses, sizes, viewport, uniforms, constants, table contents
    std::uint64_t full_register_state = 0;

    bool operator==(const WexorPicaCanonicalDrawIdentity&) const = default;
};

}  // namespace WexorNativeGame
