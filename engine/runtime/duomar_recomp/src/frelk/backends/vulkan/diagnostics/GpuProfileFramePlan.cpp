// Each scope measured at most once a frame.

#include "frelk/backends/vulkan/diagnostics/GpuProfileFramePlan.h"

namespace Frelk::Wexor {

// Tracks an open and a written flag for each scope, so that a scope can go from Begin to End only
// once between resets. Out-of-range scopes and calls out of order are refused with false and
// change nothing.
bool GpuProfileFramePlan::Begin(GpuProfileScope scope) {
    if (!InRange(scope) || open_[Index(scope)] || written_[Index(scope)]) {
        return false;
    }
    open_[Index(scope)] = true;
    return true;
}

bool GpuProfileFramePlan::End(GpuProfileScope scope) {
    if (!InRange(scope) || !open_[Index(scope)]) {
        return false;
    }
    open_[Index(scope)] = false;
    written_[Index(scope)] = true;
    return true;
}

bool GpuProfileFramePlan::Open(GpuProfileScope scope) const {
    return InRange(scope) && open_[Index(scope)];
}

bool GpuProfileFramePlan::Written(GpuProfileScope scope) const {
    return InRange(scope) && written_[Index(scope)];
}

// Scopes still open are forgotten too, so a later End for them is refused.
void GpuProfileFramePlan::Reset() {
    open_.fill(false);
    written_.fill(false);
}

}  // namespace Frelk::Wexor
