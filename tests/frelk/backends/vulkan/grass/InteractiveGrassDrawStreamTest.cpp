// Interactive grass in the draw stream, on lavapipe with validation on (any message fails), the grass pass
// scripted through its hooks: a target is prepared at most once per frame and a later call answers the
// first result (outcome 1 or 2); a call without a camera, for a target without a grass source draw or refused
// by the plan records outcome 2 and leaves the target free; a failed preparation leaves the pass closed, an empty draw
// reopens it (outcome 3); the shadow snapshot is empty unless the appearance receives lighting and the plan reads the
// shadow history; and, each in its own process, the smoke line's cadence and the one-time "drew" log line.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::Wexor::EffectGeometryProviderExecutionSummary;
using Frelk::Wexor::GrassRenderStatus;
using Frelk::Wexor::GrassRenderTelemetry;
using Frelk::Wexor::GrassRenderTelemetrySnapshot;
using Frelk::Wexor::InteractiveGrassDrawResult;
using Frelk::Wexor::InteractiveGrassPrepareRequest;
using Frelk::Wexor::SceneViewRuntime;

constexpr std::uint64_t kNamespace = 4;
constexpr std::uint32_t kColor = 0x18200000;
constexpr std::uint32_t kFrame = 9;

// What the scripted pass saw of its last preparation.
struct SeenPreparation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frameSerial = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::size_t shadowLevels = 0;
    bool shadowHistory = false;
    std::array<float, 32> toon{};
    bool cameraValid = false;
};

class InteractiveGrassDrawStreamTest : public NativePicaFrameTest {
protected:
    void TearDown() override {
        SceneViewRuntime::Instance().Reset();
        GrassRenderTelemetry::Instance().Publish({});
        NativePicaFrameTest::TearDown();
    }

    // A backend whose effect graph compiled the grass provider (reading the shadow history when shadows
    // are requested too), and a target of 16 x 8.
    Target& StartGrass(bool shadows) {
        Backend& vulkan = Start();
        Probe::UpdateEffectGraph(vulkan, {.directionalShadows = shadows, .interactiveGrass = true});
        Frelk::RendererDuomar::PicaDrawView view = TargetView(kNamespace, kColor, 16, 8);
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, view, 16, 8);
        sourceTarget_ = target.key;
        Frelk::Wexor::InteractiveGrassPass& pass = Probe::InteractiveGrass(vulkan);
        pass.SetPrepareForTesting([this](const InteractiveGrassPrepareRequest& request) {
            ++prepares_;
            seen_ = {request.width,
                     request.height,
                     request.frameSerial,
                     request.namespaceId,
                     request.colorAddress,
                     request.shadows->layout.levelCount,
                     request.shadows->olderLayout != nullptr,
                     request.toon->values,
                     request.camera->cameraValid};
            return prepareAnswer_;
        });
        pass.SetDrawForTesting([this](VkCommandBuffer, std::uint32_t, std::uint32_t) { return drawAnswer_; });
        return target;
    }

    // Opens a frame as the frame start leaves it: empty grass sets, the frame's scene frame begun and,
    // when asked, a perspective camera published; then the grass target receives a grass source draw (unless
    // `source` is false), which makes the grass pass ready for it.
    void OpenGrassFrame(std::uint32_t frame, bool camera, bool source = true) {
        OpenFrame(0);
        Probe::SetFrameNumber(*vulkan_, frame);
        Probe::ResetPicaFrameState(*vulkan_);
        if (source) {
            Probe::AddGrassSourceTarget(*vulkan_, sourceTarget_);
        }
        vulkan_->MainSceneFrame().BeginFrame(0, frame);
        if (camera) {
            PublishCamera();
        }
    }
    static void PublishCamera() {
        SceneViewRuntime::Instance().PublishPerspectiveCamera(16, 8, -1, 1, -0.5f, 0.5f, 1, 1000, {0, 2, 10},
                                                              {0, 0, 0});
    }

    bool Grass(Target& target) { return Probe::TryRenderInteractiveGrass(*vulkan_, target, settings_); }
    EffectGeometryProviderExecutionSummary Ledger() const { return Probe::GeometryProviderLedger(*vulkan_); }

    Frelk::Wexor::GraphicsSettings settings_;
    Probe::NativeTargetKey sourceTarget_{};
    bool prepareAnswer_ = true;
    InteractiveGrassDrawResult drawAnswer_{true, 120, 7};
    int prepares_ = 0;
    std::optional<SeenPreparation> seen_;
};

