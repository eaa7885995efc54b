// The shader resource's data pointer and size.

#include "vuri/resource/type/Shader.h"

namespace Vuri {

void* Shader::GetPointer() {
    return &Data;
}

std::size_t Shader::GetPointerSize() {
    return Data.size();
}

}  // namespace Vuri
