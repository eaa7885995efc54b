#pragma once

// Builds Shader resources from binary files of type "SHAD", version 0: text up to and including the
// first zero byte.

#include "vuri/resource/ResourceFactory.h"

namespace Vuri {

class ResourceFactoryBinaryShaderV0 : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

}  // namespace Vuri
