#pragma once

// Draw register states for the submission queue's tests, built with the named setters so that every
// value is the one a test reads off: a single vertex loader at a physical address, optionally indexed.

#include <cstdint>

#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

// Loader 0 reads `stride` bytes per vertex from `physical`; `count` vertices from `first` (the base vertex
// of a non-indexed draw). The attribute base is `physical` rounded down to 16 bytes.
inline PicaRegisterStateBuilder LoaderDraw(std::uint32_t physical, unsigned stride, std::uint32_t first,
                                           std::uint32_t count) {
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(physical & ~0xFu)
        .SetAttributeCount(1)
        .SetAttribute(0, 3, 1, false)
        .SetLoader(0, physical & 0xFu, stride, {0})
        .SetVertexCount(count)
        .SetBaseVertex(first);
    return b;
}

}  // namespace wexor::test
