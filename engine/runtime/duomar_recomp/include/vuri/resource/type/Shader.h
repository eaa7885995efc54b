#pragma once

#include <cstddef>
#include <string>

#include "vuri/resource/Resource.h"

namespace Vuri {

// A shader source loaded as a resource. GetPointer() is the address of the std::string itself.
class Shader : public Resource<void> {
public:
    using Resource::Resource;

    void* GetPointer() override;
    size_t GetPointerSize() override;

    std::string Data;
};

}  // namespace Vuri
