// Which sequence draws the backend prepares ahead of submission, as a table over the backend's state
// (consumers on, frame, schedule, NRI-owned draws) and the draw's classification.
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Frelk::PicaSequenceDrawPreparationState;
using Frelk::PicaSequenceDrawPreparationWanted;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;

// Checks the preparation rule by starting each case from a draw that is wanted, letting the case
// edit the state or the draw, and comparing the rule's answer with the expected one. Because the
// starting point passes, a refusal comes from the edit alone. The accepting cases after the first
// show which other consumers are enough and which unusual draws still qualify.
TEST(PicaSequenceDrawPreparationRule, OnlyOpaqueSceneDrawsOfAPresentationWithAConsumerAreWanted) {
    using State = PicaSequenceDrawPreparationState;
    using Draw = PicaCompositionDrawReference;
    struct Case {
        const char* name;
        std::function<void(State&, Draw&)> edit;
        bool wanted;
    };
    const std::vector<Case> cases = {
        {"opaque scene draw with directional shadows", [](State&, Draw&) {}, true},
        {"point shadows alone",
         [](State& s, Draw&) {
             // Directional shadows are on in the starting state, so they go off here; otherwise
             // the case would pass without point shadows having any say.
             s.directionalShadowLighting = false;
             s.pointShadowLighting = true;
         },
         true},
        {"the geometry provider alone",
         [](State& s, Draw&) {
             s.directionalShadowLighting = false;
             s.geometryProvider = true;
         },
         true},
        {"shadows and grass all off", [](State& s, Draw&) { s.directionalShadowLighting = false; }, false},
        {"no active frame", [](State& s, Draw&) { s.frameActive = false; }, false},
        {"no valid schedule", [](State& s, Draw&) { s.scheduleValid = false; }, false},
        {"a dependency flush", [](State& s, Draw&) { s.purpose = PicaCompositionPurpose::DependencyFlush; }, false},
        {"draws not owned by the bridge", [](State& s, Draw&) { s.ownedDraws = false; }, false},
        {"a user-interface draw",
         [](State&, Draw& d) {
             // Two fields change together, so this case does not tell which of them refuses the
             // draw; the cases that change only the domain or only the layer do that.
             d.domain = 2;
             d.layer = 4;
         },
         false},
        {"an unclassified domain", [](State&, Draw& d) { d.domain = 0; }, false},
        {"a transparent draw without the geometry provider", [](State&, Draw& d) { d.layer = 2; }, false},
        {"a transparent draw with the geometry provider",
         [](State& s, Draw& d) {
             // Directional shadows stay on, and the case above shows that they do not get a layer
             // 2 draw accepted, so the provider makes the difference.
             s.geometryProvider = true;
             d.layer = 2;
         },
         true},
        {"an atmosphere draw", [](State& s, Draw& d) { s.geometryProvider = true, d.layer = 3; }, false},
        {"an unclassified layer", [](State&, Draw& d) { d.layer = 0; }, false},
        {"the game's projected shadow", [](State&, Draw& d) { d.nativeProjectedShadow = true; }, false},
        {"actor geometry", [](State&, Draw& d) { d.nativeActorGeometry = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Directional shadows are the one consumer switched on, which is why turning them off is
        // enough for the case with everything off.
        State state{.directionalShadowLighting = true,
                    .frameActive = true,
                    .scheduleValid = true,
                    .purpose = PicaCompositionPurpose::Presentation,
                    .ownedDraws = true};
        Draw draw;
        draw.drawId = 9;
        draw.domain = 1;
        draw.layer = 1;
        // State and draw are built anew for each case, so an edit cannot leak into the next one.
        c.edit(state, draw);
        EXPECT_EQ(PicaSequenceDrawPreparationWanted(state, draw), c.wanted);
    }
}

}  // namespace
