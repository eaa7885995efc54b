#pragma once

// Serves the files below a directory. Paths are confined to that directory: absolute paths, paths
// that climb out of it with "..", and paths whose links (on the way or at the end, dangling or not)
// resolve to a place outside it are refused, for reads, writes and the listing alike.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/resource/archive/Archive.h"

namespace Vuri {

class FolderArchive : virtual public Archive {
public:
    explicit FolderArchive(const std::string& archivePath);
    ~FolderArchive() override;

    bool Open() override;
    bool Close() override;
    bool WriteFile(const std::string& filePath, const std::vector<std::uint8_t>& data) override;
    std::shared_ptr<File> LoadFile(const std::string& filePath) override;
    std::shared_ptr<File> LoadFile(std::uint64_t hash) override;

protected:
    std::shared_ptr<File> LoadFileRaw(const std::string& filePath);
    std::shared_ptr<File> LoadFileRaw(std::uint64_t hash);

private:
    // The full path of filePath below the base path, or empty when it would leave the archive.
    std::string ConfinedPath(const std::string& filePath) const;
    // Whether the path, every link on it resolved, lies below the (resolved) base path.
    bool IsInsideRoot(const std::string& fullPath) const;

    std::string mArchiveBasePath;
};

}  // namespace Vuri
