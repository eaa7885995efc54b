#pragma once

// The actors that disturb grass in one visual frame, read from the actor lists of the game context. The
// reader of the game's actor lists is not part of this build, so no frame has any: the grass pass then
// sees the grass at rest.

#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/GrassInteractionBridge.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Empty when the context cannot be read (a context of 0 before any scene view was observed among them).
std::vector<Frelk::Wexor::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                          std::uint32_t context,
                                                                          std::uint64_t frameSequence);

}  // namespace WexorNativeGame
