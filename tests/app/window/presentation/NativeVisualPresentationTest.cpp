// The window session's visual presentation, built from collaborators of the test's own, over the recording
// PICA backend: guest frames are captured into the presentation's scheduler from synthetic plans and
// transfers, the drain's latest-transfer map is filled by hand, and every case runs with the render command
// stream inline and on its worker.
//
// Synthetic plans of one shape match between frames, so a transition between them is prepared and accepted
// unless a test changes the draws' pipeline; a changed viewport is what an in-between frame shows moving.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/environment/SceneEnvironmentResolution.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/app/window/presentation/support/PresentationRig.h"
#include "tests/app/window/support/SessionGuestFixture.h"
#include "tests/frelk/support/metal/RecordingMetalDevice.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/window/gui/FrontendScreenProbe.h"

namespace {

using namespace WexorA32Window;

using presentation_test::PresentationRig;

// Reaches the presentation's collaborators and state the way the session's setup and host frame fill them.
struct Access {
    struct PresentationParts {
        std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices>& hostServices;
        Frelk::RendererDuomar::PicaRenderBackend*& picaBackend;
        WexorNativeGame::WexorPicaPresentationScheduler& scheduler;
        std::map<std::uint32_t, WexorNativeGame::WexorPicaDisplayTransferSubmission>& latestTransfers;
        WexorNativeGame::NativeRenderCommandStream& stream;
        bool& interpolation;
        bool& noActiveFrame;
        bool& sourceValid;
        std::uint64_t& presentationNamespace;
        std::uint64_t& lastSelectedTransferId;
        std::vector<std::uint32_t>& recentTopOutputs;
        std::optional<WexorNativeGame::WexorPicaVisualFrame>& previousFrame;
        std::optional<WexorNativeGame::WexorPicaVisualFrame>& currentFrame;
        NativeVisualPresentationCounters& counters;
        NativeHostFrameStats& stats;
        nlohmann::json& transitionRecords;
        bool& screenshotSampleSet;
        WexorNativeGame::NativeVisualSampleCadence& cadence;
        WexorNativeGame::WexorPicaVisualContinuityTracker& tracker;
        WexorNativeGame::WexorPicaPreparedVisualTransition& transition;
        WexorNativeGame::NativeA32LightingProbe& lightingProbe;
    };
    static PresentationParts PresentationPartsOf(PresentationRig& s) {
        NativeVisualPresentationState& state = s.presentation.State();
        return {s.hostServices,
                s.picaBackend,
                state.picaScheduler,
                state.latestTransfers,
                s.renderStream,
                state.visualInterpolation,
                state.noActiveFrame,
                state.interpolationSourceValid,
                state.presentationNamespace,
                state.lastSelectedTransferId,
                state.recentTopOutputAddresses,
                state.previousVisualFrame,
                state.currentVisualFrame,
                state.visualCounters,
                s.hostFrameStats,
                *state.visualTransitionRecords,
                state.screenshotTemporalSampleSet,
                s.visualSampleCadence,
                state.continuityTracker,
                state.visualTransition,
                s.lightingProbe};
    }
    // What the main thread posts for a bottom framebuffer whose transfer it found.
    static void PresentationPostBottomScreen(PresentationRig& s,
                                             const WexorNativeGame::WexorPicaDisplayTransferSubmission& transfer) {
        s.presentation.PostBottomScreen(transfer);
    }
    static bool PresentationFlushDependencies(PresentationRig& s) { return s.presentation.FlushNativeDependencies(); }

    // The render side of the scene-view publication, with the capture, time and placement a test chooses:
    // the probes cannot observe the game's camera or player in this build.
    struct SceneView {
        WexorNativeGame::NativeA32SceneViewCapture capture;
        std::optional<WexorNativeGame::SceneEnvironmentTime> time;
        std::optional<WexorNativeGame::ScenePlayerPlacement> placement;
    };
    static void PresentationPublishSceneView(PresentationRig& s, const SceneView& view) {
        NativeVisualPresentation::SceneViewPublication publication;
        publication.capture = view.capture;
        publication.time = view.time;
        publication.placement = view.placement;
        s.presentation.PublishSceneViewOnRenderSide(publication);
    }
    static void PresentationSceneParts(PresentationRig& s,
                                       std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> environment,
                                       Frelk::Wexor::TitleRenderBackend* title) {
        s.sceneEnvironment = std::move(environment);
        s.titleBackend = title;
        s.Bind();
    }
};

}  // namespace

namespace {

using namespace WexorA32Window;
using Frelk::RendererDuomar::PicaFrameTemporalSampleKind;
using WexorNativeGame::NativeRenderCommandStream;
using WexorNativeGame::WexorPicaDisplayTransferSubmission;
using StreamMode = NativeRenderCommandStream::Mode;
using WexorNativeGame::WexorPicaVulkanDrawPlan;

// Records, with each display transfer, which screen the front end's scan-out drew on the calling thread.
class ScanoutRecordingBackend : public wexor::test::RecordingPicaRenderBackend {
public:
    std::vector<int> transferScreens;

    bool SubmitPicaDisplayTransfer(const Frelk::RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override {
        transferScreens.push_back(SolvaneFrontend::ProbeScanoutScreen);
        return RecordingPicaRenderBackend::SubmitPicaDisplayTransfer(transfer, error);
    }
};

constexpr std::uint32_t kTopA = 0x18000000 + 10 * 0x1000;  // where SyntheticTransfer(10) writes
constexpr std::uint32_t kTopB = 0x18000000 + 11 * 0x1000;

class SessionPresentation : public ::testing::TestWithParam<StreamMode> {
protected:
    // The rendering backend serves no PICA path: its first refusal drops the path for good.
    void ExpectPicaPathDroppedAtFirstRefusal(Frelk::GfxRenderingAPI& renderer, const std::string& reason);
    void SetUp() override {
        session = std::make_unique<PresentationRig>(launch);
        parts.emplace(Access::PresentationPartsOf(*session));
        parts->hostServices = MakeServices(false);
        parts->picaBackend = &backend;
        session->Bind();
        parts->stream.SetMode(GetParam());
    }
    void TearDown() override {
        if (session) {
            parts->stream.SetMode(StreamMode::Inline);
        }
    }

