/*
 * Turns a frame's candidate point lights into a list of at most 32. Groups 0 and 1 are copied
 * first and unchanged; the rest are weighted by distance, scored, ranked, faded and scaled by a
 * common exposure. The per-light states and the exposure carry over from call to call, and each
 * call moves them one step, so a second call within a frame would double the speed of the fades. A
 * generation number stamped on each scored light tells which states to drop.
 */
#include "game/environment/probe/NativeSceneLightSelector.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using Frelk::RendererDuomar::PicaScenePointLights;

constexpr std::uint32_t kOutputCapacity = 32;

float Luminance(const std::array<float, 3>& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Points into the caller's candidates, so it must not outlive the Select call. The weight is kept
// apart from the score because it also scales the published colour, while the score holds factors
// meant for ranking alone.
struct Entry {
    const PicaScenePointLight* light = nullptr;
    float weight = 0.0f;
    float score = 0.0f;
};

struct Visible {
    Entry entry;
    float fade = 0.0f;
};

}  // namespace

void NativeSceneLightSelector::Reset() {
    states_.clear();
    exposure_ = 1.0f;
}

float NativeSceneLightSelector::ScenePointLightAt(const PicaScenePointLight& light,
                                                  const std::array<float, 3>& position) {
    if (!(light.radius > 0.0f)) {
        return 0.0f;
    }
    const float d = Distance(light.positionWorld, position);
    // Half way to the radius h is 1 - 0.25 = 0.75, so a white light gives 0.5625; from the radius
    // outward the max holds it at 0.
    const float h = std::max(1.0f - (d * d) / (light.radius * light.radius), 0.0f);
    return Luminance(light.color) * h * h;
}

void NativeSceneLightSelector::Select(std::span<const PicaScenePointLight> candidates,
                                      const std::optional<std::array<float, 3>>& reference, bool reset,
                                      PicaScenePointLights& output) {
    if (reset) {
        Reset();
    }
    output.count = 0;
    selected_ = 0;
    fading_ = 0;
    ++generation_;
    energyAtReference_ = 0.0f;
    publishedExposure_ = 1.0f;
    candidates_ = static_cast<std::uint32_t>(candidates.size());

    std::vector<const PicaScenePointLight*> forced;
    std::vector<Entry> scored;
    // The first candidate of an id wins within its list. A dense scene brings thousands of candidates, so
    // the ids seen are kept in sets rather than searched for in the lists.
    std::unordered_set<std::uint64_t> forcedIds;
    std::unordered_set<std::uint64_t> scoredIds;
    scored.reserve(candidates.size());
    scoredIds.reserve(candidates.size());
    for (const PicaScenePointLight& light : candidates) {
        if (light.group <= 1) {
            if (forcedIds.insert(light.sourceIdentity).second) {
                forced.push_back(&light);
            }
            continue;
        }
        // The id is only looked up here and inserted once the light has passed the filters, so a
        // rejected candidate does not block a later one with the same id.
        if (scoredIds.contains(light.sourceIdentity)) {
            continue;
        }
        float weight = 1.0f;
        float distance = 0.0f;
        if (reference) {
            distance = Distance(light.positionWorld, *reference);
            // Measured from the edge of the light's sphere: radius 100 at distance 1700 is 1600
            // away, so w = 1 - 400 / 800 = 0.5. The weight reaches 0 at 2000.
            const float w =
                1.0f - (std::max(distance - light.radius, 0.0f) - nearDistance_) / std::max(fadeDistance_, 1.0f);
            // A NaN distance fails these tests as well and drops the light.
            if (!(w >= 0.0f) || !(std::min(w, 1.0f) > 0.0f) || !(light.radius > 0.0f)) {
                continue;
            }
            weight = std::min(w, 1.0f);
        } else if (!(light.radius > 0.0f)) {
            continue;
        }
        float score = weight * Luminance(light.color);
        if (reference) {
            score *= light.radius / (light.radius + distance);
        }
        const auto state = states_.find(light.sourceIdentity);
        // The flag still holds the last call's choice here. An active light of raw score 1.0 keeps
        // its place until a newcomer exceeds 1.2.
        if (state != states_.end() && state->second.active) {
            score *= keepFactor_;
        }
        scoredIds.insert(light.sourceIdentity);
        scored.push_back({&light, weight, score});
    }

    const auto byScore = [](const Entry& a, const Entry& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return a.light->sourceIdentity < b.light->sourceIdentity;
    };
    std::stable_sort(scored.begin(), scored.end(), byScore);

    for (const PicaScenePointLight* light : forced) {
        if (output.count >= kOutputCapacity) {
            break;
        }
        output.lights[output.count++] = *light;
    }
    const std::uint32_t forcedCount = output.count;
    // With 20 forced lights 12 places are left; with 10, the limit of 16 applies. The forced count
    // never exceeds the capacity, so the subtraction cannot wrap.
    const std::uint32_t budget = std::min(kOutputCapacity - forcedCount, maximumActive_);

    std::vector<Visible> visible;
    visible.reserve(scored.size());
    for (std::size_t rank = 0; rank < scored.size(); ++rank) {
        State& state = states_[scored[rank].light->sourceIdentity];
        state.generation = generation_;
        state.active = rank < budget;
        // A new light within the budget starts at 0.15 and is full on its seventh call; one
        // outside it stays at 0 and is not shown.
        state.fade = std::clamp(state.active ? state.fade + fadeStep_ : state.fade - fadeStep_, 0.0f, 1.0f);
        if (state.fade > 0.0f) {
            visible.push_back({scored[rank], state.fade});
        }
    }
    // A light not scored in this call loses its fade and starts from 0 if it returns.
    std::erase_if(states_, [&](const auto& item) { return item.second.generation != generation_; });

    float energy = 0.0f;
    if (reference) {
        for (const Visible& v : visible) {
            energy += ScenePointLightAt(*v.entry.light, *reference) * v.fade * v.entry.weight;
        }
    }
    // Energy 6 gives a target of 0.5: exposure falls from 1 to 0.7 and then 0.5, but needs nine
    // calls to climb back. Without a reference the energy is 0 and the target 1.
    const float target = energy > exposureLimit_ ? exposureLimit_ / energy : 1.0f;
    if (target < exposure_) {
        exposure_ = std::max(target, exposure_ - exposureFall_);
    } else {
        exposure_ = std::min(target, exposure_ + exposureRise_);
    }

    std::stable_sort(visible.begin(), visible.end(),
                     [](const Visible& a, const Visible& b) { return a.entry.score > b.entry.score; });
    // Lights fading out may take places beyond the active limit, up to what the forced lights left
    // free.
    const std::size_t shown = std::min<std::size_t>(visible.size(), kOutputCapacity - forcedCount);
    for (std::size_t i = 0; i < shown; ++i) {
        const Visible& v = visible[i];
        PicaScenePointLight light = *v.entry.light;
        const float t = v.fade * v.entry.weight * exposure_;
        for (float& c : light.color) {
            c = std::clamp(c * t, 0.0f, 1.0f);
        }
        output.lights[output.count++] = light;
        if (v.fade >= 1.0f) {
            ++selected_;
        } else {
            ++fading_;
        }
    }
    energyAtReference_ = energy;
    publishedExposure_ = exposure_;
}

}  // namespace WexorNativeGame
