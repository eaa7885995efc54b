#pragma once
// The cloud-save switch, status and conflict choice as the settings window's General page uses them.
// The application shell defines these plain unmangled functions over its save-sync bookkeeping
// (app/savesync); the panel only declares them, so it needs no part of the shell to build, and the
// executable that links the panel links the shell too. Callable from any thread.
#include <cstddef>

extern "C" {
void SolvaneSaveSyncRequest();
bool SolvaneSaveSyncEnabled();
void SolvaneSaveSyncSetEnabled(bool value);
// Copies the status text, cut to `size` with a terminating zero; nothing for a size of 0.
void SolvaneSaveSyncStatus(char* buffer, size_t size);
bool SolvaneSaveSyncConflict();
void SolvaneSaveSyncResolve(bool useCloud);
}
