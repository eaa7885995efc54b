// The work a draw owes the anchors placed before it, over schedules compiled from real sequences: which
// shadow anchors name the draw, when grass is drawn, and which draws find the before-UI anchor.
#include "frelk/backends/vulkan/draw/NativePicaBeforeDrawDispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::before_draw_dispatch_test {
namespace {

using RendererDuomar::PicaCompositionDrawReference;
using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaCompositionSchedule;
using RendererDuomar::PicaCompositionSequenceView;
using RendererDuomar::PicaCompositionTargetReference;
using RendererDuomar::PicaDrawView;
using Plan = Renderer::ExtensionPassSchedulePlan;

// The top and bottom screens are the two targets the compiled sequence draws into. They differ in
// colour and depth address as well as in width, so a lookup that took an anchor from the wrong
// target would show as a wrong draw in the cases below.
constexpr PicaCompositionTargetReference kTopScreen{2, 0x18300000, 0x18400000, 400, 240, 0, 3};
constexpr PicaCompositionTargetReference kBottomScreen{2, 0x18500000, 0x18600000, 320, 240, 0, 3};
// No draw compiled by the fixture uses this target. A view of it can therefore carry the id of a
// scheduled draw, as one case does with draw 3, and must still get no anchor, which shows that the
// id alone does not select one.
constexpr PicaCompositionTargetReference kOffSequence{2, 0x18700000, 0, 320, 240, 0, 3};
constexpr std::uint8_t kScene = 1;
constexpr std::uint8_t kUi = 2;
constexpr std::uint8_t kUiLayer = 4;

// Provenance is the same for each reference, so the compiled draws differ in id, target, domain
// and layer alone.
PicaCompositionDrawReference Reference(std::uint64_t drawId, const PicaCompositionTargetReference& target,
                                       std::uint8_t domain, std::uint8_t layer) {
    PicaCompositionDrawReference draw;
    draw.drawId = drawId;
    draw.target = target;
    draw.domain = domain;
    draw.layer = layer;
    draw.provenance = 1;
    return draw;
}

// Copies into the view the target fields that the sequence's reference holds, so the schedule can
// match a live draw with its entry. A target field left out here would make a scheduled draw look
// like one from outside the sequence. The narrowing to 16 bits loses nothing for sizes up to 400.
PicaDrawView View(std::uint64_t drawId, const PicaCompositionTargetReference& target, std::uint8_t domain) {
    PicaDrawView view;
    view.drawId = drawId;
    view.domain = domain;
    view.namespaceId = target.namespaceId;
    view.colorPhysicalAddress = target.colorAddress;
    view.depthPhysicalAddress = target.depthAddress;
    view.framebufferWidth = static_cast<std::uint16_t>(target.width);
    view.framebufferHeight = static_cast<std::uint16_t>(target.height);
    view.colorFormat = target.colorFormat;
    view.depthFormat = target.depthFormat;
    return view;
}

// Two opaque draws, a transparent one and a UI draw on the top screen, then one opaque draw on the bottom
// screen: the transparent stage (5) and the published geometry stand before draw 3, the scene's end
// (stage 0) and the before-UI stage before the UI draw 5.
class NativePicaBeforeDrawDispatchTest : public testing::Test {
protected:
    // The purpose is the one thing that varies between compilations. The sequence view points into
    // draws_, which is why the list is a member and not a local: it stays alive beside the
    // schedule for as long as the test asks for anchors.
    void Compile(PicaCompositionPurpose purpose) {
        // Position in the list gives the order and the id is just an identity: draw 5 comes before
        // draw 4. Domain and layer decide the stages, so draw 3 on layer 2 opens the transparent
        // stage and draw 5 in the UI domain ends the scene.
        draws_ = {Reference(1, kTopScreen, kScene, 1), Reference(2, kTopScreen, kScene, 1),
                  Reference(3, kTopScreen, kScene, 2), Reference(5, kTopScreen, kUi, kUiLayer),
                  Reference(4, kBottomScreen, kScene, 1)};
        const PicaCompositionSequenceView view{.schema = RendererDuomar::kPicaCompositionSequenceSchema,
                                               .sequenceId = 41,
                                               .draws = draws_.data(),
                                               .drawCount = draws_.size(),
                                               .purpose = purpose};
        // Starts from an empty schedule, so the anchors of the preceding case cannot answer for
        // this one.
        schedule_ = PicaCompositionSchedule{};
        ASSERT_TRUE(schedule_.Compile(view, nullptr));
    }

