/*
 * Turns two SDL application events into at most one pause or resume callback each, with gpuActive
 * deciding whether there is anything to do.
 */
#include "game/ui/frontend/MobileLifecycleGate.h"

#include <exception>
#include <stdexcept>

#include <SDL.h>

namespace SolvaneFrontend {

namespace {

void Call(const std::function<void()>& callback) {
    if (!callback) {
        throw std::runtime_error("no callback installed");
    }
    callback();
}

}  // namespace

int MobileLifecycleGate::Watch(void* user, SDL_Event* event) {
    auto* gate = static_cast<MobileLifecycleGate*>(user);
    if (gate == nullptr || event == nullptr) {
        return 1;
    }
    try {
        if (event->type == SDL_APP_WILLENTERBACKGROUND) {
            // exchange clears the flag before pause runs, so a second background event finds false
            // and skips the callback, even when pause threw.
            if (gate->gpuActive.exchange(false)) {
                Call(gate->pause);
                SDL_LogInfo(SDL_LOG_CATEGORY_RENDER, "Display lifecycle: GPU paused");
            }
        } else if (event->type == SDL_APP_DIDENTERFOREGROUND) {
            if (!gate->gpuActive.load()) {
                // The flag is set only after resume returns; if it throws, gpuActive stays false
                // and the next foreground event tries again.
                Call(gate->resume);
                gate->gpuActive.store(true);
                SDL_LogInfo(SDL_LOG_CATEGORY_RENDER, "Display lifecycle: GPU resumed");
            }
        }
    } catch (const std::exception& error) {
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "Display lifecycle: %s", error.what());
    }
    return 1;
}

void RemoveMobileLifecycleGateWatch(MobileLifecycleGate* gate) {
    if (gate != nullptr) {
        SDL_DelEventWatch(&MobileLifecycleGate::Watch, gate);
    }
}

}  // namespace SolvaneFrontend
