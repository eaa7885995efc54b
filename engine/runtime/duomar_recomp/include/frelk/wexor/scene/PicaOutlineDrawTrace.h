#pragma once
// The outline trace: one standard-error line per native PICA draw of the frames between two bounds, with
// the state that decides whether the draw takes part in the outlines. The bounds come once per process
// from KESTROWE_OUTLINE_TRACE_FIRST (all bits set when unset) and KESTROWE_OUTLINE_TRACE_LAST (0 when
// unset), so only a run that sets both, or the last alone, traces anything.
#include <cstdint>
#include <string>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::Wexor {

struct PicaOutlineTraceBounds {
    std::uint64_t first = ~std::uint64_t{0};
    std::uint64_t last = 0;

    bool Covers(std::uint64_t frame) const { return first <= frame && frame <= last; }
};

// The bounds of the two texts (null: unset). A text that is not an unsigned decimal number counts as unset.
PicaOutlineTraceBounds ParsePicaOutlineTraceBounds(const char* first, const char* last);

// The line of one draw, newline-ended.
std::string FormatPicaOutlineDrawLine(std::uint64_t frame, const RendererDuomar::PicaDrawView& draw, bool perspective,
                                      bool guide);

// Prints the draw's line when the process's bounds cover the frame serial.
void TraceOutlineDraw(std::uint64_t frame, const RendererDuomar::PicaDrawView& draw, bool perspective, bool guide);

}  // namespace Frelk::Wexor
