#pragma once
// Which draws of a published composition sequence the backend prepares ahead of their submission (shadow
// casters, grass positions): scene draws of the opaque world, and of the transparent world while the
// geometry provider runs, of a presentation sequence, while the NRI bridge owns draws and some consumer
// (directional or point shadow lighting, the geometry provider) is on; never the game's own projected
// shadow. Pure: the backend hands in its state.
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

}  // namespace Frelk
