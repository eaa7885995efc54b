#pragma once

// Pauses GPU work when the application is about to go to the background and resumes it once it is back
// in the foreground, each exactly once per transition. Watch is an SDL event watch whose user pointer is
// the gate; SDL may call it from the thread that receives the application events, hence the atomic flag.
// The gate never lets an exception escape into SDL. Its owner removes the watch before freeing it.

#include <atomic>
#include <functional>

union SDL_Event;

namespace SolvaneFrontend {

struct MobileLifecycleGate {
    std::atomic<bool> gpuActive{true};
    std::function<void()> pause;
    std::function<void()> resume;

    // Always 1: SDL keeps delivering the event.
    static int Watch(void* gate, SDL_Event* event);
};

// Removes the gate's event watch from SDL; a null gate is ignored.
void RemoveMobileLifecycleGateWatch(MobileLifecycleGate* gate);

}  // namespace SolvaneFrontend
