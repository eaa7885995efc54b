// The published scene views: camera history across republications, the live check against the frame,
// the semantic view and its draw descriptions, and the adapter's capability table with its version checks.
#include "frelk/backends/vulkan/NativeSceneView.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"
#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace Frelk::Wexor {
namespace {

using Renderer::ExtensionObjectIdentity;
using Renderer::ExtensionSceneCapabilityPublication;
using Renderer::ExtensionScenePublicationTableView;

// Checks how a frame's scene data is published and when it must stop being offered. A view is
// attached to a frame and keeps the current and previous camera; its semantic view describes the
// frame's draws, and the adapter gathers the usable parts into a table looked up by capability.
// The frame is shared state: beginning it again makes an attached view stale without any call on
// the view. The usual order is therefore to begin the frame, record and count its draws, publish
// the view, and then publish through the adapter.
PicaPerspectiveCameraState Camera(std::uint64_t sequence, bool valid = true) {
    PicaPerspectiveCameraState camera;
    camera.sequence = sequence;
    camera.nearPlane = 1.0f;
    camera.farPlane = 100.0f;
    camera.eye = {0.0f, 1.0f, 5.0f};
    camera.cameraValid = valid;
    return camera;
}

// A valid pair that the tests damage one member at a time. The views differ in identity (11 and
// 12), in eye (1 and 2) and in camera sequence, so a result shows which view it came from.
PicaViewFamily Pair(std::uint64_t identity = 7) {
    PicaViewFamily family;
    family.valid = 1;
    family.identity = identity;
    family.viewCount = 2;
    family.views[0] = {1, 11, {1, 1}, 1, Camera(1)};
    family.views[1] = {1, 12, {1, 1}, 2, Camera(2)};
    return family;
}

// History moves on with a new frame or camera, not with each call to Publish, so publishing the
// same thing twice does not turn the current camera into its own predecessor.
TEST(NativeSceneView, RepublishingKeepsHistoryAndANewCameraMovesItOn) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 10);
    NativeSceneView view;
    ASSERT_TRUE(view.Publish(10, frame, Camera(1)));
    const std::uint64_t first = view.Generation();
    EXPECT_FALSE(view.CameraHistoryAvailable());
    EXPECT_TRUE(view.Active());
    EXPECT_EQ(view.FrameId(), 10u);
    // The view refers to the caller's frame itself, so the frame has to outlive its use through
    // the view.
    EXPECT_EQ(view.PicaFrame(), &frame);

    // The same frame and camera again: nothing moves, the previous camera stays absent.
    ASSERT_TRUE(view.Publish(10, frame, Camera(1)));
    EXPECT_EQ(view.Generation(), first);
    EXPECT_FALSE(view.PreviousPerspective().has_value());

    frame.BeginFrame(1, 11);
    // Nothing was called on the view in between: it asks the frame whether it is still the one
    // that was published.
    EXPECT_FALSE(view.Active());  // re-begun: the view no longer describes the frame
    EXPECT_FALSE(view.CurrentPerspective().has_value());
    EXPECT_TRUE(view.Draws().empty());
    // Version 0 marks a semantic view that is not available, so a reader who checks Available()
    // needs no other test for a stale view.
    EXPECT_EQ(view.SharedSemanticView().version, 0u);

    ASSERT_TRUE(view.Publish(11, frame, Camera(2)));
    EXPECT_GT(view.Generation(), first);
    ASSERT_TRUE(view.PreviousPerspective().has_value());
    EXPECT_EQ(view.PreviousPerspective()->sequence, 1u);
    EXPECT_EQ(view.CurrentPerspective()->sequence, 2u);
    EXPECT_TRUE(view.CameraHistoryAvailable());
    EXPECT_TRUE(view.ViewFamilyHistoryAvailable());  // both one-view families of identity 1

    // Republishing the same frame with the same camera keeps the history.
    ASSERT_TRUE(view.Publish(11, frame, Camera(2)));
    EXPECT_TRUE(view.CameraHistoryAvailable());

    // A camera without eye and target is no history.
    ASSERT_TRUE(view.Publish(11, frame, Camera(3, false)));
    // This camera is current but unusable, and history needs a usable camera on both sides.
    EXPECT_FALSE(view.CameraHistoryAvailable());
}

