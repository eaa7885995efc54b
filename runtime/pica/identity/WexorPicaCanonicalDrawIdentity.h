#pragma once

// Computes the stable 64-bit names of a captured draw (the record, WexorPicaCanonicalDrawIdentity, lives
// in frelk/interfaces so that draw views can carry it) from its register state and the data it uses. Each
// id is a canonical stream (WexorPicaCanonicalHash.h) from its own seed, so none is ever 0.
//
// Nothing here fails, and only a stream a thread's memos do not hold yet allocates (its copy in the memo).
// Every function is re-entrant; the only state is per thread (the memos of the register file and of the
// fragment program, raster state and dynamic state streams met lately), and it never changes a result.

#include <cstdint>

#include "frelk/interfaces/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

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
