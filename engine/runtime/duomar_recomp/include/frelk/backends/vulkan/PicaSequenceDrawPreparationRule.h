#pragma once
// Which draws of a published composition sequence the backend prepares ahead of their submission (shadow
// casters, grass positions): scene draws of the opaque world, and of the transparent world while the
// geometry provider runs, of a presentation sequence, while the NRI bridge owns draws and some consumer
// (directional or point shadow lighting, the geometry provider) is on; never the game's own projected
// shadow. Pure: the backend hands in its state.
#include <array>
#include <cstdint>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

struct PicaSequenceDrawPreparationState {
    bool directionalShadowLighting = false;  // barrier plan, schedule plan and the graph's pass
    bool pointShadowLighting = false;        // the same three for point shadows
    bool geometryProvider = false;           // the geometry-provider plan is valid
    bool frameActive = false;
    bool scheduleValid = false;
    RendererDuomar::PicaCompositionPurpose purpose = RendererDuomar::PicaCompositionPurpose::Presentation;
    bool ownedDraws = false;  // the NRI pipeline bridge owns draws
};

bool PicaSequenceDrawPreparationWanted(const PicaSequenceDrawPreparationState& state,
                                       const RendererDuomar::PicaCompositionDrawReference& reference);

// Why a draw of the opaque world does not become a prepared shadow caster, in the order it is checked:
// it must write opaque depth and colour; its alpha test (other than "always") must be one the caster can
// evaluate (never "never", a complete fragment hook layout, the full 6,112-byte fragment block, plain 2D
// textures on units 0 to 2 or the shadow type on unit 0); it must not be a fan (the scene record cannot
// take one); it needs shaders, vertices, a binding and an attribute and the 80-byte head of the vertex
// block; a perspective projection; and an invertible light matrix.
enum class PicaSequenceCasterRefusal : std::uint8_t {
    None = 0,
    NotOpaqueWrite = 1,
    AlphaTest = 2,
    Fan = 3,
    MissingInput = 4,
    ShortVertexBlock = 5,
    NoPerspective = 6,
    NoLightMatrix = 7,
};
PicaSequenceCasterRefusal PicaSequenceCasterRefusalOf(const RendererDuomar::PicaDrawView& draw);
// The caster must evaluate the alpha test: enabled with a function other than "always".
bool PicaSequenceCasterAlphaTested(const RendererDuomar::PicaDrawView& draw);
// What tells alpha-tested casters of one geometry apart: the fragment block's combiner, alpha-test and
// texture state, and each texture view's unit, content, resolved identity (`identities[unit]`) and sampling.
std::uint64_t HashAlphaCasterMaterial(const RendererDuomar::PicaDrawView& draw,
                                      const std::array<std::uint64_t, 3>& identities);

}  // namespace Frelk
