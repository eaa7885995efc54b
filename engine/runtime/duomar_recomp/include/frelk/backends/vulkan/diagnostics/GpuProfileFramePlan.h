#pragma once
// Which scopes of one frame are open and which were measured, so each scope is measured at most once a
// frame: a second opening of a scope already open or written is refused, as is a closing of a scope that
// is not open. Scopes above 18 are refused and read as false.
#include <array>
#include <cstddef>

#include "frelk/backends/vulkan/diagnostics/GpuProfileScope.h"

namespace Frelk::Wexor {

class GpuProfileFramePlan {
public:
    bool Begin(GpuProfileScope scope);
    bool End(GpuProfileScope scope);
    bool Open(GpuProfileScope scope) const;
    bool Written(GpuProfileScope scope) const;
    static std::size_t Index(GpuProfileScope scope) { return static_cast<std::size_t>(scope); }
    void Reset();

private:
    static bool InRange(GpuProfileScope scope) { return Index(scope) < kGpuProfileScopeCount; }

    std::array<bool, kGpuProfileScopeCount> open_{};
    std::array<bool, kGpuProfileScopeCount> written_{};
};

}  // namespace Frelk::Wexor
