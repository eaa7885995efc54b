#pragma once
// The temporal vertex variant of a generated PICA vertex shader: the program runs twice in one main, first
// on the previous frame's uniforms (a copy of its global state and body whose program-state names carry
// "_previous", reading the block "uniforms_previous") and then on the current ones; the frame's sub-pixel
// jitter is added to both positions (xy of the push-constant jitter to the current one, zw to the previous
// one, scaled by w) and the two clip positions are written to "wexor_current_clip" (location 7) and
// "wexor_previous_clip" (location 8). The same builder splices in the surface-lighting vertex pieces.
//
// The previous-frame copy comes from the program's hook layout when it is usable for the text, and
// otherwise, where allowed, from a text search of the generator's own layout ("vec4 pica_output0 =",
// "void main()", its opening brace and the last closing brace). Nothing is reported: a missing piece or
// disordered offsets give the empty, not-applied variant and the caller keeps its shader. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaTemporalVertexProgramView.h"

namespace Frelk::Wexor {

inline constexpr std::uint64_t kPicaTemporalVertexKeyTag = 0x54454d504a495454;  // "TEMPJITT"
inline constexpr std::uint64_t kPicaSurfaceVertexKeyTag = 0x5355524641434532;   // "SURFACE2"

struct PicaVertexVariant {
    std::string source;  // empty when nothing was built
    std::uint64_t key = 0;
    bool applied = false;
    bool from_hook_layout = false;  // the view was usable (set before the text is built)
    bool temporal = false;          // the temporal edit was requested and made
    bool surface = false;           // the surface-lighting pieces were available
};

// The view can drive the variant for `source`: its hook layout is valid for the text, has the three hooks
// the variant needs (flag bits 0 to 2), and both previous-frame texts are present.
bool PicaTemporalVertexViewUsable(std::string_view source, const RendererDuomar::PicaTemporalVertexProgramView& view);

// The builder over a view, without the text fallback.
PicaVertexVariant BuildPicaVertexInstrumentation(std::string_view source, std::uint64_t source_key,
                                                 const RendererDuomar::PicaTemporalVertexProgramView& view,
                                                 bool temporal, bool surface);

// The temporal variant alone, falling back to the text search when `view` is null or unusable.
PicaVertexVariant BuildPicaTemporalVertexVariant(std::string_view source, std::uint64_t source_key,
                                                 const RendererDuomar::PicaTemporalVertexProgramView* view);

}  // namespace Frelk::Wexor
