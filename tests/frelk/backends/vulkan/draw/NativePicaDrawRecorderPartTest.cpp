// The draw recorder's sequence publication and geometry placement without a renderer, in the frames its
// host answers: outside a frame a publication throws and changes nothing; inside one the sequence is put
// in force, its draw positions listed only for a presentation while the grass provider plan is valid,
// and a non-empty sequence begins the caster scene frame in the host's slot and frame and has the motion
// history prepared only when the frame wants temporal history. Placement works in the host's slot: a
// persistent geometry takes that slot's half of its buffer, and a grown buffer's old one waits on that
// slot's list. The host stands in for the backend with arenas and buffers in ordinary memory.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/PicaTemporalHistory.h"
#include "frelk/backends/vulkan/PicaSurfaceCalibrationTrace.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shaders/PicaAotShaderPack.h"

namespace {

using Frelk::BufferAllocation;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaDrawView;

// Slot 1 is chosen over slot 0 so that the slot shows in the results: a placement that ignored it
// would land at offset 0, and a retired buffer would wait on the other list.
constexpr std::uint32_t kRecorderPartFrame = 41;
constexpr std::uint32_t kRecorderPartSlot = 1;

// Answers the publication and placement frames and makes buffers in ordinary memory; the draw steps'
// calls are not these steps'.
class RecorderPartHost final : public Frelk::NativePicaDrawSubmissionHost {
public:
    Frelk::NativePicaDrawSubmissionFrame DrawSubmissionFrame() const override { return {}; }
    Frelk::NativePicaDrawShadowPasses DrawShadowPasses() const override { return {}; }
    const Frelk::Wexor::PicaAotShaderPack& AotShaderPack() const override { return pack; }
    Frelk::NativePicaRenderTarget& GetOrCreateNativePicaRenderTarget(const PicaDrawView&, std::uint32_t,
                                                                     std::uint32_t) override {
        // The failure is recorded without ending the test, so the call still has to return
        // something. The member target serves for that.
        ADD_FAILURE() << "publication and placement make no target";
        return target;
    }
    void ExecuteNativePicaBeforeDrawAnchors(Frelk::NativePicaRenderTarget&, const PicaDrawView&, double&,
                                            double&) override {
        ADD_FAILURE() << "publication and placement run no anchors";
    }
    Frelk::NativePicaDrawShaders ResolveNativePicaDrawShaders(const PicaDrawView&,
                                                              const Frelk::NativePicaDrawShaderInputs&) override {
        ADD_FAILURE() << "publication and placement resolve no shaders";
        return {};
    }
    void SelectNativePicaDrawPipelineInto(const PicaDrawView&, const Frelk::NativePicaDrawShaders&,
                                          const Frelk::NativePicaDrawShaderInputs&,
                                          std::optional<Frelk::NativePicaDrawPipeline>&) override {
        ADD_FAILURE() << "publication and placement select no pipeline";
    }
    void TraceSurfaceCalibrationDraw(const PicaDrawView&, const Frelk::Wexor::PicaShaderPipelineResult&,
                                     const Frelk::RendererDuomar::PicaSurfaceLightingUniforms*, bool, bool, bool, bool,
                                     bool) override {
        ADD_FAILURE() << "publication and placement trace no draw";
    }
    Frelk::NativePicaGeometryPlacementFrame GeometryPlacementFrame() override {
        // The recorder gets pointers to the host's own arena, use counter and slot list. What it
        // writes through them can be read back from the host after the call.
        return {kRecorderPartSlot, kRecorderPartFrame, &arena, &arenaUsed, &retired[kRecorderPartSlot]};
    }
    Frelk::NativePicaSequencePublicationFrame SequencePublicationFrame() const override { return publication; }
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags, VkMemoryPropertyFlags, bool) override {
        // The bytes are held through a unique_ptr, so growing the outer list moves only pointers
        // and earlier mapped addresses stay valid. Nothing is freed before the host goes, which
        // keeps an outgrown buffer's memory readable too.
        memory.push_back(std::make_unique<std::vector<std::uint8_t>>(size, 0));
        BufferAllocation made;
        // The handle is a made-up number that grows with the count of buffers: the first is 0x101
        // and the second 0x102. Handles are therefore non-null and distinct, which is what lets a
        // test tell a grown buffer from the old one.
        made.buffer = reinterpret_cast<VkBuffer>(static_cast<std::uintptr_t>(0x100 + memory.size()));
        made.size = size;
        made.mapped = memory.back()->data();
        return made;
    }

    // Each publication test fills this before it publishes, and the host hands it back unchanged.
    Frelk::NativePicaSequencePublicationFrame publication;
    Frelk::Wexor::PicaAotShaderPack pack;
    Frelk::NativePicaRenderTarget target;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> memory;
    BufferAllocation arena;
    std::uint64_t arenaUsed = 0;
    // Indexed by frame slot. The placement frame exposes only the list of the recorder's slot, so
    // the other one should stay empty.
    std::array<std::vector<BufferAllocation>, 2> retired;
};

