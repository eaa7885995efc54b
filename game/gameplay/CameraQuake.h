#pragma once

// The game's camera quake requests as the quake callbacks read them, advanced at the native step: each
// request shakes the camera by a pattern of its type and counts down once per logical frame. The plan says
// what the callback does on this step (the countdown to store, the binary-angle offset whose sine drives
// the shake, the scale of the shake), the factors are the two numbers the game's shake function takes,
// and the random source is the game's own generator, so the guest's random sequence stays the game's.

#include <cstdint>
#include <span>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

// A request of the game's table (36 bytes each).
struct CameraQuakeRequestWire {
    std::uint16_t h0 = 0;                // +0
    std::int16_t countdown_maximum = 0;  // +2
    std::uint32_t w4 = 0;                // +4
    std::uint8_t type = 0;               // +8, 1..6
    std::uint16_t speed = 0;             // +24
    std::int16_t countdown = 0;          // +28
};

struct CameraQuakeSignalPlan {
    std::uint8_t type = 0;
    std::int16_t countdown = 0;       // as read
    std::int16_t next_countdown = 0;  // to store when advanced
    std::uint16_t offset = 0;         // binary angle
    std::uint32_t result = 0;         // the callback's result word
    float factor = 1.0f;
    std::uint8_t random_count = 0;  // 0..2
    bool valid = false;
    bool active = false;
    bool uses_offset = false;
    bool advanced = false;
};

struct CameraQuakeFactors {
    float first = 0.0f;
    float second = 0.0f;
    bool valid = false;
};

// The plan of `request` for the step of `time`; not valid for types outside 1..6.
CameraQuakeSignalPlan ResolveCameraQuakeSignal(const CameraQuakeRequestWire& request, const TimeContext& time);

// The two factors from x (the offset's sine, or 0) and the randoms drawn for the plan; zero and not valid
// unless the plan is valid and active and at least its random count of randoms is given.
CameraQuakeFactors ResolveCameraQuakeFactors(const CameraQuakeSignalPlan& plan, float x,
                                             std::span<const float> randoms);

struct CameraQuakeRandom {
    std::uint32_t seed = 0;        // the generator's next seed
    std::uint32_t float_bits = 0;  // 0x3F800000 | seed >> 9: a float in [1, 2)
    float value = 0.0f;            // that float − 1.0, in [0, 1)
};

// One step of the game's linear congruential generator: seed × 1664525 + 1013904223.
CameraQuakeRandom AdvanceCameraQuakeRandom(std::uint32_t seed);

}  // namespace wexor::gameplay
