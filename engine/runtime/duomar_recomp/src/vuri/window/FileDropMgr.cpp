// The dropped-file holder and its handler list.

#include "vuri/window/FileDropMgr.h"

#include <spdlog/spdlog.h>

namespace Vuri {

FileDropMgr::~FileDropMgr() {
    spdlog::trace("destruct file drop manager");
}

void FileDropMgr::RegisterDropHandler(DropHandler handler) {
    mHandlers.push_back(std::move(handler));
}

void FileDropMgr::SetDroppedFile(std::string path) {
    mDroppedFile = std::move(path);
    mFileDropped = true;
    for (const DropHandler& handler : mHandlers) {
        handler(mDroppedFile);
    }
}

void FileDropMgr::ClearDroppedFile() {
    mFileDropped = false;
    mDroppedFile.clear();
}

}  // namespace Vuri
