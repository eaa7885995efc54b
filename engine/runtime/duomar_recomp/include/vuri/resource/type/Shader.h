#pragma once

// A shader source loaded as a resource. GetPointer() is the address of the std::string itself.

#include <cstddef>
#include <string>

#include "vuri/resource/Resource.h"

namespace Vuri {

class Shader : public Resource<void> {
public:
    using Resource::Resource;

    void* GetPointer() override;
    std::size_t GetPointerSize() override;

    std::string Data;
};

}  // namespace Vuri