TEST(NativeSceneView, FailedPublicationDetachesAndDropsBothCameras) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 20);
    PicaSceneFrame inactive;
    PicaViewFamily invalid = Pair();
    // Two views sharing one identity make the family invalid, while everything else in it stays
    // acceptable.
    invalid.views[1].identity = invalid.views[0].identity;
    struct Case {
        const char* what;
        std::uint64_t frameId;
        const PicaSceneFrame* frame;
        bool family;
    };
    const Case cases[] = {
        {"frame id 0", 0, &frame, false},
        {"inactive frame", 20, &inactive, false},
        {"other frame id", 21, &frame, false},
        {"invalid family", 20, &frame, true},
    };
    for (const Case& c : cases) {
        NativeSceneView view;
        ASSERT_TRUE(view.Publish(20, frame, Camera(1)));
        // A second camera on the same frame, so that cameras 1 and 2 have both been published
        // before the failure. After the later publication of camera 4, neither may come back as
        // its predecessor.
        ASSERT_TRUE(view.Publish(20, frame, Camera(2)));
        const std::uint64_t generation = view.Generation();
        // The family row is the only one that goes through PublishViewFamily; its frame and id are
        // good, so the family alone causes the refusal.
        const bool published = c.family ? view.PublishViewFamily(c.frameId, *c.frame, invalid)
                                        : view.Publish(c.frameId, *c.frame, Camera(3));
        EXPECT_FALSE(published) << c.what;
        EXPECT_FALSE(view.Active()) << c.what;
        EXPECT_EQ(view.PicaFrame(), nullptr) << c.what;
        // A failure that detaches the view also raises the generation, so whoever remembered the
        // old number can tell that the content is gone.
        EXPECT_GT(view.Generation(), generation) << c.what;
        // Attached again, no camera of before the failure survives.
        ASSERT_TRUE(view.Publish(20, frame, Camera(4))) << c.what;
        EXPECT_FALSE(view.PreviousPerspective().has_value()) << c.what;
    }
    NativeSceneView empty;
    empty.Reset();
    EXPECT_EQ(empty.Generation(), 0u);  // nothing was there to drop
}

TEST(NativeSceneView, ViewFamiliesNeedDistinctViewsAndMatchingEyes) {
    EXPECT_TRUE(PicaViewFamilyValid(Pair()));
    struct Case {
        const char* what;
        void (*change)(PicaViewFamily&);
    };
    // Each row breaks one rule of a pair that is valid otherwise. In the last row only the count
    // changes: the remaining view still names eye 1, which a family of one view may not do.
    const Case cases[] = {
        {"not valid", [](PicaViewFamily& f) { f.valid = 2; }},
        {"no identity", [](PicaViewFamily& f) { f.identity = 0; }},
        {"three views", [](PicaViewFamily& f) { f.viewCount = 3; }},
        {"no views", [](PicaViewFamily& f) { f.viewCount = 0; }},
        {"other kind", [](PicaViewFamily& f) { f.views[1].kind = 2; }},
        {"view without identity", [](PicaViewFamily& f) { f.views[0].identity = 0; }},
        {"same view twice", [](PicaViewFamily& f) { f.views[1].identity = 11; }},
        {"same eye twice", [](PicaViewFamily& f) { f.views[1].eyeIndex = 1; }},
        {"single view with an eye", [](PicaViewFamily& f) { f.viewCount = 1; }},
    };
    for (const Case& c : cases) {
        PicaViewFamily family = Pair();
        c.change(family);
        EXPECT_FALSE(PicaViewFamilyValid(family)) << c.what;
    }

    PicaSceneFrame frame;
    frame.BeginFrame(0, 30);
    NativeSceneView view;
    ASSERT_TRUE(view.PublishViewFamily(30, frame, Pair()));
    // Both views carry a camera, with sequences 1 and 2; a caller that wants a single perspective
    // gets the first.
    EXPECT_EQ(view.CurrentPerspective()->sequence, 1u);  // the first view's camera
    frame.BeginFrame(1, 31);
    ASSERT_TRUE(view.PublishViewFamily(31, frame, Pair()));
    EXPECT_TRUE(view.ViewFamilyHistoryAvailable());
    frame.BeginFrame(0, 32);
    ASSERT_TRUE(view.PublishViewFamily(32, frame, Pair(8)));  // another family: no family history
    EXPECT_FALSE(view.ViewFamilyHistoryAvailable());
    // The two histories are judged apart: a change of family identity from 7 to 8 ends the
    // family's history but leaves the camera's.
    EXPECT_TRUE(view.CameraHistoryAvailable());
    const PicaSemanticSceneView semantic = view.SharedSemanticView();
    ASSERT_NE(semantic.currentViewFamily, nullptr);
    EXPECT_EQ(semantic.currentViewFamily->identity, 8u);
    EXPECT_EQ(semantic.temporalSample, nullptr);  // the frame has no sample
    EXPECT_TRUE(semantic.Available());
}

