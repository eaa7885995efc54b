#pragma once
// A TrueType font file held in memory for the game overlay, loaded as a bare file (no resource header).
#include <cstddef>
#include <memory>

#include "vuri/resource/Resource.h"

namespace Vuri {

class Font : public Resource<void> {
public:
    using Resource::Resource;
    void* GetPointer() override { return Data.get(); }
    size_t GetPointerSize() override { return DataSize; }

    std::unique_ptr<char[]> Data;
    size_t DataSize = 0;
};

}  // namespace Vuri