    // Console services whose top screen shows kTopA (first) and kTopB (second).
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> MakeServices(bool forceBlack) {
        auto services =
            std::make_unique<WexorNativeGame::NativeA32DmrHostServices>(WexorNativeGame::NativeA32DmrHostConfig{});
        nlohmann::json state = services->CaptureState();
        state["lcd_force_black"] = forceBlack;
        std::string error;
        EXPECT_TRUE(services->RestoreState(state, *guest.process, &error)) << error;
        EXPECT_TRUE(services->SetGspFramebuffer(0, 0, kTopA, kTopB, 240 * 3, 0, 0));
        return services;
    }
    void ShowTop(std::uint32_t first, std::uint32_t second) {
        ASSERT_TRUE(parts->hostServices->SetGspFramebuffer(0, 0, first, second, 240 * 3, 0, 0));
    }

    // One guest frame: the draws, then a display transfer with the completion id after the last of them,
    // stored as the latest transfer of its output address.
    WexorPicaDisplayTransferSubmission GuestFrame(std::vector<std::uint64_t> draws, std::uint64_t transferId,
                                                  std::optional<std::uint32_t> output = std::nullopt) {
        std::vector<WexorPicaVulkanDrawPlan> plans;
        for (const std::uint64_t id : draws) {
            plans.push_back(wexor::test::SyntheticPlan(id));
        }
        return GuestFramePlans(std::move(plans), transferId, output);
    }
    // The same with plans a test shaped (submission ids ascending).
    WexorPicaDisplayTransferSubmission GuestFramePlans(std::vector<WexorPicaVulkanDrawPlan> plans,
                                                       std::uint64_t transferId,
                                                       std::optional<std::uint32_t> output = std::nullopt) {
        std::vector<std::uint64_t> draws;
        for (WexorPicaVulkanDrawPlan& plan : plans) {
            draws.push_back(plan.submissionId);
            parts->scheduler.Capture(std::move(plan));
        }
        WexorPicaDisplayTransferSubmission transfer =
            wexor::test::SyntheticTransfer(transferId, draws.empty() ? 0 : draws.back());
        if (output) {
            transfer.output_physical_address = *output;
            transfer.transfer.output_address = *output;
        }
        parts->scheduler.Capture(transfer);
        parts->latestTransfers[transfer.transfer.output_address] = transfer;
        return transfer;
    }

    // A host frame's presentation: the renderer's frame starts, then the session presents and the stream
    // is drained so the test sees the render side's results.
    void HostFrame(float alpha = 1.0f) {
        const std::uint64_t frame = ++hostFrame;
        parts->stream.Submit([this, frame] { parts->scheduler.BeginPresentation(frame); }, false);
        session->PresentVisualFrame(1.0 / 60.0, alpha);
        parts->stream.Drain();
    }

    // The viewport width the backend drew the draw with, the last time it was submitted.
    float LastDrawnWidth(std::uint64_t submissionId) const {
        for (auto it = backend.draws.rbegin(); it != backend.draws.rend(); ++it) {
            if (it->drawId == submissionId) {
                return it->viewportWidth;
            }
        }
        ADD_FAILURE() << "draw " << submissionId << " never submitted";
        return 0.0f;
    }

    void ExpectSameTransferReplays(bool interpolation);

    std::vector<std::uint64_t> PresentedIds() const {
        std::vector<std::uint64_t> ids;
        for (const auto& transfer : backend.Presented()) {
            ids.push_back(transfer.completionId);
        }
        return ids;
    }

    session_test::GuestFixture guest;
    WexorNativeGameLaunch launch;
    ScanoutRecordingBackend backend;
    std::unique_ptr<PresentationRig> session;
    std::optional<Access::PresentationParts> parts;
    std::uint64_t hostFrame = 0;
};

INSTANTIATE_TEST_SUITE_P(StreamModes, SessionPresentation, ::testing::Values(StreamMode::Inline, StreamMode::Worker),
                         [](const auto& info) { return info.param == StreamMode::Inline ? "Inline" : "Worker"; });

// The same transfer on the next host frame: nothing new is finished, and the picture presented for it is
// shown again from its snapshot, with interpolation off, or on with a single retained frame (nothing to
// blend it with).
void SessionPresentation::ExpectSameTransferReplays(bool interpolation) {
    parts->interpolation = interpolation;
    GuestFrame({1, 2}, 10);
    HostFrame();
    HostFrame();

    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 10}));
    const auto& counters = parts->counters;
    EXPECT_EQ(counters.new_top_transfers, 1u);
    EXPECT_EQ(counters.complete_snapshots, 1u);
    EXPECT_EQ(counters.samples_presented, 1u);
    EXPECT_EQ(counters.sample_draws, 2u);
    EXPECT_EQ(counters.reused_snapshot_presentations, 1u);
    EXPECT_EQ(counters.direct_current_frames_presented, interpolation ? 0u : 1u);
    EXPECT_EQ(counters.namespace_resynchronizations, interpolation ? 1u : 0u);
    // The new frame runs unshown into the game's targets first, then is shown; the replay publishes no
    // temporal sample.
    ASSERT_EQ(backend.temporal_samples.size(), 2u);
    EXPECT_EQ(backend.temporal_samples[0].kind, PicaFrameTemporalSampleKind::Direct);
    EXPECT_EQ(backend.temporal_samples[1].kind,
              interpolation ? PicaFrameTemporalSampleKind::HistoryReset : PicaFrameTemporalSampleKind::Direct);
    EXPECT_EQ(backend.temporal_samples[1].continuityEpoch, interpolation ? 1u : 0u);
    EXPECT_EQ(parts->currentFrame.has_value(), interpolation);
    EXPECT_TRUE(parts->screenshotSampleSet);
}

TEST_P(SessionPresentation, SameTransferOnTheNextHostFrameReplaysItsSnapshot) {
    ExpectSameTransferReplays(false);
}

