#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"

#include <utility>

namespace Frelk::Wexor {

namespace {

std::function<void(const PicaReflectionEnvironmentObservation&)>& Observer() {
    static std::function<void(const PicaReflectionEnvironmentObservation&)> observer;
    return observer;
}

}  // namespace

void PicaReflectionEnvironmentAccumulator::Observe(std::uint64_t frameSerial, std::string_view fragmentSource,
                                                   std::span<const std::uint8_t> fragmentUniforms, bool opaqueWrite,
                                                   std::uint64_t fragmentKey) {
    if (const auto& observer = Observer()) {
        observer({frameSerial, fragmentSource, fragmentUniforms, opaqueWrite, fragmentKey});
    }
}

void SetPicaReflectionEnvironmentObserverForTesting(
    std::function<void(const PicaReflectionEnvironmentObservation&)> observer) {
    Observer() = std::move(observer);
}

}  // namespace Frelk::Wexor
