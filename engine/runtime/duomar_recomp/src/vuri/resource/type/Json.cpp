// The JSON resource's data pointer and size.

#include "vuri/resource/type/Json.h"

namespace Vuri {

void* Json::GetPointer() {
    return &Data;
}

std::size_t Json::GetPointerSize() {
    return DataSize;
}

}  // namespace Vuri
