// Continuity of the directional lights across frames: the game's byte directions and colours are smoothed
// by stepped signals while lighting is continuous (same play state, scene and lighting mode, no turn over
// 8 degrees), snapped otherwise with a new epoch, and a recognised sun/moon pair takes its exact direction.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/environment/probe/NativeSkyDirection.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaSceneDirectionalLights;

constexpr std::uint32_t kSunLightId = 0x31C0;   // the first environment light's id, from the play state
// A larger cosine means a smaller angle, so a dot product below this limit is a turn of more than
// 8 degrees.
constexpr float kContinuityCosine = 0.990268f;  // cos 8 degrees
constexpr float kFrameSeconds = 1.0f / 30.0f;

// A vector no longer than 1e-6 comes back unchanged instead of being divided by about zero. A zero
// direction thus gives a dot product of 0 in the turn test, which breaks continuity.
std::array<float, 3> Normalised(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 1e-6f)) {
        return v;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The variable is read once, on the first call; a later change to it has no effect.
bool SceneLightTraceEnabled() {
    static const bool enabled = std::getenv("KESTROWE_SCENE_LIGHT_TRACE") != nullptr;
    return enabled;
}

}  // namespace

// Rewrites the lights in place. One flag covers both lights, so targets and continuity are settled
// for the whole set before a last pass steps the signals; merging the passes would step the first
// light before a jump of the second is known.
void NativeA32LightingProbe::ContinueSceneLights(PicaSceneDirectionalLights& lights, std::uint32_t base,
                                                 const std::optional<NativeEnvironmentState>& environment) {
    const std::uint32_t n = std::min<std::uint32_t>(lights.count, 2);
    lights.referenceDirection = {0.0f, 1.0f, 0.0f};
    const bool timeDriven = environment && environment->TimeDriven();
    std::array<std::array<float, 3>, 2> q{};
    std::array<std::array<float, 3>, 2> qc{};
    for (std::uint32_t i = 0; i < n; ++i) {
        lights.lights[i].skyLight = timeDriven;
        for (std::uint32_t c = 0; c < 3; ++c) {
            // Undoes the scaling to get back whole byte units: 0.9449 * 127 = 120.0023 rounds to
            // 120. The sky match and the signals both work in these units.
            q[i][c] = std::round(lights.lights[i].directionTowardSource[c] * 127.0f);
            qc[i][c] = std::round(lights.lights[i].color[c] * 255.0f);
        }
    }

    std::array<bool, 2> exact{};
    std::array<std::array<float, 3>, 2> exactDirection{};
    const std::uint64_t sunId = std::uint64_t{base} + kSunLightId;
    if (timeDriven && n == 2 &&
        (lights.lights[0].sourceIdentity == sunId || lights.lights[1].sourceIdentity == sunId)) {
        const std::uint32_t m = lights.lights[0].sourceIdentity == sunId ? 0 : 1;
        const std::uint32_t o = 1 - m;
        if (NativeSkyDirectionsMatch(environment->clock, q[m], q[o])) {
            const std::array<double, 3> sky = NativeSkyDirection(environment->clock);
            for (std::uint32_t c = 0; c < 3; ++c) {
                // Keeps the 1/127 scale of the bytes and does not normalise: clock 0x8000 gives
                // (0, 120, 20), stored as (0, 0.9449, 0.1575), with its negation in the other
                // slot.
                exactDirection[m][c] = static_cast<float>(sky[c] / 127.0);
                exactDirection[o][c] = -exactDirection[m][c];
            }
            exact = {true, true};
        }
    }

    // The presence tests stand ahead of the dereferences they guard. A base of 0 is never
    // continuous, nor is a frame that follows one without an environment.
    bool continuous = base != 0 && base == continuityBase_ && environment && continuityEnvironment_ &&
                      environment->scene == continuityEnvironment_->scene &&
                      timeDriven == continuityEnvironment_->TimeDriven() && n == continuityCount_;
    std::array<ContinuityRecord, 2> records{};
    for (std::uint32_t i = 0; i < n; ++i) {
        std::array<float, 3> d = exactDirection[i];
        if (!exact[i]) {
            d = {q[i][0] / 127.0f, q[i][1] / 127.0f, q[i][2] / 127.0f};
        }
        const std::uint64_t id = lights.lights[i].sourceIdentity;
        const ContinuityRecord* previous = nullptr;
        // Looks the light up by identity, not by slot, so two lights that trade places keep their
        // own history.
        for (std::uint32_t j = 0; j < continuityCount_; ++j) {
            if (continuity_[j].lightId == id) {
                previous = &continuity_[j];
                break;
            }
        }
        if (previous == nullptr) {
            continuous = false;
        } else {
            records[i] = *previous;
            const std::array<float, 3> a = Normalised(previous->direction);
            const std::array<float, 3> b = Normalised(d);
            // Compares the targets of successive frames, not the smoothed output: 5 degrees per
            // frame stays continuous (cosine 0.9962) however far it adds up, while one step of 10
            // degrees (0.9848) breaks it for both lights.
            if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < kContinuityCosine) {
                continuous = false;
            }
        }
        records[i].lightId = id;
        records[i].direction = d;
    }
    if (!continuous) {
        ++epoch_;
    }

    for (std::uint32_t i = 0; i < n; ++i) {
        auto& light = lights.lights[i];
        auto& signals = records[i].signals;
        for (std::uint32_t c = 0; c < 3; ++c) {
            if (exact[i]) {
                light.directionTowardSource[c] = exactDirection[i][c];
                // The signal gets the exact direction too, in byte units, so that it agrees with
                // the published one if a later frame falls back to Update.
                signals[c].Snap(exactDirection[i][c] * 127.0f);
            } else {
                light.directionTowardSource[c] = signals[c].Update(q[i][c], 1.0f, continuous) / 127.0f;
            }
            // Signals 0 to 2 carry the direction and 3 to 5 the colour. Colour is stepped even
            // when the direction is exact.
            light.color[c] = signals[3 + c].Update(qc[i][c], 1.0f, continuous) / 255.0f;
        }
    }

    // Stored only now because the search above reads the last frame's records and count.
    continuity_ = records;
    continuityCount_ = n;
    continuityBase_ = base;
    continuityEnvironment_ = environment;
    lights.continuityEpoch = epoch_;
    // The step is a fixed thirtieth of a second, whatever time really passed.
    tracker_.Update(lights, kFrameSeconds, continuous);

    if (!SceneLightTraceEnabled()) {
        return;
    }
    std::fprintf(
        stderr, "KESTROWE_SCENE_LIGHT_CONTINUITY frame=%llu epoch=%llu continuous=%d caster=%llx strength=%.4f",
        static_cast<unsigned long long>(frame_), static_cast<unsigned long long>(epoch_), continuous ? 1 : 0,
        static_cast<unsigned long long>(lights.shadowCasterIdentity), static_cast<double>(lights.shadowStrength));
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto& light = lights.lights[i];
        std::fprintf(
            stderr, " L%u=%llx/%.6f,%.6f,%.6f/%.4f,%.4f,%.4f/sky=%d/exact=%d", i,
            static_cast<unsigned long long>(light.sourceIdentity), static_cast<double>(light.directionTowardSource[0]),
            static_cast<double>(light.directionTowardSource[1]), static_cast<double>(light.directionTowardSource[2]),
            static_cast<double>(light.color[0]), static_cast<double>(light.color[1]),
            static_cast<double>(light.color[2]), light.skyLight ? 1 : 0, exact[i] ? 1 : 0);
    }
    std::fputc('\n', stderr);
}

}  // namespace WexorNativeGame
