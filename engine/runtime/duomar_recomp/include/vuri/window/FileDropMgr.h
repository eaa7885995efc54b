#pragma once
// Holds the file last dropped onto the window and offers it to the registered drop handlers. The
// window's event handling feeds it; it starts with nothing dropped and no handler. When no handler takes
// a drop, the user is told through the game overlay. Main thread only.
#include <memory>
#include <vector>

namespace Vuri {

class FileDropMgr {
public:
    // Returns true when it took the file.
    using DropHandler = bool (*)(char* path);

    FileDropMgr() = default;
    ~FileDropMgr();
    FileDropMgr(const FileDropMgr&) = delete;
    FileDropMgr& operator=(const FileDropMgr&) = delete;

    // False when the handler is registered already; otherwise appends it.
    bool RegisterDropHandler(DropHandler handler);
    // Removes the first occurrence; false when absent.
    bool UnregisterDropHandler(DropHandler handler);
    // Keeps a copy of the path (replacing, with a warning, one still held) and calls the handlers.
    void SetDroppedFile(const char* path);
    // Offers the held path to the handlers in registration order; true when one took it. When none does,
    // warns and posts "Unsupported file dropped, ignoring" on the game overlay. The path stays held.
    bool CallHandlers();
    void ClearDroppedFile();
    bool FileDropped() const { return mFileDropped; }
    // The held path, or null.
    char* GetDroppedFile() const { return mDroppedFile.get(); }

private:
    std::vector<DropHandler> mDropHandlers;
    std::unique_ptr<char[]> mDroppedFile;
    bool mFileDropped = false;
};

}  // namespace Vuri
