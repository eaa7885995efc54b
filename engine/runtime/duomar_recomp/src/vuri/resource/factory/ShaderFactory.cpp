// Builds shader resources from their binary files.

#include "vuri/resource/factory/ShaderFactory.h"

#include "vuri/resource/type/Shader.h"

namespace Vuri {

std::shared_ptr<IResource> ResourceFactoryBinaryShaderV0::ReadResource(std::shared_ptr<File> file,
                                                                       std::shared_ptr<ResourceInitData> initData) {
    if (!FileHasValidFormatAndReader(file, initData)) {
        return nullptr;
    }

    auto shader = std::make_shared<Shader>(initData);
    // The terminating zero byte, when the file has one, stays part of the text.
    shader->Data = std::get<std::shared_ptr<BinaryReader>>(file->Reader)->ReadCString();
    return shader;
}

}  // namespace Vuri