class NativePicaDrawRecorderPartTest : public testing::Test {
protected:
    NativePicaDrawRecorderPartTest()
        : diagnostics_(Frelk::WexorVulkanDiagnosticsConfig{
              (std::filesystem::path(testing::TempDir()) / "draw_recorder_part.jsonl").string()}) {
        // Attaching happens in the constructor body, when every member already exists, including
        // those declared after the recorder.
        recorder_.Attach(host_, diagnostics_, trace_, temporalHistory_, casterSceneFrame_);
        draw_.drawId = 7;
        draw_.target = {.namespaceId = 1, .colorAddress = 0x1000, .width = 400, .height = 240};
        draw_.domain = 1;
        draw_.layer = 1;
    }

    PicaCompositionSequenceView Sequence(std::uint64_t id, PicaCompositionPurpose purpose, bool withDraw) const {
        // The view points at the fixture's draw and does not own it. An empty sequence has a null
        // pointer together with a count of zero, and the two must change together.
        return {.schema = Frelk::RendererDuomar::kPicaCompositionSequenceSchema,
                .sequenceId = id,
                .draws = withDraw ? &draw_ : nullptr,
                .drawCount = withDraw ? 1u : 0u,
                .purpose = purpose};
    }

    RecorderPartHost host_;
    Frelk::WexorVulkanDiagnostics diagnostics_;
    Frelk::RendererDuomar::PicaSurfaceCalibrationTrace trace_;  // off
    Frelk::RendererDuomar::PicaTemporalHistory temporalHistory_;
    Frelk::Wexor::PicaSceneFrame casterSceneFrame_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriInteropContext interop_;
    // The release queue and the interop context are declared above the recorder because its
    // initializer takes them. Members are built in declaration order and destroyed in reverse, so
    // both also outlive it.
    Frelk::NativePicaDrawRecorder recorder_{releaseQueue_, interop_};
    PicaCompositionDrawReference draw_;
};

TEST_F(NativePicaDrawRecorderPartTest, OutsideAFrameAPublicationThrowsAndChangesNothing) {
    // Apart from the inactive frame everything is set as for a full publication: a provider,
    // temporal history and a presentation with a draw. The refusal can then come only from the
    // frame, and any partial work would leave a trace.
    host_.publication = {.frameActive = false,
                         .frameNumber = kRecorderPartFrame,
                         .frameSlot = kRecorderPartSlot,
                         .geometryProvider = true,
                         .temporalHistory = true};
    // The exception is caught by hand because its text is checked as well as its type. An
    // exception of another type passes this handler and fails the test.
    try {
        recorder_.PublishCompositionSequence(Sequence(1, PicaCompositionPurpose::Presentation, true));
        FAIL() << "a publication outside a frame was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA composition sequence published outside an active Vulkan frame");
    }
    // The four checks follow the stages of a publication: the schedule, the listed positions, the
    // caster scene frame and the motion history. Each has to be as it was when the fixture was
    // built.
    EXPECT_FALSE(recorder_.compositionSchedule_.Valid());
    EXPECT_TRUE(recorder_.sequenceDrawPositions_.empty());
    EXPECT_FALSE(casterSceneFrame_.Active());
    EXPECT_EQ(temporalHistory_.frameIndex, 0u);
}

// The middle fields are what the frame and the sequence ask for, and the last three are what the
// publication must have done in answer.
struct PublicationCase {
    const char* name;
    bool geometryProvider;
    bool temporalHistory;
    PicaCompositionPurpose purpose;
    bool withDraw;
    bool positionsListed;
    bool casterFrameBegun;
    bool historyPrepared;
};

