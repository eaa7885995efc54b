#pragma once
// Where the window session hands the grass pass the colliders of the actors in each guest frame, and
// where the pass and the settings page read the actors chosen for the latest visual frame. The session
// publishes each visual frame's actors before executing it and selects, before each presented sample, the
// frame the sample shows; only the two newest published frames are kept, which is all a sample between
// two frames can need.
//
// Thread-safe: every operation takes the bridge's mutex and returns copies.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::Wexor {

// One actor's collider.
struct GrassInteractor {
    std::uint8_t kind = 0;  // 0 the hero, 1 an ordinary actor, 2 a special actor class
    std::uint64_t identity = 0;
    std::uint64_t context = 0;  // the actor table the actor belongs to; changes with the scene
    std::array<float, 3> previous{};
    std::array<float, 3> position{};  // base of the collider; y is up
    std::array<float, 3> velocity{};  // world units per second
    float radius = 0;
    float height = 0;  // half the collider height
    std::uint64_t frame = 0;
    bool teleported = false;  // no sweep: previous equals position
};

class GrassInteractionBridge {
public:
    // Created on first use, destroyed at exit.
    static GrassInteractionBridge& Instance();

    // Keeps the frame's actors; publishing a frame sequence again replaces its actors.
    void PublishFrame(std::uint64_t frameSequence, std::span<const GrassInteractor> interactors);
    // Makes the actors of the sample's current frame the latest; none when that frame was not published.
    void SelectSample(const Frelk::RendererDuomar::PicaFrameTemporalSample& sample);
    // Forgets every published frame and the selection (a state load).
    void Reset();

    // The interactors selected for the latest visual frame; empty when none.
    std::vector<GrassInteractor> LatestActors() const;

private:
    struct PublishedFrame {
        std::uint64_t sequence = 0;
        std::vector<GrassInteractor> interactors;
    };

    mutable std::mutex mMutex;
    std::vector<PublishedFrame> mPublished;  // oldest first, at most two
    std::vector<GrassInteractor> mLatest;
};

}  // namespace Frelk::Wexor
