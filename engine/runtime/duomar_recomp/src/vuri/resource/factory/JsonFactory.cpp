// Builds JSON resources from their binary files.

#include "vuri/resource/factory/JsonFactory.h"

#include "vuri/resource/type/Json.h"

#include "vuri/resource/BoundedJson.h"

namespace Vuri {

std::shared_ptr<IResource> ResourceFactoryBinaryJsonV0::ReadResource(std::shared_ptr<File> file,
                                                                     std::shared_ptr<ResourceInitData> initData) {
    if (!FileHasValidFormatAndReader(file, initData)) {
        return nullptr;
    }

    auto json = std::make_shared<Json>(initData);
    auto reader = std::get<std::shared_ptr<BinaryReader>>(file->Reader);
    json->DataSize = file->Buffer != nullptr ? file->Buffer->size() : 0;

    const std::string text = reader->ReadCString();
    // Parse errors reach the caller of the load; nothing is cached for the path.
    json->Data = ParseBoundedJson(TextUpToZero(text.data(), text.size()), true);
    return json;
}

}  // namespace Vuri