TEST_P(SessionPresentation, SameTransferReplaysWithInterpolationOnAndOneRetainedFrame) {
    ExpectSameTransferReplays(true);
}

TEST_P(SessionPresentation, ForceBlackPostsNoTopPresentationAndKeepsTheSelection) {
    parts->hostServices = MakeServices(true);
    session->Bind();
    GuestFrame({1}, 10);
    HostFrame();

    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(parts->counters.new_top_transfers, 0u);
    EXPECT_EQ(parts->lastSelectedTransferId, 0u);
    EXPECT_TRUE(parts->recentTopOutputs.empty());
    // The frame stays with the scheduler until the screen shows something.
    EXPECT_EQ(parts->scheduler.PendingDrawCount(), 1u);
}

TEST_P(SessionPresentation, SecondFramebufferAddressIsLookedUpWhenTheFirstHasNoTransfer) {
    GuestFrame({1}, 11);  // writes kTopB only
    HostFrame();
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(parts->lastSelectedTransferId, 11u);
    EXPECT_EQ(parts->recentTopOutputs, (std::vector<std::uint32_t>{kTopB}));
}

TEST_P(SessionPresentation, NoFramebufferOrNoTransferSelectsNothing) {
    parts->hostServices =
        std::make_unique<WexorNativeGame::NativeA32DmrHostServices>(WexorNativeGame::NativeA32DmrHostConfig{});
    session->Bind();
    GuestFrame({1}, 10);
    HostFrame();  // no framebuffer configured at all
    ShowTop(0x18100000, 0x18100000);
    HostFrame();  // neither address has a transfer
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(parts->counters.new_top_transfers, 0u);
}

// Interpolation on: the first frame has nothing to blend from, and the second draws with other shaders,
// so no draw of the presented screen matches and the tracker rejects the transition. Both are presented
// directly, each in a namespace one higher; the rejected transition leaves the source invalid, and the
// third host frame, without new guest output, replays.
TEST_P(SessionPresentation, RejectedTransitionStartsANewNamespaceAndTheNextFrameReplays) {
    launch.extendedDiagnostics = true;
    parts->interpolation = true;
    parts->stats.guest_refreshes_run = 7;
    GuestFrame({1, 2}, 10);
    HostFrame();
    ASSERT_EQ(parts->presentationNamespace, 1u);
    std::vector<WexorPicaVulkanDrawPlan> otherShaders;
    for (const std::uint64_t id : {3, 4, 5}) {
        otherShaders.push_back(wexor::test::SyntheticPlan(id));
        otherShaders.back().vertexShader.key = 0xBEEF;
    }
    GuestFramePlans(std::move(otherShaders), 12);
    ShowTop(0x18000000 + 12 * 0x1000, 0);
    HostFrame();
    HostFrame();

    EXPECT_EQ(parts->presentationNamespace, 2u);
    EXPECT_FALSE(parts->sourceValid);
    const auto& counters = parts->counters;
    EXPECT_EQ(counters.discontinuities, 1u);
    EXPECT_EQ(counters.namespace_resynchronizations, 2u);
    EXPECT_EQ(counters.transitions.transitions, 1u);
    EXPECT_EQ(counters.samples_presented, 2u);
    EXPECT_EQ(counters.sample_draws, 5u);
    EXPECT_EQ(counters.reused_snapshot_presentations, 1u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 12, 12}));
    ASSERT_TRUE(parts->previousFrame && parts->currentFrame);
    EXPECT_EQ(parts->previousFrame->sequence, 1u);
    EXPECT_EQ(parts->currentFrame->sequence, 2u);
    const auto& last = backend.temporal_samples.back();
    EXPECT_EQ(last.kind, PicaFrameTemporalSampleKind::HistoryReset);
    EXPECT_EQ(last.continuityEpoch, 2u);
    EXPECT_EQ(last.currentSource, 2u);
    ASSERT_EQ(parts->transitionRecords.size(), 1u);
    EXPECT_EQ(parts->transitionRecords[0]["host_frame"], 7u);
    EXPECT_EQ(parts->transitionRecords[0]["previous_sequence"], 1u);
    EXPECT_EQ(parts->transitionRecords[0]["current_sequence"], 2u);
    EXPECT_EQ(parts->transitionRecords[0]["continuous"], false);
    EXPECT_EQ(parts->transitionRecords[0]["matched_draws"], 0u);
    EXPECT_TRUE(parts->tracker.CaptureState().residuals.empty());
}

// A plan of the synthetic shape with the given viewport half width.
WexorPicaVulkanDrawPlan WidePlan(std::uint64_t id, float halfWidth) {
    WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(id);
    plan.drawState.half_width = halfWidth;
    return plan;
}

std::vector<WexorPicaVulkanDrawPlan> Plans(std::initializer_list<std::pair<std::uint64_t, float>> widths) {
    std::vector<WexorPicaVulkanDrawPlan> plans;
    for (const auto& [id, halfWidth] : widths) {
        plans.push_back(WidePlan(id, halfWidth));
    }
    return plans;
}