TEST_F(InteractiveGrassDrawStreamTest, ATargetIsPreparedOnceAFrameAndLaterCallsAnswerTheFirstResult) {
    struct Case {
        const char* name;
        bool prepare;
        InteractiveGrassDrawResult draw;
        bool drawn;
        bool passOpen;  // the target's pass is open after the first call
        // Ledger after the first and second call: drawn now, drawn earlier, nothing drawn, failed.
        std::array<std::uint32_t, 4> first;
        std::array<std::uint32_t, 4> second;
    };
    const Case cases[] = {
        {"drawn", true, {true, 120, 7}, true, true, {1, 0, 0, 0}, {1, 1, 0, 0}},
        {"preparation declined", false, {true, 120, 7}, false, false, {0, 0, 1, 0}, {0, 0, 2, 0}},
        {"prepared, nothing drawn", true, {false, 0, 0}, false, true, {0, 0, 0, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target& target = StartGrass(false);
        Probe::OpenDiagnosticsFrame(*vulkan_, kFrame);
        prepareAnswer_ = c.prepare;
        drawAnswer_ = c.draw;
        prepares_ = 0;
        OpenGrassFrame(kFrame, true);
        Probe::BeginNativePicaPass(*vulkan_, target);

        EXPECT_EQ(Grass(target), c.drawn);
        EXPECT_EQ(Probe::ActiveNativePicaTarget(*vulkan_), c.passOpen ? &target : nullptr);
        EffectGeometryProviderExecutionSummary ledger = Ledger();
        EXPECT_EQ((std::array{ledger.outcomes[0], ledger.outcomes[1], ledger.outcomes[2], ledger.outcomes[3]}),
                  c.first);
        EXPECT_EQ(Probe::GrassDrawnThisFrame(*vulkan_), c.drawn);
        EXPECT_EQ(Probe::GrassDrawnTargets(*vulkan_).contains(target.key), c.drawn);
        EXPECT_EQ(Probe::GrassMotionBlades(*vulkan_), c.drawn ? 7u : 0u);

        EXPECT_EQ(Grass(target), c.drawn) << "a second call answers the first";
        EXPECT_EQ(prepares_, 1) << "grass is prepared once per target and frame";
        ledger = Ledger();
        EXPECT_EQ((std::array{ledger.outcomes[0], ledger.outcomes[1], ledger.outcomes[2], ledger.outcomes[3]}),
                  c.second);
        EXPECT_EQ(ledger.invocations, 2u);
        ASSERT_TRUE(seen_.has_value());
        EXPECT_EQ(seen_->width, 16u);
        EXPECT_EQ(seen_->height, 8u);
        EXPECT_EQ(seen_->frameSerial, kFrame);
        EXPECT_EQ(seen_->namespaceId, kNamespace);
        EXPECT_EQ(seen_->colorAddress, kColor);
        EXPECT_TRUE(seen_->cameraValid);
        EXPECT_EQ(seen_->toon, Frelk::Wexor::BuildToonSurfaceParameters(settings_.Effects.Toon).values);
        CloseFrame();

        // The next frame starts with the target free again.
        OpenGrassFrame(kFrame + 1, true);
        EXPECT_EQ(Grass(target), c.drawn);
        EXPECT_EQ(prepares_, 2);
        CloseFrame();
        Finish();
    }
}

TEST_F(InteractiveGrassDrawStreamTest, ARefusedCallOrOneWithoutCameraLeavesTheTargetFree) {
    Target& target = StartGrass(false);
    OpenGrassFrame(kFrame, false);
    Probe::BeginNativePicaPass(*vulkan_, target);
    EXPECT_FALSE(Grass(target));
    EXPECT_EQ(prepares_, 0);
    EXPECT_TRUE(Probe::GrassAttemptedTargets(*vulkan_).empty()) << "no camera: the attempt is not consumed";
    EXPECT_EQ(Probe::ActiveNativePicaTarget(*vulkan_), &target) << "the target's pass is left as it was";
    EXPECT_EQ(Ledger().capabilityRejections, 1u) << "the camera the grass pass needs is not published";
    EXPECT_EQ(Ledger().outcomes[2], 1u);

    // A camera later in the same frame (at the target's end, say) still draws.
    PublishCamera();
    EXPECT_TRUE(Grass(target));
    EXPECT_EQ(prepares_, 1);
    EXPECT_EQ(Ledger().outcomes[0], 1u);
    CloseFrame();

    // A target that received no grass source draw this frame is not ready: refused, nothing attempted.
    OpenGrassFrame(kFrame + 1, true, false);
    EXPECT_FALSE(Grass(target));
    EXPECT_EQ(prepares_, 1);
    EXPECT_TRUE(Probe::GrassAttemptedTargets(*vulkan_).empty());
    EXPECT_EQ(Ledger().capabilityRejections, 2u);  // the ledger counts on until the frame start resets it
    EXPECT_EQ(Ledger().invocations, 3u);
    CloseFrame();

    // A graph without the grass provider refuses every invocation: nothing is attempted.
    Probe::UpdateEffectGraph(*vulkan_, {});
    ASSERT_FALSE(Probe::GeometryProviderPlan(*vulkan_).Valid());
    OpenGrassFrame(kFrame + 2, true);
    EXPECT_FALSE(Grass(target));
    EXPECT_EQ(prepares_, 1);
    EXPECT_TRUE(Probe::GrassAttemptedTargets(*vulkan_).empty());
    EXPECT_EQ(Ledger().otherRejections, 1u);
    EXPECT_EQ(Ledger().outcomes[2], 3u);
    CloseFrame();
    Finish();
}

TEST_F(InteractiveGrassDrawStreamTest, TheShadowSnapshotIsEmptyUnlessLightingIsReceivedAndThePlanReadsTheHistory) {
    struct Case {
        const char* name;
        bool receiveLighting;
        bool planReadsHistory;
        bool snapshot;
    };
    const Case cases[] = {
        {"received, read", true, true, true},
        {"lighting off", false, true, false},
        {"plan without the history", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target& target = StartGrass(c.planReadsHistory);
        ASSERT_EQ(
            Probe::GeometryProviderPlan(*vulkan_).Requires(Frelk::Wexor::EffectResource::DirectionalShadowMapHistory),
            c.planReadsHistory);
        settings_.Grass.Appearance.ReceiveLighting = c.receiveLighting;
        std::vector<std::array<std::uint64_t, 3>> lookups;
        Probe::DirectionalShadows(*vulkan_).SetHistoryLookupForTesting(
            [&lookups](std::uint64_t ns, std::uint32_t color, std::uint64_t serial) {
                lookups.push_back({ns, color, serial});
                Frelk::Wexor::NriDirectionalShadowHistorySnapshot snapshot;
                snapshot.layout.levelCount = 2;
                snapshot.olderLayout = std::make_shared<Frelk::RendererDuomar::PicaDirectionalShadowOlderLayout>();
                return std::optional(snapshot);
            });
        OpenGrassFrame(kFrame, true);
        EXPECT_TRUE(Grass(target));
        ASSERT_TRUE(seen_.has_value());
        EXPECT_EQ(seen_->shadowLevels, c.snapshot ? 2u : 0u);
        EXPECT_EQ(seen_->shadowHistory, c.snapshot);
        if (c.snapshot) {
            EXPECT_THAT(lookups, testing::ElementsAre(std::array<std::uint64_t, 3>{kNamespace, kColor, kFrame}));
        }
        CloseFrame();
        Finish();
    }
}

// The smoke line in a process of its own (its throttle lives for the process), with grass diagnostics on.
TEST_F(InteractiveGrassDrawStreamTest, TheSmokeLineFollowsItsCadenceWithTheCallsFigures) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_grass_smoke_line");
    Target& target = StartGrass(false);
    prepareAnswer_ = false;
    struct Step {
        std::uint64_t frame;
        GrassRenderStatus status;
        std::size_t pending;  // placements still missing from the cache: the second cache figure
        bool printed;
    };
    const Step steps[] = {
        {1, GrassRenderStatus::PlacementBuilding, 0, true},
        {2, GrassRenderStatus::PlacementBuilding, 0, true},
        {3, GrassRenderStatus::PlacementBuilding, 0, true},
        {4, GrassRenderStatus::PlacementBuilding, 0, false},
        {17, GrassRenderStatus::PlacementBuilding, 0, false},
        {18, GrassRenderStatus::PlacementBuilding, 0, true},
        {19, GrassRenderStatus::Drawing, 0, true},
        {22, GrassRenderStatus::Drawing, 3, false},
        {24, GrassRenderStatus::Drawing, 3, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        GrassRenderTelemetrySnapshot snapshot;
        snapshot.frame = step.frame;
        snapshot.status = step.status;
        snapshot.pending_placements = step.pending;
        snapshot.meshes = 5;
        snapshot.visible_blades = 40;
        GrassRenderTelemetry::Instance().Publish(snapshot);
        OpenGrassFrame(static_cast<std::uint32_t>(step.frame), true);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Grass(target));
        const std::string err = testing::internal::GetCapturedStderr();
        CloseFrame();
        const std::string::size_type at = err.find("WEXOR grass smoke: ");
        EXPECT_EQ(at != std::string::npos, step.printed) << err;
        if (at != std::string::npos) {
            const std::string line = err.substr(at, err.find('\n', at) - at);
            EXPECT_THAT(line, testing::StartsWith("WEXOR grass smoke: frame=" + std::to_string(step.frame) +
                                                  " status=" + Frelk::Wexor::GrassRenderStatusName(step.status) +
                                                  " camera=1 meshes=5 "));
            EXPECT_THAT(line, testing::HasSubstr(" cache=0/" + std::to_string(step.pending) + " "));
            EXPECT_THAT(line, testing::HasSubstr(" blades=40 "));
            EXPECT_THAT(line, testing::EndsWith(" reason=" + Probe::InteractiveGrass(*vulkan_).UnavailableReason()));
        }
    }
    Finish();
}

// The "drew" line in a process of its own: written in the first frame with grass, never again.
TEST_F(InteractiveGrassDrawStreamTest, TheDrewLineIsWrittenOncePerProcess) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_grass_drew_line");
    Target& target = StartGrass(false);
    LogCapture log;
    prepareAnswer_ = false;
    OpenGrassFrame(kFrame, true);
    EXPECT_FALSE(Grass(target));
    CloseFrame();
    EXPECT_THAT(log.LinesContaining("interactive grass drew"), testing::IsEmpty()) << "no grass, no line";

    prepareAnswer_ = true;
    drawAnswer_ = {true, 321, 4};
    for (std::uint32_t frame = kFrame + 1; frame < kFrame + 4; ++frame) {
        OpenGrassFrame(frame, true);
        EXPECT_TRUE(Grass(target));
        CloseFrame();
    }
    EXPECT_THAT(log.LinesContaining("interactive grass drew"),
                testing::ElementsAre("info WEXOR Vulkan interactive grass drew 321 blades"));
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
