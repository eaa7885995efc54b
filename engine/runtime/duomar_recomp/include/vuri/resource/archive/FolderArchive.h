#pragma once

// Serves the files below a directory. Paths are confined to that directory: absolute paths, paths
// that climb out of it with "..", and paths whose links (on the way or at the end, dangling or not)
// resolve to a place outside it are refused, for reads, writes and the listing alike. Reads and writes
// open their paths beneath a descriptor of the directory, so the confinement holds while the folder
// changes under them. Our own write temporaries ("<name>.tmp-<pid>-<n>") are never indexed, and those
// left by runs that ended are removed when the archive opens.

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
    // filePath made normal, or empty when it is absolute, empty or climbs out with "..".
    std::string RelativeInside(const std::string& filePath) const;
    bool WriteBeneath(int folder, const std::string& name, const std::string& filePath,
                      const std::vector<std::uint8_t>& data) const;
    // Whether the path, every link on it resolved, lies below the (resolved) base path.
    bool IsInsideRoot(const std::string& fullPath) const;

    std::string mArchiveBasePath;
};

}  // namespace Vuri
