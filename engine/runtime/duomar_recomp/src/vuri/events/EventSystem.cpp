// The engine's (still empty) event table.

#include "vuri/events/EventSystem.h"

#include <spdlog/spdlog.h>

namespace Vuri {

EventSystem::~EventSystem() {
    spdlog::trace("destruct event system");
}

}  // namespace Vuri