// Interpolation on and a transition the tracker accepts: the new frame is shown as a sample between the
// retained frame and it, at the alpha the cadence gives a new guest frame (0: the retained frame's values).
// The next host frame, without new guest output, samples between the two retained frames at its own
// alpha instead of replaying; draws that did not change keep their values.
TEST_P(SessionPresentation, AcceptedTransitionInterpolatesAndTheRepeatSamplesBetweenRetainedFrames) {
    parts->interpolation = true;
    GuestFramePlans(Plans({{1, 200.0f}, {2, 100.0f}}), 10);
    HostFrame();
    GuestFramePlans(Plans({{3, 240.0f}, {4, 100.0f}}), 11);
    ShowTop(kTopB, 0);
    HostFrame(0.75f);

    const auto& counters = parts->counters;
    EXPECT_TRUE(parts->sourceValid);
    EXPECT_EQ(counters.discontinuities, 0u);
    EXPECT_EQ(parts->presentationNamespace, 1u) << "only the first frame started a namespace";
    EXPECT_EQ(counters.transitions.transitions, 1u);
    EXPECT_EQ(counters.transitions.matched_draws, 2u);
    EXPECT_EQ(parts->tracker.CaptureState().residuals.size(), 1u) << "the accepted transition is remembered";
    const auto interpolated = backend.temporal_samples.back();
    EXPECT_EQ(interpolated.kind, PicaFrameTemporalSampleKind::Interpolated);
    EXPECT_EQ(interpolated.previousSource, 1u);
    EXPECT_EQ(interpolated.currentSource, 2u);
    EXPECT_EQ(interpolated.alpha, 0.0f);
    EXPECT_FALSE(interpolated.synthetic);
    EXPECT_EQ(interpolated.continuityEpoch, 1u);
    EXPECT_EQ(LastDrawnWidth(3), 400.0f) << "drawn with the retained frame's viewport at alpha 0";
    EXPECT_EQ(counters.interpolated_draws, 1u);

    HostFrame(0.5f);
    const auto between = backend.temporal_samples.back();
    EXPECT_EQ(between.kind, PicaFrameTemporalSampleKind::Interpolated);
    EXPECT_EQ(between.alpha, 0.5f);
    EXPECT_TRUE(between.synthetic);
    EXPECT_EQ(between.previousSource, 1u);
    EXPECT_EQ(between.currentSource, 2u);
    EXPECT_EQ(LastDrawnWidth(3), 440.0f);
    EXPECT_EQ(LastDrawnWidth(4), 200.0f);
    EXPECT_EQ(counters.samples_presented, 3u);
    EXPECT_EQ(counters.reused_snapshot_presentations, 0u);
    EXPECT_EQ(counters.interpolated_draws, 2u);
    EXPECT_EQ(counters.new_top_transfers, 2u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 11, 11}));
}

// With a fixed cadence of three samples per guest frame, the repeats of one guest frame are shown at 1/3
// and 2/3 whatever the host's alpha, and a further repeat stays at 2/3.
TEST_P(SessionPresentation, FixedCadenceResolvesTheAlphaOfRepeatedSamples) {
    parts->interpolation = true;
    parts->cadence.Configure(3);
    GuestFramePlans(Plans({{1, 200.0f}}), 10);
    HostFrame();
    GuestFramePlans(Plans({{2, 260.0f}}), 11);
    ShowTop(kTopB, 0);
    HostFrame(0.9f);
    EXPECT_EQ(backend.temporal_samples.back().alpha, 0.0f);

    struct Repeat {
        float alpha;
        float width;
    };
    for (const Repeat expected :
         {Repeat{1.0f / 3.0f, 440.0f}, Repeat{2.0f / 3.0f, 480.0f}, Repeat{2.0f / 3.0f, 480.0f}}) {
        HostFrame(0.9f);
        EXPECT_FLOAT_EQ(backend.temporal_samples.back().alpha, expected.alpha);
        EXPECT_FLOAT_EQ(LastDrawnWidth(2), expected.width);
    }
    EXPECT_EQ(parts->counters.reused_snapshot_presentations, 0u);
}

// A retained pair whose transition was reset (here by a rejected one before it) is not sampled again:
// the repeat replays even though both frames are still held.
TEST_P(SessionPresentation, RepeatReplaysWhenTheTransitionIsNotReady) {
    parts->interpolation = true;
    GuestFramePlans(Plans({{1, 200.0f}}), 10);
    HostFrame();
    GuestFramePlans(Plans({{2, 240.0f}}), 11);
    ShowTop(kTopB, 0);
    HostFrame();
    ASSERT_TRUE(parts->sourceValid);
    parts->stream.Run([this] { parts->transition.Reset(); });
    HostFrame(0.5f);
    EXPECT_EQ(parts->counters.reused_snapshot_presentations, 1u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 11, 11}));
}

// The bottom screen is shown again from the snapshot its transfer was presented with, drawn by the front
// end's scan-out as the bottom screen while the top screen's presentations draw the top one. A transfer
// never presented, or a renderer without an active frame, shows nothing.
TEST_P(SessionPresentation, BottomScreenReplaysThePresentedSnapshotAsTheBottomScreen) {
    const WexorPicaDisplayTransferSubmission shown = GuestFrame({1}, 10);
    HostFrame();
    const std::vector<int> topScreens = backend.transferScreens;
    ASSERT_FALSE(topScreens.empty());
    EXPECT_EQ(std::count(topScreens.begin(), topScreens.end(), 0), static_cast<long>(topScreens.size()));
    Access::PresentationPostBottomScreen(*session, shown);
    parts->stream.Drain();
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 10}));
    ASSERT_EQ(backend.transferScreens.size(), topScreens.size() + 1);
    EXPECT_EQ(backend.transferScreens.back(), 1);
    EXPECT_EQ(parts->counters.bottom_presentations, 1u);

    Access::PresentationPostBottomScreen(*session, wexor::test::SyntheticTransfer(99, 0));
    parts->noActiveFrame = true;
    Access::PresentationPostBottomScreen(*session, shown);
    parts->stream.Drain();
    parts->noActiveFrame = false;
    HostFrame();
    EXPECT_EQ(parts->counters.bottom_presentations, 1u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 10, 10})) << "only the top screen's replay followed";
    EXPECT_EQ(backend.transferScreens.back(), 0);
}

TEST_P(SessionPresentation, BottomScreenRefusalCarriesItsMessage) {
    const WexorPicaDisplayTransferSubmission shown = GuestFrame({1}, 10);
    HostFrame();
    backend.RefuseNext("SubmitPicaDisplayTransfer", "no image");
    try {
        Access::PresentationPostBottomScreen(*session, shown);
        parts->stream.Drain();
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "native bottom-screen frontend presentation failed: no image");
    }
    EXPECT_EQ(parts->counters.bottom_presentations, 0u);
    EXPECT_EQ(SolvaneFrontend::ProbeScanoutScreen, 0) << "the top screen again after the failure";
}

TEST_P(SessionPresentation, TransitionRecordsOnlyWithExtendedDiagnostics) {
    parts->interpolation = true;
    GuestFrame({1}, 10);
    HostFrame();
    GuestFrame({2}, 11);
    ShowTop(kTopB, 0);
    HostFrame();
    EXPECT_EQ(parts->counters.transitions.transitions, 1u);
    EXPECT_TRUE(parts->transitionRecords.empty());
}

