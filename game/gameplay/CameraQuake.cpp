/*
 * Turns a quake request into a plan for one step, then the plan into the two numbers of the shake.
 * ResolveCameraQuakeSignal comes first, because its offset and random_count tell the caller which
 * x and how many randoms ResolveCameraQuakeFactors needs. AdvanceCameraQuakeRandom yields one
 * value per call together with the seed for the next. Nothing is kept between calls, so a
 * countdown or seed that isn't stored by the caller doesn't move on.
 */
#include "game/gameplay/CameraQuake.h"

#include <bit>

namespace wexor::gameplay {

namespace {

// Sign-extends first, so a countdown of -1 becomes 0xFFFFFFFF and not 0x0000FFFF.
std::uint32_t Word(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

// t − 1 as the game's halfword store keeps it.
std::int16_t CountDown(std::int16_t t) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(t) - 1u));
}

}  // namespace

CameraQuakeSignalPlan ResolveCameraQuakeSignal(const CameraQuakeRequestWire& request, const TimeContext& time) {
    CameraQuakeSignalPlan plan;
    const std::int16_t t = request.countdown;
    plan.type = request.type;
    plan.countdown = t;
    plan.next_countdown = t;
    plan.result = Word(t);
    const bool tick = time.crossed_logical_frame;
    if (request.type == 6) {
        plan.random_count = 1;
        plan.valid = plan.active = plan.uses_offset = true;
        if (tick) {
            plan.next_countdown = CountDown(t);
            plan.advanced = true;
        }
        // Type 6 never runs out: only the low four bits of the countdown matter, so the phase
        // cycles through 500..515 even when the countdown is negative. From 0, a tick stores -1,
        // whose low bits are 15, giving 515; at speed 200 that is 103000, kept as 37464.
        const auto phase = static_cast<std::uint32_t>((static_cast<std::uint16_t>(plan.next_countdown) & 15u) + 500u);
        plan.offset = static_cast<std::uint16_t>(phase * request.speed);
        plan.result = 1;
        return plan;
    }
    if (request.type < 1 || request.type > 5) {
        return plan;
    }
    plan.valid = true;
    plan.random_count = request.type == 1 ? 1 : (request.type == 2 || request.type == 4) ? 2 : 0;
    plan.uses_offset = request.type == 1 || request.type == 3 || request.type == 5;
    // A spent countdown leaves the plan valid but not active, so nothing is stored and no factors
    // follow.
    if (t < 1) {
        return plan;
    }
    plan.active = true;
    if (plan.uses_offset) {
        // Uses the countdown as read, before this step's decrement, whereas type 6 uses the
        // decremented one.
        plan.offset =
            static_cast<std::uint16_t>(static_cast<std::uint32_t>(request.speed) * static_cast<std::uint32_t>(t));
    }
    if (request.type == 3 || request.type == 4) {
        // Fades the shake in proportion to the time left: 15 of 60 gives 0.25.
        plan.factor = static_cast<float>(t) / static_cast<float>(request.countdown_maximum);
    }
    if (tick) {
        plan.next_countdown = CountDown(t);
        plan.advanced = true;
        // On the tick that takes the countdown from 1 to 0 the result is already 0, though the
        // plan is still active for this step.
        plan.result = Word(plan.next_countdown);
    }
    return plan;
}

CameraQuakeFactors ResolveCameraQuakeFactors(const CameraQuakeSignalPlan& plan, float x,
                                             std::span<const float> randoms) {
    CameraQuakeFactors factors;
    if (!plan.valid || !plan.active || randoms.size() < plan.random_count) {
        return factors;
    }
    // Types 3 and 5 need no randoms, so an empty span gets this far and mustn't be indexed.
    const float r0 = randoms.empty() ? 0.0f : randoms[0];
    const float r1 = randoms.size() < 2 ? 0.0f : randoms[1];
    const float f = plan.factor;
    switch (plan.type) {
        case 1:
        case 6:
            factors = {x, x * r0, true};
            break;
        case 2:
            factors = {r0, r0 * r1, true};
            break;
        case 3:
            factors = {x * f, x * f, true};
            break;
        case 4:
            factors = {r0 * f, r0 * f * r1, true};
            break;
        case 5:
            factors = {x, x, true};
            break;
        default:
            break;
    }
    return factors;
}

CameraQuakeRandom AdvanceCameraQuakeRandom(std::uint32_t seed) {
    CameraQuakeRandom random;
    random.seed = seed * 1664525u + 1013904223u;
    // The top 23 seed bits become the mantissa under the exponent of 1.0. Seed 0 steps to
    // 1013904223, whose value is about 0.23607.
    random.float_bits = 0x3F800000u | (random.seed >> 9);
    random.value = std::bit_cast<float>(random.float_bits) - 1.0f;
    return random;
}

}  // namespace wexor::gameplay
