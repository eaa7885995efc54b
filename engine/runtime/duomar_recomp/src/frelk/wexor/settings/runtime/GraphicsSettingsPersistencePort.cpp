/*
 * Keeps one process-wide persistence port in a function-local slot, swapped and copied under one
 * shared mutex.
 */
#include "frelk/wexor/settings/runtime/GraphicsSettingsPersistencePort.h"

#include <utility>

namespace Frelk::Wexor {

namespace {

std::shared_ptr<GraphicsSettingsPersistencePort>& InstalledSlot() {
    static std::shared_ptr<GraphicsSettingsPersistencePort> slot;
    return slot;
}

}  // namespace

std::mutex& PersistencePortMutex() {
    static std::mutex mutex;
    return mutex;
}

void InstallGraphicsSettingsPersistencePort(std::shared_ptr<GraphicsSettingsPersistencePort> port) {
    std::lock_guard lock(PersistencePortMutex());
    InstalledSlot().swap(port);
    // Drops the replaced port while the lock is still held, instead of leaving it to the
    // parameter's destruction, which comes after.
    port.reset();
}

std::shared_ptr<GraphicsSettingsPersistencePort> InstalledGraphicsSettingsPersistencePort() {
    std::lock_guard lock(PersistencePortMutex());
    return InstalledSlot();
}

}  // namespace Frelk::Wexor
