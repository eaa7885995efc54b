/*
 * Checks a pipeline request by passing its vertex source and vertex hooks to the shared view test.
 */
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

#include "frelk/wexor/shaders/PicaVertexVariant.h"

namespace Frelk::Wexor {

bool PicaTemporalVertexViewValid(const PicaShaderPipelineRequest& request) {
    return PicaTemporalVertexViewUsable(request.vertex_source, request.vertex_hooks);
}

}  // namespace Frelk::Wexor
