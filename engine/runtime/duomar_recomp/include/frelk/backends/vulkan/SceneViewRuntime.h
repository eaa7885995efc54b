#pragma once
// The latest perspective camera the game published, read by the renderer's frame start to say whether a
// valid perspective frustum is available. The game's view publication is not part of this build yet,
// so nothing publishes and the latest perspective is never valid. Thread-safe: every call takes the
// runtime's own lock.
#include <mutex>

namespace Frelk::Wexor {

struct ScenePerspective {
    bool valid = false;
};

class SceneViewRuntime {
public:
    static SceneViewRuntime& Instance();

    ScenePerspective LatestPerspective() const;

private:
    mutable std::mutex mutex_;
    ScenePerspective latest_;
};

}  // namespace Frelk::Wexor
