// The dropped-file holder and its handler list.

#include "vuri/window/FileDropMgr.h"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/GameOverlay.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

FileDropMgr::~FileDropMgr() {
    spdlog::trace("destruct file drop manager");
}

// A handler can be in the list once; a second registration returns false. Registration order is
// the order in which handlers are offered a file.
bool FileDropMgr::RegisterDropHandler(DropHandler handler) {
    if (std::find(mDropHandlers.begin(), mDropHandlers.end(), handler) != mDropHandlers.end()) {
        return false;
    }
    mDropHandlers.push_back(handler);
    return true;
}

bool FileDropMgr::UnregisterDropHandler(DropHandler handler) {
    const auto found = std::find(mDropHandlers.begin(), mDropHandlers.end(), handler);
    if (found == mDropHandlers.end()) {
        return false;
    }
    mDropHandlers.erase(found);
    return true;
}

// The path must be a terminated, non-null string. It is copied with its terminator, so the
// caller's buffer need not outlive the call. The handlers run before this returns.
void FileDropMgr::SetDroppedFile(const char* path) {
    if (mDroppedFile != nullptr) {
        spdlog::warn("Overwriting dropped file: {} with {}", mDroppedFile.get(), path);
    }
    const size_t length = std::strlen(path);
    mDroppedFile = std::make_unique<char[]>(length + 1);
    std::memcpy(mDroppedFile.get(), path, length + 1);
    mFileDropped = true;
    CallHandlers();
}

// The first handler that returns true ends the search. The file stays held either way until
// ClearDroppedFile or the next drop. Handlers must not register or unregister others here, as that
// would invalidate the loop over the list.
bool FileDropMgr::CallHandlers() {
    for (DropHandler handler : mDropHandlers) {
        if (handler(mDroppedFile.get())) {
            return true;
        }
    }
    spdlog::warn("Dropped file {} not handled by any registered.", mDroppedFile == nullptr ? "" : mDroppedFile.get());
    if (const auto gui = ContextGui()) {
        gui->GetGameOverlay()->TextDrawNotification(30.0f, true, "Unsupported file dropped, ignoring");
    }
    return false;
}

void FileDropMgr::ClearDroppedFile() {
    mDroppedFile.reset();
    mFileDropped = false;
}

}  // namespace Vuri
