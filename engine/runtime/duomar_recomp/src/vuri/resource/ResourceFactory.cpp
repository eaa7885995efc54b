// The check every binary factory makes before building its resource: binary format and a reader.

#include "vuri/resource/ResourceFactory.h"

#include <spdlog/spdlog.h>

namespace Vuri {

bool ResourceFactoryBinary::FileHasValidFormatAndReader(std::shared_ptr<File> file,
                                                        std::shared_ptr<ResourceInitData> initData) {
    if (initData->Format != ResourceFormat::Binary) {
        SPDLOG_ERROR("resource file format does not match factory format.");
        return false;
    }
    if (file->Reader.index() == 1 && std::get<1>(file->Reader) != nullptr) {
        return true;
    }
    SPDLOG_ERROR("Failed to load resource: File has Reader ({} - {})", initData->Type, initData->Path);
    return false;
}

}  // namespace Vuri
