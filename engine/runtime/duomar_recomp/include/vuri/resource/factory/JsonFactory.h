#pragma once

// Builds Json resources from binary files of type "JSON", version 0: UTF-8 text up to the first
// zero byte, comments allowed.

#include "vuri/resource/ResourceFactory.h"

namespace Vuri {

class ResourceFactoryBinaryJsonV0 : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

}  // namespace Vuri
