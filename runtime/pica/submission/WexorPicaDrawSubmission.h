#pragma once

// One accepted draw as the renderer receives it: its number among accepted draws, a copy of the packet
// the front end built, the decoded fixed-function state, the range of vertex indices it uses and the
// snapshots of every guest byte it reads (index buffer, then vertex loaders by number, then textures by
// unit). A submission is large, so containers move it and never copy it.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"

namespace WexorNativeGame {

// Asks for a submission whose decoded state the caller fills at once with an accepted decode.
struct WexorPicaDecodeFollows {};

struct WexorPicaDrawSubmission {
    WexorPicaDrawSubmission(std::uint64_t id, const WexorPicaDrawPacket& submitted)
        : submission_id(id), packet(submitted), decoded_state() {}

    // The decoded state is left unwritten: an accepted decode writes every field of it, and a submission
    // whose decode is refused is dropped unread, so its defaults would be stores that nothing ever reads.
    WexorPicaDrawSubmission(std::uint64_t id, const WexorPicaDrawPacket& submitted, WexorPicaDecodeFollows)
        : submission_id(id), packet(submitted) {
        // Copying the storage onto itself begins the state's life without writing it (the copy is folded away).
        std::memmove(&decoded_state, &decoded_state, sizeof(decoded_state));
    }

    std::uint64_t submission_id = 0;
    WexorPicaDrawPacket packet;
    // DecodeWexorPicaDrawState of the packet, never set apart. Held in a union so that a constructor may
    // leave it unwritten; it is trivially copyable and destructible, so copies and moves take it as bytes.
    union {
        WexorPicaDecodedDrawState decoded_state;
    };
    std::uint32_t minimum_vertex_index = 0;
    std::uint32_t maximum_vertex_index = 0;
    std::vector<WexorPicaResourceSnapshot> resources;
};

// Vector growth only moves elements whose move cannot throw.
static_assert(std::is_nothrow_move_constructible_v<WexorPicaDrawSubmission>);
static_assert(std::is_trivially_copyable_v<WexorPicaDecodedDrawState> &&
              std::is_trivially_destructible_v<WexorPicaDecodedDrawState>);

}  // namespace WexorNativeGame
