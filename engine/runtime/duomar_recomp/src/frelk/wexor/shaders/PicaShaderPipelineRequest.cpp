#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::Wexor {

bool PicaTemporalVertexViewValid(const PicaShaderPipelineRequest& request) {
    const RendererDuomar::PicaTemporalVertexProgramView& view = request.vertex_hooks;
    const RendererDuomar::PicaVertexShaderHookLayout& layout = view.hook_layout;
    return layout.tag == RendererDuomar::kPicaVertexHookLayoutTag && layout.ValidFor(request.vertex_source) &&
           (layout.flags & RendererDuomar::kPicaVertexHookAlways) == RendererDuomar::kPicaVertexHookAlways &&
           !view.previous_program_source.empty() && !view.previous_main_source.empty();
}

}  // namespace Frelk::Wexor
