#pragma once
// Rings on the water where actors enter and move through it. Each reported actor is tracked; stepping in,
// being first seen in water, walking a stride or standing still for a while emits a ring into a circular
// buffer of 16, the oldest overwritten. The shaders age a ring by the water clock and ignore it beyond 3
// seconds; `Rings` zeroes those itself. The field resets when the clock goes back; an actor not reported
// for more than a second is forgotten.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frelk/interfaces/PicaSceneWater.h"

namespace Frelk::RendererDuomar {

// One vec4 in the shaders: the centre, the water clock when the ring started, and its amplitude (0: an
// empty slot).
struct PicaWaterRing {
    float x = 0.0f;
    float z = 0.0f;
    float startTime = 0.0f;
    float strength = 0.0f;

    bool operator==(const PicaWaterRing&) const = default;
};
static_assert(sizeof(PicaWaterRing) == 16);

inline constexpr std::size_t kPicaWaterRingCount = 16;
using PicaWaterRings = std::array<PicaWaterRing, kPicaWaterRingCount>;

// An actor that can make ripples: its feet and its collision cylinder.
struct PicaWaterMover {
    std::uint64_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float height = 0.0f;
};

struct PicaWaterRippleField {
    struct Track {
        std::uint64_t id = 0;
        float ringX = 0.0f;  // where the actor's last moving ring was placed
        float ringZ = 0.0f;
        float ringTime = 0.0f;  // when its last ring was emitted
        float lastSeen = 0.0f;
        bool inWater = false;
    };

    std::vector<Track> tracks;
    PicaWaterRings rings{};
    std::uint32_t nextRing = 0;
    float lastTime = 0.0f;

    void Advance(float time, const PicaWaterMover* movers, std::size_t moverCount, const PicaSceneWaterBodies& bodies);
    PicaWaterRings Rings() const;
    void Reset();

private:
    void Emit(float x, float z, float time, float strength);
};

}  // namespace Frelk::RendererDuomar
