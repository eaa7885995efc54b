#include "game/hooks/NativeActorInteractions.h"

namespace WexorNativeGame {

std::vector<Frelk::Wexor::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory&, std::uint32_t,
                                                                          std::uint64_t) {
    return {};
}

}  // namespace WexorNativeGame
