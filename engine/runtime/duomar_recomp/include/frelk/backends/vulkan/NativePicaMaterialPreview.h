#pragma once
// The material a native PICA draw is shaded with while the material editor previews it: the pack's own
// material, or a copy carrying the previewed parameters. The copy keeps the identity, the revision and the
// images, so the draw binds the pack material's GPU bundle and only its PBR block changes.
#include <memory>
#include <optional>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {

// `material` itself when it is empty, nothing is previewed or the preview equals its parameters.
std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> PreviewedNativePicaMaterial(
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material,
    const std::optional<RendererDuomar::PicaPbrMaterialParameters>& preview);

}  // namespace Frelk
