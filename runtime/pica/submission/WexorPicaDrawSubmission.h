#pragma once

// One accepted draw as the renderer receives it: its number among accepted draws, a copy of the packet
// the front end built, the decoded fixed-function state, the range of vertex indices it uses and the
// snapshots of every guest byte it reads (index buffer, then vertex loaders by number, then textures by
// unit). A submission is large, so containers move it and never copy it.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"

namespace WexorNativeGame {

struct WexorPicaDrawSubmission {
    WexorPicaDrawSubmission(std::uint64_t id, const WexorPicaDrawPacket& submitted)
        : submission_id(id), packet(submitted) {}

    std::uint64_t submission_id = 0;
    WexorPicaDrawPacket packet;
    WexorPicaDecodedDrawState decoded_state;  // DecodeWexorPicaDrawState of the packet, never set apart
    std::uint32_t minimum_vertex_index = 0;
    std::uint32_t maximum_vertex_index = 0;
    std::vector<WexorPicaResourceSnapshot> resources;
};

// Vector growth only moves elements whose move cannot throw.
static_assert(std::is_nothrow_move_constructible_v<WexorPicaDrawSubmission>);

}  // namespace WexorNativeGame
