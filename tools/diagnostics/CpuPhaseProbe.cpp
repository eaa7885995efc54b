#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorNativeGame {

CpuPhaseProbe& CpuPhaseProbe::Thread() {
    thread_local CpuPhaseProbe probe;
    return probe;
}

}  // namespace WexorNativeGame
