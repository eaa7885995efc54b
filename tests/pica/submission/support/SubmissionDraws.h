#pragma once

// Draw register states for the submission queue's tests, built with the named setters so that every
// value is the one a test reads off: a single vertex loader at a physical address, optionally indexed,
// rendering into a colour buffer or sampling textures; and the queue wired to the capture fixture's
// guest memory the way the window session wires it.

#include <cstdint>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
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

// Three vertices rendered into the RGBA8 colour buffer at `color_physical`. The cull mode is written, so
// that a list of it sets back what an earlier list changed.
inline PicaRegisterStateBuilder ColorTargetDraw(std::uint32_t vertices, std::uint32_t color_physical) {
    PicaRegisterStateBuilder b = LoaderDraw(vertices, 16, 0, 3);
    b.SetColorBuffer(color_physical, 0).SetCullMode(0);
    return b;
}

// The queue asks the fixture's memory to observe ranges, and observed guest writes reach the queue.
inline void ConnectGuestWriteObservation(PicaCaptureMemoryFixture& fixture,
                                         WexorNativeGame::WexorNativePicaSubmissionQueue& queue) {
    queue.BindGuestWriteObservation(
        [&fixture](std::uint32_t guest, std::uint64_t size) { return fixture.ObserveWrites(guest, size); });
    fixture.SetWriteListener(
        [&queue](std::uint32_t guest, std::uint64_t size) { queue.NotifyGuestWrite(guest, size); });
}

}  // namespace wexor::test