TEST_P(SessionPresentation, FifthDistinctTopOutputAddressDropsTheOldest) {
    // Six new transfers; the fourth writes an address already held, which keeps its place.
    const std::uint32_t a1 = 0x18100000, a2 = 0x18200000, a3 = 0x18300000, a4 = 0x18400000, a5 = 0x18500000;
    const std::uint32_t outputs[] = {a1, a2, a3, a2, a4, a5};
    std::uint64_t id = 20;
    for (const std::uint32_t output : outputs) {
        GuestFrame({id}, id, output);
        ShowTop(output, 0);
        HostFrame();
        ++id;
    }
    EXPECT_EQ(parts->recentTopOutputs, (std::vector<std::uint32_t>{a2, a3, a4, a5}));
    EXPECT_EQ(parts->counters.new_top_transfers, 6u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{20, 21, 22, 23, 24, 25}));
}

// The pinned set of each execution: the copies of the retained previous and current frames, then those
// of the sample's own draws, so nothing a later interpolation or replay reads is released.
TEST_P(SessionPresentation, PinnedCopiesCoverTheRetainedFramesAndTheSample) {
    parts->interpolation = true;
    const auto frameWithCopy = [this](std::uint64_t draw, std::uint64_t transferId, std::uint32_t output) {
        WexorNativeGame::WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(draw);
        plan.textures.emplace_back().copyReferences.push_back({draw + 100, draw, 0x18500000, 0x100});
        parts->scheduler.Capture(std::move(plan));
        WexorPicaDisplayTransferSubmission transfer = wexor::test::SyntheticTransfer(transferId, draw);
        transfer.transfer.output_address = output;
        parts->scheduler.Capture(transfer);
        parts->latestTransfers[output] = transfer;
        ShowTop(output, 0);
        HostFrame();
    };
    const auto completions = [this](std::size_t set) {
        std::vector<std::uint64_t> ids;
        for (const auto& copy : backend.pinned_copy_sets.at(set)) {
            ids.push_back(copy.completion_id);
        }
        return ids;
    };
    frameWithCopy(1, 10, kTopA);
    frameWithCopy(2, 11, kTopB);
    const std::size_t thirdFrameFirstSet = backend.pinned_copy_sets.size();
    frameWithCopy(3, 12, kTopA);

    EXPECT_EQ(completions(0), (std::vector<std::uint64_t>{101})) << "nothing retained before the first frame";
    EXPECT_EQ(completions(2), (std::vector<std::uint64_t>{101, 102})) << "current frame, then the sample";
    EXPECT_EQ(completions(thirdFrameFirstSet), (std::vector<std::uint64_t>{101, 102, 103}))
        << "previous, current, then the sample";
    EXPECT_EQ(backend.pinned_copy_sets.size(), backend.temporal_samples.size()) << "one pinned set per execution";
}

// Two guest frames in one host frame, the earlier one sent to a top output the screen showed before: the
// later scanout cuts both. The earlier frame runs for its side effects and history but is never presented,
// and with interpolation on it is the retained frame the new one is interpolated from.
TEST_P(SessionPresentation, AnEarlierFrameOfTheSameHostFrameIsExecutedButNotPresented) {
    parts->interpolation = true;
    GuestFrame({1}, 10);
    HostFrame();  // kTopA becomes a recent top output
    GuestFrame({2}, 12, kTopA);
    GuestFrame({3}, 11);
    ShowTop(kTopB, 0);
    HostFrame();

    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(parts->scheduler.Stats().completed_visual_frames, 3u);
    EXPECT_EQ(parts->scheduler.Stats().superseded_visual_frames, 1u);
    EXPECT_EQ(parts->counters.complete_snapshots, 2u) << "one per host frame that finished frames";
    EXPECT_EQ(parts->scheduler.PendingDrawCount(), 0u);
    EXPECT_EQ(LastDrawnWidth(2), 400.0f) << "the earlier frame's draw was submitted";
    ASSERT_TRUE(parts->previousFrame && parts->currentFrame);
    EXPECT_EQ(parts->previousFrame->sequence, 2u);
    EXPECT_EQ(parts->currentFrame->sequence, 3u);
    EXPECT_EQ(backend.temporal_samples.back().previousSource, 2u);
    EXPECT_EQ(backend.temporal_samples.back().currentSource, 3u);
}

// The game writes its framebuffers through a mapping, so a transfer's guest output (what the screen shows
// and what the latest transfers are kept by) is not its physical destination (what the accumulator
// compares the recent top outputs with). The earlier frame is still cut off.
TEST_P(SessionPresentation, AnEarlierFrameWrittenThroughAGuestMappingIsStillCutOff) {
    constexpr std::uint32_t kMappingOffset = 0x07000000;  // guest 0x1F... for physical 0x18...
    const auto guestFrame = [this](std::uint64_t draw, std::uint64_t transferId, std::uint32_t physical) {
        GuestFrame({draw}, transferId, physical);
        WexorPicaDisplayTransferSubmission& latest = parts->latestTransfers.at(physical);
        latest.transfer.output_address = physical + kMappingOffset;
        parts->latestTransfers.emplace(physical + kMappingOffset, latest);
        parts->latestTransfers.erase(physical);
    };
    guestFrame(1, 10, kTopA);
    ShowTop(kTopA + kMappingOffset, 0);
    HostFrame();
    EXPECT_EQ(parts->recentTopOutputs, (std::vector<std::uint32_t>{kTopA})) << "the physical destination";
    guestFrame(2, 12, kTopA);
    guestFrame(3, 11, kTopB);
    ShowTop(kTopB + kMappingOffset, 0);
    HostFrame();

    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(parts->scheduler.Stats().completed_visual_frames, 3u);
    EXPECT_EQ(parts->scheduler.Stats().superseded_visual_frames, 1u);
    EXPECT_EQ(LastDrawnWidth(2), 400.0f) << "the earlier frame's draw was submitted";
}

