#pragma once

// Whether bytes from a resource can be handed to the GUI's font atlas. The atlas trusts its font data:
// an empty buffer ends the process on an assertion, and a table directory that points past the buffer
// is read from beyond it. Only fonts that pass this check reach it.

#include <cstddef>
#include <string>

namespace Vuri {

// Empty when the bytes are a font the atlas can read, otherwise why not.
std::string FontFileProblem(const void* data, std::size_t size);

}  // namespace Vuri
