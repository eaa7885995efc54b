#pragma once

// Builds one kind of resource from a file whose header selected it. Factories are only held by
// shared pointers made with std::make_shared, which destroy the concrete type.

#include <memory>

#include "vuri/resource/File.h"
#include "vuri/resource/Resource.h"
#include "vuri/resource/ResourceInitData.h"

namespace Vuri {

class ResourceFactory {
public:
    // An empty pointer means the resource could not be built.
    virtual std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                                    std::shared_ptr<ResourceInitData> initData) = 0;

protected:
    ~ResourceFactory() = default;
};

class ResourceFactoryBinary : public ResourceFactory {
public:
    // True when the header says binary and the file carries a binary reader; logs why otherwise.
    virtual bool FileHasValidFormatAndReader(std::shared_ptr<File> file, std::shared_ptr<ResourceInitData> initData);

protected:
    ~ResourceFactoryBinary() = default;
};

}  // namespace Vuri
