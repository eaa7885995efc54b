#pragma once
// A count that advances whenever any interop context forgets a wrapped buffer (the renderer forgets each
// buffer before it destroys it) and never repeats within the process. Descriptors written from buffer
// handles under one generation still name the same buffers under it, so a cache of them needs no other
// proof that a handle was not destroyed and made again. Process-wide on purpose: a forget in another
// context only costs a cache its hits.
#include <cstdint>

namespace Frelk::Wexor {

std::uint64_t NriBufferGeneration();

}  // namespace Frelk::Wexor
