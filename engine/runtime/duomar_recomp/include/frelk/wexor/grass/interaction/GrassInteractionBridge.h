#pragma once
// Where the window session hands the grass pass the colliders of the actors in each guest frame, and
// where the pass, the water ripples and the settings page read the actors chosen for the latest visual
// sample. The session publishes each visual frame's actors before executing it and selects, before each
// presented sample, the frames the sample shows; the selection interpolates the actors to the sample and
// gives them the sweep and velocity since the previous selection. The last four guest frames are kept.
//
// Thread-safe: every operation takes the bridge's mutex and returns copies.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::Wexor {

// One actor's collider.
struct GrassInteractor {
    std::uint8_t kind = 0;  // 0 the hero, 1 an ordinary actor, 2 a special actor class
    std::uint64_t identity = 0;
    std::uint64_t context = 0;        // the actor table the actor belongs to; changes with the scene
    std::array<float, 3> previous{};  // start of the swept collider
    std::array<float, 3> position{};  // base of the collider; y is up
    std::array<float, 3> velocity{};  // world units per second
    float radius = 0;
    float height = 0;         // half the collider height
    std::uint64_t frame = 0;  // guest frame as published; the selection number once selected
    bool teleported = false;  // no sweep: previous equals position, never stamped
};

// Beyond this distance between two positions of one actor it is taken to have jumped, not walked.
float GrassTeleportDistance(float radius);

class GrassInteractionBridge {
public:
    static constexpr std::size_t kMaximumFrames = 4;

    // Created on first use, destroyed at exit.
    static GrassInteractionBridge& Instance();

    // Keeps the frame's valid colliders. A frame number already stored is ignored; a lower one than the
    // newest means time went backwards (a rewind), so the history restarts.
    void PublishFrame(std::uint64_t frame, std::span<const GrassInteractor> interactors);
    // Builds the actors of a visual sample; the same sample twice changes nothing.
    void SelectSample(const Frelk::RendererDuomar::PicaFrameTemporalSample& sample);
    // Forgets everything (a state load, a title reset).
    void Reset();

    // The actors selected for the latest visual sample; empty when none.
    std::vector<GrassInteractor> LatestActors() const;

    // A second path that publishes the hero alone.
    void PublishTavik(const std::array<float, 3>& position, float radius, float height, std::uint64_t frame);
    void PublishTavik(const std::array<float, 3>& position, const std::array<float, 3>& velocity, float radius,
                      float height, std::uint64_t frame, std::uint64_t identity, std::uint64_t context);
    std::optional<GrassInteractor> LatestTavik() const;

private:
    struct Frame {
        std::uint64_t frame = 0;
        std::vector<GrassInteractor> interactors;
    };

    static Frelk::RendererDuomar::PicaFrameTemporalSample EmptySample();
    const Frame* Find(std::uint64_t frame) const;

    mutable std::mutex mMutex;
    std::optional<GrassInteractor> mHero;
    std::deque<Frame> mFrames;  // oldest first
    std::vector<GrassInteractor> mLatest;
    Frelk::RendererDuomar::PicaFrameTemporalSample mSample = EmptySample();
    std::uint64_t mSelections = 0;
};

}  // namespace Frelk::Wexor
