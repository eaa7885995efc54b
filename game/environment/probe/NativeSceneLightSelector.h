#pragma once

// Chooses the frame's point lights from the probe's candidates. Lights of groups 0 and 1 (the game's own)
// are always taken; the others are ranked by what they give near the player, with a bonus for lights
// that were already active so that two similar lights do not trade places every frame. At most 16 scored
// lights are active; lights fade in and out by 0.15 per frame instead of popping, and an exposure factor,
// moving at a bounded rate, keeps the summed energy at the player within a limit. One call per game frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace WexorNativeGame {

class NativeSceneLightSelector {
public:
    struct State {
        float fade = 0.0f;
        bool active = false;
        std::uint64_t generation = 0;  // the last Select that saw the light
    };

    // Forgets every light's fade and the exposure; the trace statistics stay.
    void Reset();
    // `reset` (a new play state or scene) forgets the previous frames first.
    void Select(std::span<const Frelk::RendererDuomar::PicaScenePointLight> candidates,
                const std::optional<std::array<float, 3>>& reference, bool reset,
                Frelk::RendererDuomar::PicaScenePointLights& output);

    // The energy the light gives at `position`: luminance times (1 - d^2/r^2)^2 within its radius.
    static float ScenePointLightAt(const Frelk::RendererDuomar::PicaScenePointLight& light,
                                   const std::array<float, 3>& position);

    // Statistics of the last Select, for the selection trace.
    std::uint32_t Candidates() const { return candidates_; }
    std::uint32_t Selected() const { return selected_; }
    std::uint32_t Fading() const { return fading_; }
    float EnergyAtReference() const { return energyAtReference_; }
    float PublishedExposure() const { return publishedExposure_; }

private:
    std::uint32_t maximumActive_ = 16;
    float nearDistance_ = 1200.0f;
    float fadeDistance_ = 800.0f;
    float keepFactor_ = 1.2f;
    float fadeStep_ = 0.15f;
    float exposureLimit_ = 3.0f;
    float exposureFall_ = 0.3f;
    float exposureRise_ = 0.06f;
    std::unordered_map<std::uint64_t, State> states_;
    std::uint64_t generation_ = 0;
    float exposure_ = 1.0f;
    std::uint32_t candidates_ = 0;
    std::uint32_t selected_ = 0;
    std::uint32_t fading_ = 0;
    float energyAtReference_ = 0.0f;
    float publishedExposure_ = 1.0f;
};

}  // namespace WexorNativeGame