TEST_P(SessionPresentation, InterpolationOffDropsBothRetainedFrames) {
    parts->interpolation = true;
    GuestFrame({1}, 10);
    HostFrame();
    GuestFrame({2}, 11);
    ShowTop(kTopB, 0);
    HostFrame();
    ASSERT_TRUE(parts->previousFrame && parts->currentFrame);

    parts->interpolation = false;
    GuestFrame({3}, 12);
    ShowTop(0x18000000 + 12 * 0x1000, 0);
    HostFrame();
    EXPECT_FALSE(parts->previousFrame);
    EXPECT_FALSE(parts->currentFrame);
    EXPECT_FALSE(parts->sourceValid);
    EXPECT_EQ(parts->counters.direct_current_frames_presented, 1u);
    EXPECT_EQ(PresentedIds(), (std::vector<std::uint64_t>{10, 11, 12}));
    EXPECT_EQ(backend.temporal_samples.back().kind, PicaFrameTemporalSampleKind::Direct);
}

TEST_P(SessionPresentation, NoActiveFramePresentsNothingButTheSelectionMoves) {
    parts->noActiveFrame = true;
    GuestFrame({1}, 10);
    HostFrame();
    EXPECT_TRUE(backend.temporal_samples.empty());
    EXPECT_TRUE(backend.Presented().empty());
    EXPECT_EQ(parts->counters.new_top_transfers, 1u);
    EXPECT_EQ(parts->scheduler.PendingDrawCount(), 0u);
}

TEST_P(SessionPresentation, HeadlessSessionFinishesFramesWithoutPostingPresentations) {
    parts->picaBackend = nullptr;
    session->Bind();
    GuestFrame({1, 2}, 10);
    HostFrame();
    HostFrame();
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(parts->counters.new_top_transfers, 1u);
    EXPECT_EQ(parts->counters.complete_snapshots, 1u);
    EXPECT_EQ(parts->scheduler.PendingDrawCount(), 0u);
    EXPECT_FALSE(Access::PresentationFlushDependencies(*session));
}

// The OpenGL and Metal backends refuse every PICA draw: the first refusal is logged and counted, the PICA
// path is dropped as in a headless session, and the run goes on.
void SessionPresentation::ExpectPicaPathDroppedAtFirstRefusal(Frelk::GfxRenderingAPI& renderer,
                                                              const std::string& reason) {
    parts->picaBackend = &renderer;
    session->Bind();
    testing::internal::CaptureStderr();
    GuestFrame({1, 2}, 10);
    EXPECT_NO_THROW(HostFrame());
    EXPECT_TRUE(session->presentation.State().picaPathRefused.load());
    const std::uint64_t refusals = session->presentation.State().picaPathRefusals;
    EXPECT_GE(refusals, 1u);
    GuestFrame({3}, 11);
    EXPECT_NO_THROW(HostFrame());
    EXPECT_EQ(session->presentation.PicaBackend(), nullptr);
    GuestFrame({4}, 12);
    EXPECT_NO_THROW(HostFrame());
    EXPECT_FALSE(Access::PresentationFlushDependencies(*session));
    EXPECT_EQ(session->presentation.State().picaPathRefusals, refusals)
        << "nothing of the PICA path is submitted any more";
    const std::string log = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = log.find("draws no native PICA work"); at != std::string::npos;
         at = log.find("draws no native PICA work", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("the ") + renderer.GetName() + " renderer"), std::string::npos) << log;
}

TEST_P(SessionPresentation, ABackendWithoutAPicaPathIsDroppedAtItsFirstRefusal) {
    Frelk::GfxRenderingAPIOGL openGl;  // its PICA refusals need no context
    ExpectPicaPathDroppedAtFirstRefusal(openGl, "native PICA requires OpenGL 4.3");
}

TEST_P(SessionPresentation, TheMetalBackendIsDroppedAtItsFirstRefusal) {
    Frelk::GfxRenderingAPIMetal metal(std::make_unique<FrelkTest::RecordingMetalDevice>());
    ExpectPicaPathDroppedAtFirstRefusal(metal, "rendering backend does not consume native PICA draws");
}

// A backend refusal inside the posted presentation ends the run: inline at once, on the worker at the
// stream's next report.
TEST_P(SessionPresentation, BackendRefusalSurfacesWithThePresentationMessage) {
    backend.RefuseNext("SubmitPicaDraw", "device lost");
    GuestFrame({1}, 10);
    parts->stream.Submit([this] { parts->scheduler.BeginPresentation(1); }, false);
    try {
        session->PresentVisualFrame(1.0 / 60.0, 1.0f);
        parts->stream.Drain();
        FAIL() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("native PICA scheduled presentation failed: ", 0), 0u)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("device lost"), std::string::npos) << error.what();
    }
}

TEST_P(SessionPresentation, ReplayRefusalSurfacesWithTheScanoutMessage) {
    GuestFrame({1}, 10);
    HostFrame();
    backend.RefuseNext("SubmitPicaDisplayTransfer", "no image");
    parts->stream.Submit([this] { parts->scheduler.BeginPresentation(2); }, false);
    try {
        session->PresentVisualFrame(1.0 / 60.0, 1.0f);
        parts->stream.Drain();
        FAIL() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("native top-screen scheduled scanout failed: ", 0), 0u)
            << error.what();
    }
}

// The pinned set and the dependency flush refuse with their own messages; the flush runs synchronously,
// so its failure reaches the caller at once in both stream modes.
TEST_P(SessionPresentation, PinAndDependencyFlushRefusalsCarryTheirMessages) {
    backend.RefuseNext("SetPinnedPicaTextureCopies", "out of memory");
    GuestFrame({1}, 10);
    parts->stream.Submit([this] { parts->scheduler.BeginPresentation(1); }, false);
    try {
        session->PresentVisualFrame(1.0 / 60.0, 1.0f);
        parts->stream.Drain();
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "native PICA copy retention failed: out of memory");
    }

    parts->scheduler.Capture(wexor::test::SyntheticPlan(2));
    parts->scheduler.Capture(wexor::test::SyntheticTextureCopy(50, 2, true));
    parts->stream.Submit([this] { parts->scheduler.BeginPresentation(2); }, false);
    backend.RefuseNext("SubmitPicaDraw", "lost");
    try {
        Access::PresentationFlushDependencies(*session);
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("native PICA dependency flush failed: ", 0), 0u) << error.what();
    }
}

