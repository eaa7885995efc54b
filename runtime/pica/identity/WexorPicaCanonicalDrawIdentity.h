#pragma once

// Stable 64-bit names of a captured draw, computed from its register state and the data it uses, by
// which draw plans, traces, pipeline manifests and raw draw records key and compare draws across frames
// and runs. The ids separate what selects shader code (vertex and fragment program), fixed-function
// pipeline state (raster state; `pipeline` combines the three) and per-draw data (dynamic state), with a
// hash of the whole register file beside them. Each is a canonical stream (WexorPicaCanonicalHash.h) from
// its own seed, so none is ever 0.
//
// Nothing here fails or allocates. Every function is re-entrant; the only state is the per-thread cache
// of the register-file hash, which never changes a result.

#include <cstdint>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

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

// The program and swizzle word counts, each followed by only that many words.
void AppendShaderProgram(CanonicalHashBuilder& builder, const WexorPicaShaderState& shader);

// In every function below `decoded` is the state decoded from `packet`.
std::uint64_t BuildWexorPicaCanonicalVertexProgramId(const WexorPicaDrawPacket& packet,
                                                     const WexorPicaDecodedDrawState& decoded);

WexorPicaCanonicalDrawIdentity BuildWexorPicaCanonicalDrawIdentity(const WexorPicaDrawPacket& packet,
                                                                   const WexorPicaDecodedDrawState& decoded);

// For callers that keep vertex program ids: `vertex_program` must come from
// BuildWexorPicaCanonicalVertexProgramId for the same draw; it is used unchanged.
WexorPicaCanonicalDrawIdentity BuildWexorPicaCanonicalDrawIdentity(const WexorPicaDrawPacket& packet,
                                                                   const WexorPicaDecodedDrawState& decoded,
                                                                   std::uint64_t vertex_program);

}  // namespace WexorNativeGame
