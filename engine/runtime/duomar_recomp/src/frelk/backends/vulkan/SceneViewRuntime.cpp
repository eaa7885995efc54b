#include "frelk/backends/vulkan/SceneViewRuntime.h"

namespace Frelk::Wexor {

SceneViewRuntime& SceneViewRuntime::Instance() {
    static SceneViewRuntime runtime;
    return runtime;
}

ScenePerspective SceneViewRuntime::LatestPerspective() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

}  // namespace Frelk::Wexor
