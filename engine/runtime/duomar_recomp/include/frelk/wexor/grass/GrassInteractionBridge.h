#pragma once
// Where the window session hands the grass pass the colliders of the actors in each guest frame, and
// where the pass and the settings page read the actors chosen for the latest visual frame. Nothing
// collects actors yet, so the latest list stays empty.
//
// Thread-safe: every operation takes the bridge's mutex and returns copies.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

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

    // The interactors selected for the latest visual frame; empty when none.
    std::vector<GrassInteractor> LatestActors() const;

private:
    mutable std::mutex mMutex;
    std::vector<GrassInteractor> mLatest;
};

}  // namespace Frelk::Wexor
