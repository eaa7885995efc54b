#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk {
namespace {
Wexor::PicaBuiltInFragmentFamilies& Families() {
    static Wexor::PicaBuiltInFragmentFamilies families;
    return families;
}
}  // namespace

namespace RendererDuomar {

std::span<const PicaFragmentArtifact> NativeFragmentArtifacts() {
    return Families().native;
}

std::span<const std::uint32_t> FindPicaFragmentArtifactSpirv(std::span<const PicaFragmentArtifact> family,
                                                             const PicaShaderSourceIdentity& identity, bool nri) {
    if (identity.source_id == 0 || identity.secondary_hash == 0 || identity.source_size == 0) {
        return {};
    }
    for (const PicaFragmentArtifact& artifact : family) {
        if (artifact.identity == identity && artifact.nri == nri && Renderer::LooksLikeSpirvModule(artifact.spirv)) {
            return artifact.spirv;
        }
    }
    return {};
}

}  // namespace RendererDuomar

namespace Wexor {

std::span<const RendererDuomar::PicaFragmentArtifact> TemporalFragmentArtifacts() {
    return Families().temporal;
}
std::span<const RendererDuomar::PicaFragmentArtifact> ToonFragmentArtifacts() {
    return Families().toon;
}
std::span<const RendererDuomar::PicaFragmentArtifact> UberFragmentArtifacts() {
    return Families().uber;
}

std::span<const std::uint32_t> FindPicaBuiltInFragmentSpirv(const RendererDuomar::PicaShaderSourceIdentity& identity,
                                                            bool nri) {
    for (const auto family :
         {RendererDuomar::NativeFragmentArtifacts(), TemporalFragmentArtifacts(), ToonFragmentArtifacts()}) {
        const std::span<const std::uint32_t> words =
            RendererDuomar::FindPicaFragmentArtifactSpirv(family, identity, nri);
        if (!words.empty()) {
            return words;
        }
    }
    return {};
}

void SetPicaBuiltInFragmentFamiliesForTesting(const PicaBuiltInFragmentFamilies& families) {
    Families() = families;
}

}  // namespace Wexor
}  // namespace Frelk