TEST(PicaSemanticSceneView, AvailableOnlyForAConsistentStreamAndDescribesItsDraws) {
    // The semantic view takes the frame as an address only, so plain integers will do. Both hold
    // 0, and only their addresses tell them apart.
    const int frame = 0;
    const int otherFrame = 0;
    std::vector<RendererDuomar::PicaResolvedDrawRecord> draws(2);
    // Only the second record is filled in, so a description taken from the wrong index would show
    // different values.
    draws[1].drawId = 99;
    draws[1].domain = 1;
    // Binding 1 with a count of 1 is the last of the two bindings, so the range just fits the
    // array.
    draws[1].firstVertexBinding = 1;
    draws[1].vertexBindingCount = 1;
    draws[1].vertexUniformHash = 0x55;
    RendererDuomar::PicaSceneVertexBufferBinding bindings[2]{};
    PicaSemanticSceneView view;
    view.version = 1;
    view.frame = &frame;
    view.frameId = 5;
    // The stream carries its own version, frame id and frame address. The last has to agree with
    // the view's frame, and version 9 is accepted where 8 is refused.
    view.stream = {9, 5, draws.data(), draws.size(), bindings, 2, &frame, 0};
    EXPECT_TRUE(view.Available());
    const std::optional<PicaSemanticDrawDescription> description = view.DescribeDraw(1);
    ASSERT_TRUE(description.has_value());
    // The description points at the caller's record instead of copying it, and its lighting points
    // into the same record, so neither may be used after the draws are gone.
    ASSERT_EQ(description->record, &draws[1]);
    EXPECT_EQ(description->domain, 1);
    EXPECT_EQ(description->vertexUniformHash, 0x55u);
    EXPECT_EQ(description->lighting, &draws[1].nativeLighting);
    // Index 2 equals the draw count and is the first one past the end; it gives an empty result.
    EXPECT_FALSE(view.DescribeDraw(2).has_value());

    struct Case {
        const char* what;
        // A std::function, since one of the changes captures otherFrame and a plain function
        // pointer could not hold it.
        std::function<void(PicaSemanticSceneView&)> change;
    };
    const Case cases[] = {
        {"version 0", [](PicaSemanticSceneView& v) { v.version = 0; }},
        {"frame id 0", [](PicaSemanticSceneView& v) { v.frameId = 0; }},
        {"no frame", [](PicaSemanticSceneView& v) { v.frame = nullptr; }},
        {"version 8", [](PicaSemanticSceneView& v) { v.stream.version = 8; }},
        {"another frame's stream", [&](PicaSemanticSceneView& v) { v.stream.frame = &otherFrame; }},
    };
    for (const Case& c : cases) {
        PicaSemanticSceneView changed = view;
        c.change(changed);
        EXPECT_FALSE(changed.Available()) << c.what;
        // Draw 0 exists in every row, so the refusal comes from the view as a whole and not from
        // the index.
        EXPECT_FALSE(changed.DescribeDraw(0).has_value()) << c.what;
    }
}

