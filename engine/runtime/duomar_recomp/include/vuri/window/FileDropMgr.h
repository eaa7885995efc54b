#pragma once
// Holds the file last dropped onto the window and the handlers interested in drops. The window's
// event handling feeds it; it starts with nothing dropped and no handler.
#include <functional>
#include <string>
#include <vector>

namespace Vuri {

class FileDropMgr {
public:
    using DropHandler = std::function<void(const std::string& path)>;

    FileDropMgr() = default;
    ~FileDropMgr();

    void RegisterDropHandler(DropHandler handler);
    // Records the drop and calls every handler with the path.
    void SetDroppedFile(std::string path);
    void ClearDroppedFile();
    bool FileDropped() const { return mFileDropped; }
    const std::string& GetDroppedFile() const { return mDroppedFile; }
    std::size_t HandlerCount() const { return mHandlers.size(); }

private:
    bool mFileDropped = false;
    std::string mDroppedFile;
    std::vector<DropHandler> mHandlers;
};

}  // namespace Vuri
