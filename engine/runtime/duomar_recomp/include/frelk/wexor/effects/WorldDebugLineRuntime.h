#pragma once
// World-space debug lines drawn over the scene before the UI: the line record, a published set of them,
// and the runtime through which tools publish the latest set. No tool publishes lines in this build, so
// the latest set is always null.
#include <array>
#include <memory>
#include <vector>

namespace Frelk::Wexor {

struct WorldDebugLine {
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
};

using WorldDebugLineSet = std::vector<WorldDebugLine>;

class WorldDebugLineRuntime {
public:
    static WorldDebugLineRuntime& Instance() {
        static WorldDebugLineRuntime runtime;
        return runtime;
    }
    // The latest published line set; null while nothing was published.
    std::shared_ptr<const WorldDebugLineSet> Latest() const { return nullptr; }
};

}  // namespace Frelk::Wexor
