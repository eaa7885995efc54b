#pragma once

// The actors that disturb grass in one visual frame, read from the twelve actor lists of the game's play
// context: every live actor with a collision cylinder becomes one interactor record for the grass pass.

#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Records in list order, then chain order; empty when the context cannot be read (a context of 0 before
// any scene view was observed among them). Each list ends at 255 actors, at an actor met before in this
// call and at the first actor that cannot be read or is not of the list's category.
std::vector<Frelk::Wexor::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                          std::uint32_t context,
                                                                          std::uint64_t frameSequence);
// Collects and publishes the records as `frameSequence`'s interactors of the grass interaction bridge.
void PublishNativeActorInteractions(const NativeA32Memory& memory, std::uint32_t context, std::uint64_t frameSequence);

}  // namespace WexorNativeGame
