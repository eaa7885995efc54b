#pragma once

// The cloud-save bookkeeping's exported entry points, under plain unmangled names, over one process-wide
// SaveSyncBookkeeping whose user default lives in the product's data folder. The session configures it
// with the save-data folder and reports each save commit; the host frame ticks it; the settings panel
// reads and changes the switch, the status and a waiting conflict. Callable from any thread.

#include <cstddef>

// The functions the settings panel calls are declared beside the panel.
#include "frelk/wexor/settings_panel/SaveSyncControls.h"

extern "C" {
void SolvaneSaveSyncConfigure(const char* root);
void SolvaneSaveSyncTick(bool startupVisible);
void SolvaneSaveSyncCommitted();
}

namespace WexorNativeGame {

// The account-change handler. This platform posts no account-change notification, so nothing registers
// it; it stays callable for whoever can observe such a change.
void SolvaneSaveSyncAccountChanged();

}  // namespace WexorNativeGame
