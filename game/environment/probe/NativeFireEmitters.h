#pragma once

// Point lights for the game's fires and glowing effects that the game draws without a light of its own.
// Each listed actor kind turns its fields, as they lie in guest memory, into up to four dynamic
// candidates (group 2) for the point-light selector. Guest memory is only read; a failed read, a
// non-finite value or an unmet condition ends the actor's processing, keeping the lights of its earlier
// emitter indices.

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// True for the actor kinds that carry fire emitters.
bool IsNativeFireEmitterActor(std::uint16_t kind);

// Appends the lights of one actor of a listed kind (nothing for any other kind). `base` is the play state.
void CaptureNativeFireEmitters(wexor::recomp::a32::MemoryBus& bus, std::uint32_t base, std::uint32_t actor,
                               std::uint16_t kind, std::uint16_t params,
                               std::vector<Frelk::RendererDuomar::PicaScenePointLight>& out);

// The weighted flame points of one jet of a flame-jet statue: the sum of weight times point, the total
// weight and the largest weight. All zero when no segment of the jet is lit.
struct NativeJetFlame {
    std::array<float, 3> sum{};
    float weight = 0.0f;
    float largest = 0.0f;
};
NativeJetFlame SekizouJet(const std::array<float, 3>& position, std::int16_t yaw, std::int32_t length,
                          std::int32_t phase);

}  // namespace WexorNativeGame
