#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorNativeGame {

CpuPhaseProbe& CpuPhaseProbe::Thread() {
    thread_local CpuPhaseProbe probe;
    return probe;
}

void CpuPhaseProbe::Switch(std::size_t next) {
    // The interval would be charged to `phase` from two readings of the thread CPU clock. This build has
    // no such clock: the reading fails, and the interval is left uncharged rather than guessed.
    ++read_failures;
    phase = next < kCpuPhaseCount ? next : 0;
}

CpuPhaseScope::CpuPhaseScope(std::size_t phase) {
    CpuPhaseProbe& probe = CpuPhaseProbe::Thread();
    if (!probe.active) {
        return;
    }
    probe_ = &probe;
    previous_ = probe.phase;
    probe.Switch(phase);
}

CpuPhaseScope::~CpuPhaseScope() {
    // A probe switched off inside the scope (the run ended) is left alone.
    if (probe_ != nullptr && probe_->active) {
        probe_->Switch(previous_);
    }
}

}  // namespace WexorNativeGame
