#include "frelk/wexor/shadows/PicaPbrUniforms.h"

#include <utility>

namespace Frelk::RendererDuomar {
namespace {

PicaPbrUniformsBuilder& Builder() {
    static PicaPbrUniformsBuilder builder;
    return builder;
}

}  // namespace

std::optional<PicaPbrUniforms> BuildPicaPbrUniforms(const PicaPbrUniformsRequest& request) {
    if (const PicaPbrUniformsBuilder& builder = Builder()) {
        return builder(request);
    }
    return std::nullopt;
}

void SetPicaPbrUniformsBuilderForTesting(PicaPbrUniformsBuilder builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