TEST(ExtensionScenePublicationTable, ValidityAndLookup) {
    const int object = 0;
    // All records share the object and the numbers 1 and 2. The publication number ends up as the
    // record's frame id, which must equal the id of the table.
    const auto record = [&](PicaSceneCapability capability, std::uint64_t publication) {
        return BuildPicaSceneCapabilityPublication(capability, &object, 1, 2, publication);
    };
    EXPECT_TRUE(ExtensionScenePublicationTableView().Valid());
    // The empty record in the middle is deliberate: a table may have gaps, and PublishedCount
    // passes over them, giving 2 for these three.
    ExtensionSceneCapabilityPublication records[3] = {
        record(PicaSceneCapability::ResolvedDrawStream, 4), {}, record(PicaSceneCapability::SemanticSceneView, 4)};
    const ExtensionScenePublicationTableView table(4, records);
    EXPECT_TRUE(table.Valid());
    EXPECT_EQ(table.Find(PicaSceneCapabilityIdentity(PicaSceneCapability::SemanticSceneView)), &records[2]);
    EXPECT_EQ(table.Find(PicaSceneCapabilityIdentity(PicaSceneCapability::PerspectiveCamera)), nullptr);
    // An empty identity finds nothing, although the table holds an empty record it could be taken
    // to match.
    EXPECT_EQ(table.Find({}), nullptr);
    EXPECT_EQ(table.PublishedCount(), 2u);
    EXPECT_TRUE(PicaSceneCapabilityIdentity(PicaSceneCapability::None).Empty());
    // Without an object the result is an empty record, which a table accepts as a gap, not a
    // half-filled one, which would make the table invalid.
    EXPECT_TRUE(BuildPicaSceneCapabilityPublication(PicaSceneCapability::ResolvedDrawStream, nullptr, 1, 2, 4).Empty());
    // The payload is named as an object of the renderer's namespace: its address, version 1.
    EXPECT_EQ(records[0].object,
              (ExtensionObjectIdentity{0x444d52504943414full, reinterpret_cast<std::uint64_t>(&object), 1}));

    struct Case {
        const char* what;
        void (*change)(ExtensionSceneCapabilityPublication*);
        std::uint64_t publication;
    };
    const Case cases[] = {
        {"table without id", [](ExtensionSceneCapabilityPublication*) {}, 0},
        {"another publication", [](ExtensionSceneCapabilityPublication* r) { r[0].frameId = 5; }, 4},
        {"version 0", [](ExtensionSceneCapabilityPublication* r) { r[2].version = 0; }, 4},
        {"sequence 0", [](ExtensionSceneCapabilityPublication* r) { r[2].sequenceId = 0; }, 4},
        {"object version 0", [](ExtensionSceneCapabilityPublication* r) { r[2].object.version = 0; }, 4},
        {"unused but not zero", [](ExtensionSceneCapabilityPublication* r) { r[1].version = 1; }, 4},
        {"published twice", [](ExtensionSceneCapabilityPublication* r) { r[1] = r[0]; }, 4},
    };
    for (const Case& c : cases) {
        ExtensionSceneCapabilityPublication changed[3] = {records[0], records[1], records[2]};
        c.change(changed);
        const ExtensionScenePublicationTableView bad(c.publication, changed);
        EXPECT_FALSE(bad.Valid()) << c.what;
        // One bad record closes the whole table. The row with version 0, for example, damages only
        // the third record, yet the untouched draw stream in the first is no longer found.
        EXPECT_EQ(bad.Find(PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream)), nullptr) << c.what;
    }
}