    std::vector<PicaCompositionDrawReference> draws_;
    PicaCompositionSchedule schedule_;
};

TEST_F(NativePicaBeforeDrawDispatchTest, OnlyAnchorsNamingTheDrawBeforeItAreTaken) {
    // The second value is the stage the plan is anchored at. Stage 0 resolves to the anchor before
    // UI draw 5 and stage 5 to the one before transparent draw 3; the default plan stands for a
    // pass that is not scheduled.
    const Plan atSceneEnd{0xd1, 0, std::nullopt};
    const Plan atTransparent{0xb2, 5, std::nullopt};
    const Plan none;
    // The last four flags are the expected answers. They are kept apart because the answers are
    // independent: an invalid provider plan takes away the grass but leaves the point map, and
    // invalid pass plans take away the maps but leave the grass.
    struct Case {
        const char* name;
        PicaCompositionPurpose purpose;
        Plan directional;
        Plan point;
        bool providerPlanValid;
        PicaDrawView draw;
        bool nativeFidelity;
        bool directionalTaken;
        bool pointTaken;
        bool grass;
        bool beforeUi;
    };
    const PicaCompositionPurpose present = PicaCompositionPurpose::Presentation;
    // Neighbouring rows change one input at a time. In the first, the view is draw 3: the
    // directional plan waits at draw 5 and is not taken, while the point plan names draw 3 and is.
    // The two presentation rows for draw 5 on the scene plan differ by domain: the scene view
    // still takes the directional map but never the before-UI anchor.
    const std::vector<Case> cases = {
        {"the transparent draw takes the point map and grass", present, atSceneEnd, atTransparent, true,
         View(3, kTopScreen, kScene), false, false, true, true, false},
        {"both maps when both plans sit before it", present, atTransparent, atTransparent, true,
         View(3, kTopScreen, kScene), false, true, true, true, false},
        {"an opaque draw the anchors do not name", present, atTransparent, atTransparent, true,
         View(2, kTopScreen, kScene), false, false, false, false, false},
        {"grass needs a valid provider plan", present, atSceneEnd, atTransparent, false, View(3, kTopScreen, kScene),
         false, false, true, false, false},
        {"invalid pass plans take no map", present, none, none, true, View(3, kTopScreen, kScene), false, false, false,
         true, false},
        {"the UI draw takes the scene's end and the before-UI anchor", present, atSceneEnd, atTransparent, true,
         View(5, kTopScreen, kUi), false, true, false, false, true},
        {"native fidelity has no before-UI work", present, atSceneEnd, atTransparent, true, View(5, kTopScreen, kUi),
         true, true, false, false, false},
        {"a scene draw never looks for the before-UI anchor", present, atSceneEnd, atTransparent, true,
         View(5, kTopScreen, kScene), false, true, false, false, false},
        {"a target outside the sequence has no anchors", present, atTransparent, atTransparent, true,
         View(3, kOffSequence, kScene), false, false, false, false, false},
        {"a dependency flush owes nothing", PicaCompositionPurpose::DependencyFlush, atTransparent, atTransparent, true,
         View(3, kTopScreen, kScene), false, false, false, false, false},
        {"a dependency flush's UI draw owes nothing", PicaCompositionPurpose::DependencyFlush, atSceneEnd,
         atTransparent, true, View(5, kTopScreen, kUi), false, false, false, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Compile(row.purpose);
        const NativePicaBeforeDrawDispatch dispatch = ResolveNativePicaBeforeDrawDispatch(
            schedule_, row.directional, row.point, row.providerPlanValid, row.draw, row.nativeFidelity);
        EXPECT_EQ(dispatch.directionalShadowAnchor != nullptr, row.directionalTaken);
        EXPECT_EQ(dispatch.pointShadowAnchor != nullptr, row.pointTaken);
        EXPECT_EQ(dispatch.drawInteractiveGrass, row.grass);
        EXPECT_EQ(dispatch.beforeUiAnchor != nullptr, row.beforeUi);
        // A non-null pointer is not enough: the anchor has to name the asked draw and stand before
        // it, not at the end of its target. This catches an anchor borrowed from another draw,
        // which the four flags above would accept.
        for (const RendererDuomar::PicaCompositionStageAnchor* anchor :
             {dispatch.directionalShadowAnchor, dispatch.pointShadowAnchor, dispatch.beforeUiAnchor}) {
            if (anchor != nullptr) {
                EXPECT_EQ(anchor->drawIdentity, row.draw.drawId);
                EXPECT_EQ(anchor->atTargetEnd, 0);
            }
        }
    }
}

}  // namespace
}  // namespace Frelk::before_draw_dispatch_test