TEST_F(NativePicaDrawRecorderPartTest, APublicationPreparesWhatTheFrameAndSequenceAskFor) {
    // The first row turns everything on and the later ones each take something away. The
    // dependency flush loses only the listed positions, while the empty presentation loses all
    // three preparations yet still becomes the sequence in force.
    const PublicationCase cases[] = {
        {"presentation, provider, history", true, true, PicaCompositionPurpose::Presentation, true, true, true, true},
        {"presentation without provider", false, true, PicaCompositionPurpose::Presentation, true, false, true, true},
        {"presentation without history", true, false, PicaCompositionPurpose::Presentation, true, true, true, false},
        {"dependency flush", true, true, PicaCompositionPurpose::DependencyFlush, true, false, true, true},
        {"empty presentation", true, true, PicaCompositionPurpose::Presentation, false, false, false, false},
    };
    std::uint64_t sequenceId = 10;
    for (const PublicationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Schedule, caster frame and history start afresh for each row, but the listed draw
        // positions do not. The second row follows one that listed draw 7 and expects it absent,
        // so it passes only if a publication drops the positions of the sequence before it.
        recorder_.compositionSchedule_.Reset();
        casterSceneFrame_.Reset();
        temporalHistory_ = {};
        host_.publication = {.frameActive = true,
                             .frameNumber = kRecorderPartFrame,
                             .frameSlot = kRecorderPartSlot,
                             .geometryProvider = c.geometryProvider,
                             .temporalHistory = c.temporalHistory};

        // The identity is raised before use, so the rows publish sequences 11 to 15 and the check
        // on the schedule cannot be met by a sequence left from an earlier row.
        recorder_.PublishCompositionSequence(Sequence(++sequenceId, c.purpose, c.withDraw));

        EXPECT_TRUE(recorder_.compositionSchedule_.Valid());
        EXPECT_EQ(recorder_.compositionSchedule_.SequenceId(), sequenceId);
        EXPECT_EQ(recorder_.sequenceDrawPositions_.contains(draw_.drawId), c.positionsListed);
        EXPECT_EQ(casterSceneFrame_.Active(), c.casterFrameBegun);
        if (c.casterFrameBegun) {
            EXPECT_EQ(casterSceneFrame_.FrameId(), kRecorderPartFrame);
        }
        // The history was reset to frame index 0, so finding 41 there means that this publication
        // prepared it.
        EXPECT_EQ(temporalHistory_.frameIndex == kRecorderPartFrame, c.historyPrepared);
    }
}

// A target presented a second and a third time in one host frame draws without motion history: the
// refusal is counted each time and reported once.
TEST_F(NativePicaDrawRecorderPartTest, ATargetPresentedAgainInOneFrameIsReportedOnce) {
    host_.publication = {.frameActive = true,
                         .frameNumber = kRecorderPartFrame,
                         .frameSlot = kRecorderPartSlot,
                         .geometryProvider = false,
                         .temporalHistory = true};
    testing::internal::CaptureStderr();
    // Every publication is followed by the consumption of its one draw, so the schedule is used up
    // before the next sequence arrives. The first presentation is the regular one and the next two
    // are repeats, which gives the count of 2 below.
    for (std::uint64_t id = 1; id <= 3; ++id) {
        recorder_.PublishCompositionSequence(Sequence(id, PicaCompositionPurpose::Presentation, true));
        std::string error;
        ASSERT_TRUE(recorder_.compositionSchedule_.ConsumeDraw(draw_, &error)) << error;
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(temporalHistory_.duplicateTargetCount, 2u);
    // The 41 in the text is kRecorderPartFrame written out, so the two have to change together.
    const std::string line = "KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=41:";
    const std::size_t first = printed.find(line);
    ASSERT_NE(first, std::string::npos) << printed;
    // The second search starts one character past the first match, so it can find only another
    // line.
    EXPECT_EQ(printed.find(line, first + 1), std::string::npos) << printed;
}

TEST_F(NativePicaDrawRecorderPartTest, PersistentGeometryIsPlacedInTheHostsSlotAndRetiresThere) {
    Frelk::Wexor::PicaPreparedGeometry geometry;
    geometry.identity = 5;
    geometry.contentVersion = 1;
    geometry.payload.assign(32, 0xAB);

    // The buffer holds one half per slot. With 32 bytes of payload it is 64 bytes long, and slot 1
    // writes at offset 1 * 32 = 32. The memory comparison reads the half at that offset, so a copy
    // into the wrong half shows up there.
    const Frelk::NativePicaGeometryPlacement first =
        recorder_.PlaceNativePicaGeometry({.geometry = &geometry, .persistent = true}, nullptr);
    EXPECT_TRUE(first.persistent);
    EXPECT_EQ(first.offset, kRecorderPartSlot * geometry.payload.size());
    EXPECT_EQ(first.size, 2 * geometry.payload.size());
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(first.mapped) + first.offset, geometry.payload.data(), 32), 0);
    EXPECT_EQ(recorder_.nativePicaGeometryCache_.at(5).lastUsedFrame, kRecorderPartFrame);

    // The raised version marks the contents as changed. Two halves of 64 bytes need 128, more than
    // the 64 the first buffer has, so a new buffer must be made and the new offset is 1 * 64 = 64.
    geometry.contentVersion = 2;
    geometry.payload.assign(64, 0xCD);  // outgrows its buffer
    const Frelk::NativePicaGeometryPlacement grown =
        recorder_.PlaceNativePicaGeometry({.geometry = &geometry, .persistent = true}, nullptr);
    EXPECT_NE(grown.buffer, first.buffer);
    EXPECT_EQ(grown.offset, kRecorderPartSlot * geometry.payload.size());
    // The old buffer is moved to the list of the slot that recorded the change, exactly once.
    // Commands recorded earlier may still read it, so it must wait there.
    ASSERT_EQ(host_.retired[kRecorderPartSlot].size(), 1u);
    EXPECT_EQ(host_.retired[kRecorderPartSlot][0].buffer, first.buffer);
    EXPECT_TRUE(host_.retired[kRecorderPartSlot ^ 1u].empty());
}

}  // namespace