TEST(PicaScenePublicationAdapter, PublishesWhatIsUsableAndRefusesOtherVersions) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 40);
    NativeSceneView view;
    PicaScenePublicationAdapter adapter;

    // Without a live view only the draw stream is published.
    ASSERT_TRUE(adapter.Publish(40, frame, view));
    ASSERT_NE(adapter.ResolveDrawStream(), nullptr);
    EXPECT_EQ(adapter.ResolveDrawStream()->frameId, 40u);
    EXPECT_EQ(adapter.ResolveSemanticView(), nullptr);
    EXPECT_EQ(adapter.ResolvePerspectiveCamera(), nullptr);
    EXPECT_TRUE(adapter.View().Valid());
    EXPECT_EQ(adapter.View().FrameId(), 40u);
    EXPECT_EQ(adapter.View().PublishedCount(), 1u);

    // A live view without a known camera adds the semantic view only.
    ASSERT_TRUE(view.Publish(40, frame, Camera(1, false)));
    ASSERT_TRUE(adapter.Publish(40, frame, view));
    ASSERT_NE(adapter.ResolveSemanticView(), nullptr);
    EXPECT_EQ(adapter.ResolveSemanticView()->frameId, 40u);
    // The semantic view is numbered by the frame id, whereas the camera record further down is
    // numbered by the view's generation, which also moves when the camera changes within one
    // frame.
    EXPECT_EQ(adapter.View().Find(PicaSceneCapabilityIdentity(PicaSceneCapability::SemanticSceneView))->sequenceId,
              40u);
    EXPECT_EQ(adapter.ResolvePerspectiveCamera(), nullptr);

    ASSERT_TRUE(view.Publish(40, frame, Camera(2)));
    ASSERT_TRUE(adapter.Publish(40, frame, view));
    ASSERT_NE(adapter.ResolvePerspectiveCamera(), nullptr);
    EXPECT_EQ(adapter.ResolvePerspectiveCamera()->sequence, 2u);
    const auto* camera = adapter.View().Find(PicaSceneCapabilityIdentity(PicaSceneCapability::PerspectiveCamera));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->version, 3u);
    EXPECT_EQ(camera->sequenceId, view.Generation());
    EXPECT_EQ(camera->frameId, 40u);
    // The record and the resolver give out the same address, and the object handle is that address
    // as a number, so all three name one camera.
    EXPECT_EQ(camera->data, adapter.ResolvePerspectiveCamera());
    EXPECT_EQ(camera->object.handle, reinterpret_cast<std::uint64_t>(camera->data));
    EXPECT_EQ(adapter.View().PublishedCount(), 3u);

    // Another frame id, or the frame begun again, publishes nothing at all.
    EXPECT_FALSE(adapter.Publish(41, frame, view));
    EXPECT_EQ(adapter.ResolveDrawStream(), nullptr);
    frame.BeginFrame(1, 41);
    ASSERT_TRUE(adapter.Publish(41, frame, view));  // the stale view is not taken
    EXPECT_EQ(adapter.ResolveSemanticView(), nullptr);
    adapter.Reset();
    EXPECT_EQ(adapter.ResolveDrawStream(), nullptr);
    // An empty table is valid too, so Valid() alone does not say that something has been
    // published.
    EXPECT_TRUE(adapter.View().Valid());
    PicaSceneFrame inactive;
    EXPECT_FALSE(adapter.Publish(41, inactive, view));
}

TEST(PicaScenePublicationAdapter, PublishesTheStreamOnlyOnceEveryRecordedDrawWasSubmitted) {
    PicaSceneFrame frame;
    frame.BeginFrame(0, 50);
    SceneTest::SceneDrawFixture draw;
    // The draw claims one submission starting at the current count: first 0, count 1. It is
    // complete once the frame has counted one submission.
    draw.desc.sequenceFirst = static_cast<std::uint32_t>(frame.SubmittedCount());
    draw.desc.sequenceCount = 1;
    ASSERT_EQ(frame.Record(draw.Bind()), PicaSceneRecordStatus::Recorded);
    NativeSceneView view;
    // Attaching the view succeeds while the submission is still open. Being attached and having an
    // available semantic view are separate states.
    ASSERT_TRUE(view.Publish(50, frame, Camera(1)));
    PicaScenePublicationAdapter adapter;

    // The draw is recorded but its submission has not ended: nothing is published, not even the stream.
    EXPECT_FALSE(view.SharedSemanticView().Available());
    EXPECT_FALSE(view.DescribeDraw(0).has_value());
    EXPECT_FALSE(adapter.Publish(50, frame, view));
    EXPECT_EQ(adapter.ResolveDrawStream(), nullptr);

    // The count goes from 0 to 1 and covers the recorded draw. The view follows without being
    // published again, but the adapter keeps a publication of its own and needs a new call.
    frame.CountSubmission();
    EXPECT_TRUE(view.SharedSemanticView().Available());
    ASSERT_TRUE(view.DescribeDraw(0).has_value());
    ASSERT_TRUE(adapter.Publish(50, frame, view));
    ASSERT_NE(adapter.ResolveDrawStream(), nullptr);
    EXPECT_EQ(adapter.ResolveDrawStream()->submittedCount, 1u);
    EXPECT_EQ(adapter.ResolveDrawStream()->frame, &frame);
    ASSERT_NE(adapter.ResolveSemanticView(), nullptr);
    // The stream, the semantic view and the camera, which is valid here.
    EXPECT_EQ(adapter.View().PublishedCount(), 3u);

    // A new frame starts counting its submissions again.
    frame.BeginFrame(1, 51);
    EXPECT_EQ(frame.SubmittedCount(), 0u);
}

}  // namespace
}  // namespace Frelk::Wexor
