#pragma once

// The calling thread's CPU phase probe: while active, the thread's time is attributed to the phases it
// marks. Nothing marks phases in this build; the record exists so that the end of a run can switch it off.

namespace WexorNativeGame {

struct CpuPhaseProbe {
    bool active = false;

    // The calling thread's record.
    static CpuPhaseProbe& Thread();
};

}  // namespace WexorNativeGame
