// What the renderer publishes of its scene and how geometry providers are authorized against it: the
// capability identities, names and publications, the authorization plan's refusals and statuses, and the
// semantic scene view's availability checks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/PicaSemanticSceneView.h"
#include "frelk/wexor/effects/PicaGeometryProviderAuthorization.h"
#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"
#include "frelk/wexor/scene/PicaSceneCapabilityPublication.h"

namespace {

using namespace Frelk::Renderer;
using Frelk::RendererDuomar::BuildPicaGeometryProviderAuthorizationPlan;
using Frelk::RendererDuomar::BuildPicaGeometryProviderSceneRequirements;
using Frelk::RendererDuomar::PicaFrameTemporalSample;
using Frelk::RendererDuomar::PicaGeometryProviderAuthorizationStatus;
using Frelk::RendererDuomar::PicaResolvedDrawRecord;
using Frelk::Wexor::BuildPicaSceneCapabilityPublication;
using Frelk::Wexor::PicaSceneCapability;
using Frelk::Wexor::PicaSceneCapabilityIdentity;
using Frelk::Wexor::PicaSceneCapabilityName;
using Frelk::Wexor::PicaSemanticSceneView;
using Frelk::Wexor::PicaViewFamily;

// The tags spell their texts in ASCII, most significant byte first.
std::uint64_t Tag(const char (&text)[9]) {
    // The parameter type admits only eight characters plus the terminating zero, so a text of
    // another length does not compile. Eight shifts of eight bits fill the tag exactly and leave
    // the first character in the top byte.
    std::uint64_t tag = 0;
    for (int i = 0; i < 8; ++i) {
        // The shift binds tighter than the OR, so each step makes room and then adds a character.
        // The unsigned cast stops a character above 0x7f from sign-extending over the bytes
        // already placed.
        tag = tag << 8 | static_cast<unsigned char>(text[i]);
    }
    return tag;
}

TEST(PicaSceneCapability, IdentitiesAndNamesFollowTheCapabilityValue) {
    struct Case {
        std::uint32_t value;
        ExtensionSceneCapabilityIdentity identity;
        const char* name;
    };
    const std::uint64_t tag = Tag("DMRPICAC");
    // An identity pairs the shared tag with the capability value plus one. Values outside the
    // three known ones map to the all-zero pair, so no real capability can be mistaken for an
    // unknown one.
    const std::vector<Case> cases = {
        {0, {tag, 1}, "ResolvedDrawStream"},
        {1, {tag, 2}, "SemanticSceneView"},
        {2, {tag, 3}, "PerspectiveCamera"},
        {3, {0, 0}, "Unknown"},
        {9, {0, 0}, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto capability = static_cast<PicaSceneCapability>(c.value);
        EXPECT_EQ(PicaSceneCapabilityIdentity(capability), c.identity);
        EXPECT_EQ(PicaSceneCapabilityName(capability), c.name);
    }
    EXPECT_EQ(Frelk::Wexor::kPicaSceneCapabilityTag, tag);
    // The two tags differ only in their last letter, which is enough to keep a payload's object
    // identity from ever equalling a capability identity.
    EXPECT_EQ(Frelk::Wexor::kPicaScenePayloadTag, Tag("DMRPICAO"));
}

TEST(PicaSceneCapability, APublicationNamesItsPayloadAndANullOneIsAnEmptySlot) {
    // Only the address of this int matters: it becomes both the data pointer and the middle number
    // of the object identity.
    const int stream = 0;
    const ExtensionSceneCapabilityPublication published =
        BuildPicaSceneCapabilityPublication(PicaSceneCapability::ResolvedDrawStream, &stream, 9, 70, 5);
    EXPECT_EQ(published.capability, PicaSceneCapabilityIdentity(PicaSceneCapability::ResolvedDrawStream));
    // The payload's address is part of its identity, so two payloads alive at the same time get
    // different identities even for the same capability.
    EXPECT_EQ(published.object,
              (Frelk::Renderer::ExtensionObjectIdentity{Tag("DMRPICAO"), reinterpret_cast<std::uint64_t>(&stream), 1}));
    EXPECT_EQ(published.data, &stream);
    EXPECT_EQ(published.version, 9u);
    EXPECT_EQ(published.sequenceId, 70u);
    EXPECT_EQ(published.frameId, 5u);

    // A null payload makes the slot empty although a version, a sequence and a frame are passed
    // with it.
    const ExtensionSceneCapabilityPublication empty =
        BuildPicaSceneCapabilityPublication(PicaSceneCapability::PerspectiveCamera, nullptr, 3, 70, 5);
    EXPECT_TRUE(empty.Empty());
    // One filled slot, one emptied by a null payload and one default slot. Empty slots leave the
    // table valid and are not counted, so the published count is 1.
    const std::array<ExtensionSceneCapabilityPublication, 3> slots{published, empty, {}};
    const ExtensionScenePublicationTableView table(5, slots);
    EXPECT_TRUE(table.Valid());
    EXPECT_EQ(table.PublishedCount(), 1u);
}

TEST(PicaSceneCapability, APlanIsRefusedForABadStageOrRequirementList) {
    const auto scene = BuildPicaGeometryProviderSceneRequirements();
    struct Case {
        const char* name;
        ExtensionStage stage;
        std::vector<ExtensionSceneCapabilityRequirement> requirements;
        bool valid;
    };
    // Stages 4 and 10 are accepted and 11 is refused. A list may be empty or hold up to three
    // requirements, but one repeated or invalid entry refuses the whole plan.
    const std::vector<Case> cases = {
        {"the three scene requirements at stage 4", 4, {scene[0], scene[1], scene[2]}, true},
        {"no requirements at stage 10", 10, {}, true},
        {"stage 11", 11, {scene[0]}, false},
        {"the draw stream twice", 4, {scene[0], scene[0]}, false},
        {"four requirements", 4, {scene[0], scene[1], scene[2], scene[0]}, false},
        {"an invalid requirement", 4, {{PicaSceneCapabilityIdentity(PicaSceneCapability::None), 1, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = BuildPicaGeometryProviderAuthorizationPlan(c.stage, c.requirements);
        EXPECT_EQ(plan.Valid(), c.valid);
        // A refused plan reports stage 6 and no requirements. Since 6 is also a usable stage,
        // callers must ask Valid() and not infer refusal from the stage.
        EXPECT_EQ(plan.Stage(), c.valid ? c.stage : 6);
        EXPECT_EQ(plan.Requirements().size(), c.valid ? c.requirements.size() : 0u);
    }
}

TEST(PicaSceneCapability, ResolutionChecksVersionsThenStageThenReadiness) {
    using Status = PicaGeometryProviderAuthorizationStatus;
    const auto scene = BuildPicaGeometryProviderSceneRequirements();
    const auto plan = BuildPicaGeometryProviderAuthorizationPlan(6, scene);
    ASSERT_TRUE(plan.Valid());
    const int stream = 0;
    const int view = 0;
    const int camera = 0;
    // The three publications share sequence 7 and frame 5, and only the stream's version varies,
    // so a different outcome between two tables can come only from that version.
    const auto table = [&](std::uint32_t streamVersion) {
        return std::array<ExtensionSceneCapabilityPublication, 3>{
            BuildPicaSceneCapabilityPublication(PicaSceneCapability::ResolvedDrawStream, &stream, streamVersion, 7, 5),
            BuildPicaSceneCapabilityPublication(PicaSceneCapability::SemanticSceneView, &view, 1, 7, 5),
            BuildPicaSceneCapabilityPublication(PicaSceneCapability::PerspectiveCamera, &camera, 3, 7, 5)};
    };
    // Version 9 of the stream meets the scene requirement and version 8 falls outside its range.
    // The view at version 1 and the camera at version 3 are accepted.
    const auto current = table(9);
    const auto older = table(8);
    const ExtensionScenePublicationTableView published(5, current);
    const ExtensionScenePublicationTableView outdated(5, older);

    // ResolveInputs takes neither stage nor readiness, so it judges the publications alone. On
    // failure its nested result names the reason and the version found, here 8.
    const auto inputs = plan.ResolveInputs(outdated);
    EXPECT_EQ(inputs.status, Status::CapabilityFailure);
    EXPECT_EQ(inputs.capabilities.status, ExtensionSceneCapabilityStatus::VersionOutOfRange);
    EXPECT_EQ(inputs.capabilities.publishedVersion, 8u);
    EXPECT_EQ(plan.ResolveInputs(published).status, Status::Accepted);

    struct Case {
        const char* name;
        const ExtensionScenePublicationTableView* table;
        ExtensionStage stage;
        bool ready;
        Status status;
    };
    // Two cases break two rules at once to fix the order. Stage 5 while not ready reports the
    // stage, and an outdated stream at stage 5 reports the capability, so versions come before
    // stage and stage before readiness.
    const std::vector<Case> cases = {
        {"authorized", &published, 6, true, Status::Accepted},
        {"the wrong stage even when not ready", &published, 5, false, Status::WrongStage},
        {"the right stage, not ready", &published, 6, false, Status::NotReady},
        {"an outdated stream before the stage", &outdated, 5, true, Status::CapabilityFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan.ResolveInvocation(*c.table, c.stage, c.ready).status, c.status);
    }
    // The table is current, the invocation is ready, and stage 6 equals the stage a refused plan
    // reports. The call must still fail, because plan validity is checked before everything else.
    const auto unbuilt = BuildPicaGeometryProviderAuthorizationPlan(11, scene).ResolveInvocation(published, 6, true);
    EXPECT_EQ(unbuilt.status, Status::InvalidPlan);
    EXPECT_EQ(static_cast<int>(unbuilt.capabilities.status), 1);
    // Adding the two numbers checks both at once: an invalid plan looks at no requirement, so the
    // index and the count stay 0.
    EXPECT_EQ(unbuilt.capabilities.index + unbuilt.capabilities.requirementCount, 0u);
}

// Draw records covering submission positions [first, first + count), and a view over them.
class PicaSemanticSceneViewTest : public testing::Test {
protected:
    void SetUp() override {
        // Sizing the vector comes first because the stream below keeps a raw pointer to its
        // elements; growing it later would leave that pointer dangling.
        records_.resize(3);
        // Each pair is a first position and a count, giving [0, 1), [1, 3) and [3, 4). The ranges
        // follow each other without a gap and end at 4, the submitted count set below.
        const std::uint32_t ranges[3][2] = {{0, 1}, {1, 2}, {3, 1}};  // positions 0 to 3
        for (std::size_t i = 0; i < records_.size(); ++i) {
            records_[i].drawId = 10 + i;
            records_[i].sequenceFirst = ranges[i][0];
            records_[i].sequenceCount = ranges[i][1];
        }
        view_.version = 1;
        view_.frame = &frame_;
        view_.frameId = 12;
        // The view and its stream must name the same frame, so both get the same pointer and the
        // same id. The stream's version keeps its default, which the base check accepts.
        view_.stream.frame = &frame_;
        view_.stream.frameId = 12;
        view_.stream.draws = records_.data();
        view_.stream.drawCount = records_.size();
        view_.stream.submittedCount = 4;
    }

    static PicaViewFamily Family(std::uint64_t identity, std::vector<std::uint64_t> views) {
        PicaViewFamily family;
        family.valid = 1;
        family.identity = identity;
        family.viewCount = static_cast<std::uint8_t>(views.size());
        for (std::size_t i = 0; i < views.size(); ++i) {
            family.views[i].kind = 1;
            family.views[i].identity = views[i];
            // A single view uses eye index 0, while a pair uses 1 and 2, so index 0 marks a view
            // that belongs to no eye pair.
            family.views[i].eyeIndex = views.size() == 1 ? 0 : static_cast<std::uint8_t>(i + 1);
        }
        return family;
    }

    int frame_ = 0;
    std::vector<PicaResolvedDrawRecord> records_;
    // Holds raw pointers to frame_ and records_, which the fixture owns. A copy of the view
    // therefore still reads the fixture's records.
    PicaSemanticSceneView view_;
};

TEST_F(PicaSemanticSceneViewTest, AViewIsAvailableOnlyOnceEveryRecordWasFullySubmitted) {
    // Same value as frame_ but another address, so the last case shows that frames are told apart
    // by pointer and not by content.
    int otherFrame = 0;
    struct Case {
        const char* name;
        std::function<void(PicaSemanticSceneView&)> edit;
        bool base;
        bool available;
    };
    // Availability needs the base check and every record ending within the submitted count: the
    // last one ends at 3 + 1 = 4, so a count of 3 fails. With no records nothing is outstanding,
    // and the view is available.
    const std::vector<Case> cases = {
        {"the last record ends at the submitted count", [](auto&) {}, true, true},
        {"one position short", [](auto& v) { v.stream.submittedCount = 3; }, true, false},
        {"a record starting past the submitted count", [](auto& v) { v.stream.submittedCount = 0; }, true, false},
        {"an empty stream", [](auto& v) { v.stream.drawCount = 0; }, true, true},
        {"version 2", [](auto& v) { v.version = 2; }, false, false},
        {"no frame", [](auto& v) { v.frame = nullptr; }, false, false},
        {"frame id 0", [](auto& v) { v.frameId = 0; }, false, false},
        {"a stream of version 8", [](auto& v) { v.stream.version = 8; }, false, false},
        {"a stream of another frame", [&](auto& v) { v.stream.frame = &otherFrame; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so a broken version or frame does not carry over into the
        // next one.
        PicaSemanticSceneView view = view_;
        c.edit(view);
        EXPECT_EQ(view.BaseCheck(), c.base);
        EXPECT_EQ(view.Available(), c.available);
        // Draws() depends on the base check alone. A view that is not yet available still lists
        // all its records, so a caller that needs complete submission must ask Available() or
        // describe draws one at a time.
        EXPECT_EQ(view.Draws().size(), c.base ? view.stream.drawCount : 0u);
    }
    // Even with the last draw short of the submitted count, the fully submitted ones are described.
    view_.stream.submittedCount = 3;
    ASSERT_TRUE(view_.DescribeDraw(1).has_value());
    // The description points at the stream's own record, not at a copy. Record 1 covers [1, 3) and
    // so just fits a submitted count of 3.
    EXPECT_EQ(view_.DescribeDraw(1)->record, &records_[1]);
    EXPECT_FALSE(view_.DescribeDraw(2).has_value());
    // Index 3 lies past the three records and gives an empty result, just like record 2, whose
    // range ends at 4.
    EXPECT_FALSE(view_.DescribeDraw(3).has_value());
    view_.version = 0;
    // Draw 0 is fully submitted, so only the failed base check can refuse it here.
    EXPECT_FALSE(view_.DescribeDraw(0).has_value());
}

TEST_F(PicaSemanticSceneViewTest, TheTemporalSampleAndViewFamiliesHaveTheirOwnChecks) {
    PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.policyMode = 1;  // two images per source frame
    sample.currentSource = 3;
    sample.continuityEpoch = 1;
    sample.sourceRate = 30;
    sample.alpha = 0.5f;
    // 30 source frames a second with two images each make 60 images a second, hence an interval of
    // 1/60.
    sample.presentationInterval = 1.0f / 60.0f;
    sample.multiplier = 2;
    sample.ordinal = 1;
    // The view stores a pointer to the sample, so the later edits to the sample are seen without
    // setting it again.
    view_.temporalSample = &sample;
    EXPECT_TRUE(view_.TemporalSampleAvailable());
    // Ordinals count from 0 to multiplier - 1, so with a multiplier of 2 only 0 and 1 are
    // accepted.
    sample.ordinal = 2;
    EXPECT_FALSE(view_.TemporalSampleAvailable()) << "index 2 of two samples";
    // Going back to a valid ordinal leaves the NaN alpha as the only reason for the next refusal.
    sample.ordinal = 0;
    sample.alpha = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(view_.TemporalSampleAvailable());
    sample.alpha = 0.0f;
    EXPECT_TRUE(view_.TemporalSampleAvailable());
    view_.frameId = 0;
    EXPECT_FALSE(view_.TemporalSampleAvailable()) << "the base check comes first";
    // Restores the fixture's frame id so that the family cases below start from a view that passes
    // the base check.
    view_.frameId = 12;

    struct Case {
        const char* name;
        std::optional<PicaViewFamily> current;
        std::optional<PicaViewFamily> history;
        bool currentAvailable;
        bool historyAvailable;
    };
    // The views of a family need distinct identities. A history must match the current family's
    // identity, view count and view identities, and is refused when there is no current family to
    // compare with.
    const std::vector<Case> cases = {
        {"one view and its history", Family(4, {40}), Family(4, {40}), true, true},
        {"a stereo pair and its history", Family(4, {40, 41}), Family(4, {40, 41}), true, true},
        {"two views of one identity", Family(4, {40, 40}), Family(4, {40, 40}), false, false},
        {"a history family of another id", Family(4, {40}), Family(5, {40}), true, false},
        {"a history view of another identity", Family(4, {40}), Family(4, {42}), true, false},
        {"a history of another view count", Family(4, {40, 41}), Family(4, {40}), true, false},
        {"no history", Family(4, {40}), std::nullopt, true, false},
        {"no current family", std::nullopt, Family(4, {40}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points into the case itself, which lives as long as the loop, and becomes null when the
        // case has no family.
        view_.currentViewFamily = c.current ? &*c.current : nullptr;
        view_.historyViewFamily = c.history ? &*c.history : nullptr;
        EXPECT_EQ(view_.CurrentViewFamilyAvailable(), c.currentAvailable);
        EXPECT_EQ(view_.ViewFamilyHistoryAvailable(), c.historyAvailable);
    }
}

}  // namespace
