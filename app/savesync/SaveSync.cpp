/*
 * Forwards the exported C functions to one process-wide SaveSyncBookkeeping. The entry points add
 * no locking or checks of their own; the bookkeeping's methods do both. Until
 * SolvaneSaveSyncConfigure has run there is no root, so commits take no snapshot and the switch
 * shows its initial value, not the stored one.
 */
#include "app/savesync/SaveSync.h"

#include <mutex>

#include "app/savesync/SaveSyncBookkeeping.h"

namespace WexorNativeGame {

namespace {

SaveSyncBookkeeping& Bookkeeping() {
    // A function-local static is built on first use, exactly once even when several threads arrive
    // together.
    static SaveSyncBookkeeping bookkeeping{UserDefaults(UserDefaults::DefaultFile())};
    return bookkeeping;
}

std::once_flag observerOnce;

void RegisterAccountObserver() {
    // No cloud account service exists on this platform, so there is nothing to observe; the handler
    // stays reachable through SolvaneSaveSyncAccountChanged.
}

}  // namespace

void SolvaneSaveSyncAccountChanged() {
    Bookkeeping().AccountChanged();
}

}  // namespace WexorNativeGame

using WexorNativeGame::Bookkeeping;

extern "C" {

void SolvaneSaveSyncConfigure(const char* root) {
    // Configuring may be repeated with another root; the registration still runs only on the first
    // call.
    std::call_once(WexorNativeGame::observerOnce, WexorNativeGame::RegisterAccountObserver);
    Bookkeeping().Configure(root);
}

void SolvaneSaveSyncTick(bool startupVisible) {
    Bookkeeping().Tick(startupVisible);
}
void SolvaneSaveSyncRequest() {
    Bookkeeping().Request();
}
void SolvaneSaveSyncCommitted() {
    Bookkeeping().Committed();
}
bool SolvaneSaveSyncEnabled() {
    return Bookkeeping().Enabled();
}
void SolvaneSaveSyncSetEnabled(bool value) {
    Bookkeeping().SetEnabled(value);
}
void SolvaneSaveSyncStatus(char* buffer, size_t size) {
    Bookkeeping().Status(buffer, size);
}
bool SolvaneSaveSyncConflict() {
    return Bookkeeping().Conflict();
}
void SolvaneSaveSyncResolve(bool useCloud) {
    Bookkeeping().Resolve(useCloud);
}
}