// Hands every pinned set to the Vulkan renderer as well, which now keeps the producers a visual frame
// names instead of refusing the list.
class VulkanPinningBackend : public ScanoutRecordingBackend {
public:
    explicit VulkanPinningBackend(Frelk::GfxRenderingAPIVulkan& renderer) : renderer_(renderer) {}

    bool SetPinnedPicaTextureCopies(std::span<const Frelk::RendererDuomar::PicaTextureCopyReference> copies,
                                    std::string* error) override {
        return ScanoutRecordingBackend::SetPinnedPicaTextureCopies(copies, error) &&
               renderer_.SetPinnedPicaTextureCopies(copies, error);
    }

private:
    Frelk::GfxRenderingAPIVulkan& renderer_;
};

TEST_P(SessionPresentation, ANonEmptyPinListReachesTheVulkanRendererAndTheRunGoesOn) {
    // A copy surface of producer 101 in namespace 1; its image is a stand-in handle that no GPU call sees,
    // since the renderer has no device.
    Frelk::GfxRenderingAPIVulkan renderer(nullptr);
    Frelk::GpuTextureCopySurface surface;
    surface.targetNamespace = 1;
    surface.producer = 101;
    surface.version = 1;
    surface.image = reinterpret_cast<VkImage>(std::uintptr_t{0x1000});
    renderer.PublishGpuTextureCopySurface(surface);
    VulkanPinningBackend pinning(renderer);
    parts->picaBackend = &pinning;
    session->Bind();

    WexorNativeGame::WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(1);
    plan.textures.emplace_back().copyReferences.push_back({101, 1, 0x18500000, 0x100});
    parts->scheduler.Capture(std::move(plan));
    WexorPicaDisplayTransferSubmission transfer = wexor::test::SyntheticTransfer(10, 1);
    parts->scheduler.Capture(transfer);
    parts->latestTransfers[transfer.transfer.output_address] = transfer;
    ShowTop(transfer.transfer.output_address, 0);
    EXPECT_NO_THROW(HostFrame());

    ASSERT_FALSE(pinning.pinned_copy_sets.empty());
    EXPECT_EQ(pinning.pinned_copy_sets.back().size(), 1u);
    EXPECT_TRUE(renderer.GpuTextureCopies().pinnedProducersValid);
    EXPECT_EQ(renderer.GpuTextureCopies().pinnedProducers,
              (std::set<std::pair<std::uint64_t, std::uint64_t>>{{1, 101}}));
    ASSERT_EQ(pinning.Presented().size(), 1u) << "the frame presented";
    EXPECT_EQ(pinning.Presented().front().completionId, 10u);
}

TEST_P(SessionPresentation, DependencyFlushRunsPendingCopiesOnlyWithAnActiveFrame) {
    EXPECT_FALSE(Access::PresentationFlushDependencies(*session)) << "no dependency work";

    parts->scheduler.Capture(wexor::test::SyntheticPlan(1));
    parts->scheduler.Capture(wexor::test::SyntheticTextureCopy(50, 1, true));
    parts->stream.Submit([this] { parts->scheduler.BeginPresentation(1); }, false);
    parts->noActiveFrame = true;
    EXPECT_FALSE(Access::PresentationFlushDependencies(*session));
    EXPECT_TRUE(backend.calls.empty());

    parts->noActiveFrame = false;
    EXPECT_TRUE(Access::PresentationFlushDependencies(*session));
    EXPECT_EQ(backend.draws.size(), 1u);
    EXPECT_EQ(backend.pinned_copy_sets.size(), 1u);
    EXPECT_TRUE(backend.Presented().empty());
}

class RecordingTitleBackend : public Frelk::Wexor::TitleRenderBackend {
public:
    std::vector<Frelk::Wexor::TitleSceneViewSubmission> views;
    bool accepts = true;

    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override { return {400, 240}; }
    bool PrepareOverlay(std::string*) override { return true; }
    bool ApplyPresentationSettings(const Frelk::Wexor::TitlePresentationSettingsView&, std::string*) override {
        return true;
    }
    void SetPresentationSettingsHeld(bool) override {}
    bool PublishSceneView(const Frelk::Wexor::TitleSceneViewSubmission& view) override {
        views.push_back(view);
        return accepts;
    }
    bool ResetTitleState(std::string*) override { return true; }
};

class SessionSceneView : public ::testing::Test {
protected:
    void SetUp() override { Access::PresentationSceneParts(session, environment, &title); }
    static WexorNativeGame::NativeA32SceneViewCapture Capture(std::uint64_t identity,
                                                              std::optional<std::uint32_t> sceneId) {
        WexorNativeGame::NativeA32SceneViewCapture capture;
        capture.valid = true;
        capture.identity = identity;
        capture.sceneId = sceneId;
        capture.eye = {1.0f, 2.0f, 3.0f};
        capture.cameraValid = true;
        capture.position = {4.0f, 5.0f, 6.0f};
        capture.positionValid = true;
        return capture;
    }

    WexorNativeGameLaunch launch;
    PresentationRig session{launch};
    vuri_test::TempDir folders;
    std::vector<Frelk::RendererDuomar::PicaEnvironmentLighting> environments;
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> environment =
        std::make_shared<WexorNativeGame::SceneEnvironmentRuntime>(
            folders.Path() / "user",
            [this](const Frelk::RendererDuomar::PicaEnvironmentLighting& record) { environments.push_back(record); },
            folders.Path() / "resources");
    RecordingTitleBackend title;
};

