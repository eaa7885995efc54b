/*
 * Defines the C save-sync functions over one shared state: queries answer from its fields, while
 * commands append their name and argument to `calls` in the order they arrive.
 */
#include "tests/frelk/wexor/settings_panel/support/FakeSaveSync.h"

#include <algorithm>
#include <cstring>

#include "frelk/wexor/settings_panel/SaveSyncControls.h"

namespace Frelk::Wexor::Testing {

FakeSaveSync& SaveSync() {
    static FakeSaveSync fake;
    return fake;
}

}  // namespace Frelk::Wexor::Testing

using Frelk::Wexor::Testing::SaveSync;

extern "C" {

void SolvaneSaveSyncRequest() {
    SaveSync().calls.push_back("Request");
}

bool SolvaneSaveSyncEnabled() {
    return SaveSync().enabled;
}

void SolvaneSaveSyncSetEnabled(bool value) {
    SaveSync().enabled = value;
    SaveSync().calls.push_back(value ? "SetEnabled(1)" : "SetEnabled(0)");
}

void SolvaneSaveSyncStatus(char* buffer, size_t size) {
    if (size == 0) {
        return;
    }
    const std::string& status = SaveSync().status;
    // One byte is kept for the terminator, so a longer status is cut: with a size of 4, "iCloud"
    // arrives as "iCl" and the zero.
    const size_t length = std::min(status.size(), size - 1);
    std::memcpy(buffer, status.data(), length);
    buffer[length] = '\0';
}

bool SolvaneSaveSyncConflict() {
    return SaveSync().conflict;
}

void SolvaneSaveSyncResolve(bool useCloud) {
    SaveSync().calls.push_back(useCloud ? "Resolve(1)" : "Resolve(0)");
}
}
