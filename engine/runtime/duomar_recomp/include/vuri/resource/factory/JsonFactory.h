#pragma once

#include "vuri/resource/ResourceFactory.h"

namespace Vuri {

// Builds Json resources from binary files of type "JSON", version 0: UTF-8 text up to the first
// zero byte, comments allowed.
class ResourceFactoryBinaryJsonV0 : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

}  // namespace Vuri