// A view whose identity equals the one published last is observed by the environment but not published
// again; a new identity is, with the scene identity one above the scene id (0 without one).
TEST_F(SessionSceneView, SameIdentityIsObservedButNotPublishedAgain) {
    Access::PresentationPublishSceneView(session, {Capture(7, 12), std::nullopt, std::nullopt});
    Access::PresentationPublishSceneView(session, {Capture(7, 13), std::nullopt, std::nullopt});
    Access::PresentationPublishSceneView(session, {Capture(8, std::nullopt), std::nullopt, std::nullopt});

    ASSERT_EQ(title.views.size(), 2u);
    EXPECT_EQ(title.views[0].sceneIdentity, 13u);
    EXPECT_EQ(title.views[0].eye, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(title.views[1].sceneIdentity, 0u);
    // Every observation reaches the environment: scenes 12 and 13 are selected in turn, then no scene.
    ASSERT_EQ(environments.size(), 3u);
    EXPECT_EQ(environments[0].scopeIdentity, WexorNativeGame::SceneEnvironmentScopeIdentity(12, false));
    EXPECT_EQ(environments[1].scopeIdentity, WexorNativeGame::SceneEnvironmentScopeIdentity(13, false));
    EXPECT_EQ(environments[2], Frelk::RendererDuomar::PicaEnvironmentLighting{});
    EXPECT_EQ(environment->Snapshot().scene, std::nullopt);
}

// Scene ids wider than the environment's 16 bits name no scene instead of another scene's files.
TEST_F(SessionSceneView, WideSceneIdsAreNoEnvironmentScene) {
    Access::PresentationPublishSceneView(session, {Capture(7, 0xFFFF), std::nullopt, std::nullopt});
    EXPECT_EQ(environment->Snapshot().scene, 0xFFFFu);
    Access::PresentationPublishSceneView(session, {Capture(8, 0x10051), std::nullopt, std::nullopt});
    EXPECT_EQ(environment->Snapshot().scene, std::nullopt);
    EXPECT_EQ(environments.back(), Frelk::RendererDuomar::PicaEnvironmentLighting{});
}

TEST_F(SessionSceneView, RefusedOrInvalidViewsAreNotRemembered) {
    title.accepts = false;
    Access::PresentationPublishSceneView(session, {Capture(7, 1), std::nullopt, std::nullopt});
    title.accepts = true;
    Access::PresentationPublishSceneView(session, {Capture(7, 1), std::nullopt, std::nullopt});
    EXPECT_EQ(title.views.size(), 2u) << "a refused view is offered again";

    WexorNativeGame::NativeA32SceneViewCapture invalid = Capture(9, 5);
    invalid.valid = false;
    WexorNativeGame::ScenePlayerPlacement placement{{1.0f, 0.0f, 2.0f}, 90.0f};
    Access::PresentationPublishSceneView(session, {invalid, std::nullopt, placement});
    EXPECT_EQ(title.views.size(), 2u);
    EXPECT_EQ(environment->Snapshot().scene, std::nullopt) << "an invalid capture names no scene";
    EXPECT_EQ(environment->Snapshot().playerPlacement, std::nullopt) << "a placement is kept only with a scene";

    Access::PresentationPublishSceneView(session, {Capture(9, 5), std::nullopt, placement});
    ASSERT_TRUE(environment->Snapshot().playerPlacement);
    EXPECT_EQ(environment->Snapshot().playerPlacement->yawDegrees, 90.0f);
}

}  // namespace

namespace {

// A scene's own file in the user's environments folder reaches what the renderer draws with, through the
// callback the session installs.
TEST(SessionSceneEnvironment, RootFileReachesTheRenderingSnapshot) {
    vuri_test::TempDir folders;
    WexorNativeGame::SceneEnvironmentProfile profile = WexorNativeGame::BaseSceneEnvironmentProfile();
    profile.ambientIntensity = 0.75f;
    profile.shadowCasterFaces = Frelk::RendererDuomar::ShadowCasterFaces::Both;
    std::filesystem::create_directories(folders.Path() / "environments");
    std::ofstream(folders.Path() / "environments" / "scene-0007.environment.json", std::ios::binary)
        << WexorNativeGame::FormatSceneEnvironment(WexorNativeGame::EncodeSceneEnvironment(profile, 7, false));

    // The session forwards to the process's settings runtime; a runtime of the test's own stands in for it
    // so that other tests keep their settings.
    Frelk::Wexor::GraphicsSettingsRuntime settings([](const char*) -> const char* { return nullptr; },
                                                   [] { return std::uint64_t{0}; }, nullptr);
    Frelk::Wexor::GraphicsSettings modern;
    modern.Preset = Frelk::Wexor::GraphicsPreset::Custom;
    modern.Effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixelPBR;
    settings.RestorePreferences(modern, false);

    WexorNativeGameLaunch launch;
    PresentationRig session{launch};
    auto environment = std::make_shared<WexorNativeGame::SceneEnvironmentRuntime>(
        folders.Path() / "environments",
        [&settings](const Frelk::RendererDuomar::PicaEnvironmentLighting& lighting) {
            settings.PublishSceneEnvironment(lighting);
        },
        std::filesystem::path());
    Access::PresentationSceneParts(session, environment, nullptr);
    WexorNativeGame::NativeA32SceneViewCapture capture;
    capture.valid = true;
    capture.identity = 1;
    capture.sceneId = 7;
    WexorNativeGame::SceneEnvironmentTime noon;
    noon.known = true;
    Access::PresentationPublishSceneView(session, {capture, noon, std::nullopt});

    EXPECT_EQ(environment->Snapshot().daySource, WexorNativeGame::SceneEnvironmentSource::SceneOwn);
    const Frelk::RendererDuomar::PicaEnvironmentLighting drawn = settings.SnapshotForRendering().environment;
    Frelk::RendererDuomar::PicaEnvironmentLighting expected =
        WexorNativeGame::ResolveSceneEnvironment(profile, 7, false);
    expected.revision = drawn.revision;
    EXPECT_TRUE(drawn == expected);
    EXPECT_EQ(drawn.scopeIdentity, WexorNativeGame::SceneEnvironmentScopeIdentity(7, false));
    EXPECT_EQ(drawn.shadowCasterFaces, Frelk::RendererDuomar::ShadowCasterFaces::Both);
}

}  // namespace
