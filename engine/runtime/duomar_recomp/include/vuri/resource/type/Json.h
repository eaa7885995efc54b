#pragma once

// A JSON document loaded as a resource. GetPointer() is the address of the parsed value.

#include <cstddef>

#include <nlohmann/json.hpp>

#include "vuri/resource/Resource.h"

namespace Vuri {

class Json : public Resource<void> {
public:
    using Resource::Resource;

    void* GetPointer() override;
    std::size_t GetPointerSize() override;

    nlohmann::json Data;
    // Length of the whole file the document came from, header included.
    std::size_t DataSize = 0;
};

}  // namespace Vuri
