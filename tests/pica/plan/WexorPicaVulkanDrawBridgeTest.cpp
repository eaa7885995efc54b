// The backend views filled from plans and records (transfer downscale, draw overrides, fills), and the
// static shadow actor catalog.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/StaticShadowActorCatalog.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaPresentationMode;

TEST(WexorPicaVulkanDrawBridge, TransferViewsShrinkTheOutputByTheDownscaleModeUnlessTheyCopyTextures) {
    struct Case {
        const char* name;
        std::uint32_t downscale;
        std::uint32_t textureCopyBytes;
        std::uint16_t width;
        std::uint16_t height;
    };
    const std::vector<Case> cases = {
        {"no downscale", 0, 0, 400, 240}, {"mode 1", 1, 0, 200, 240},           {"mode 2", 2, 0, 200, 120},
        {"mode 3", 3, 0, 200, 240},       {"texture copy", 2, 0x800, 400, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPicaRenderBackend backend;
        WexorPicaDisplayTransferSubmission transfer = SyntheticTransfer(9, 4);
        transfer.transfer.flags = (c.downscale << 24) | 0x1000;
        transfer.transfer.texture_copy_bytes = c.textureCopyBytes;
        transfer.transfer.input_size = (120u << 16) | 320u;
        ASSERT_TRUE(
            SubmitWexorPicaVulkanDisplayTransfer(backend, transfer, true, nullptr, 2, true, PicaPresentationMode{}));
        ASSERT_EQ(backend.transfers.size(), 1u);
        const auto& view = backend.transfers[0];
        EXPECT_EQ(view.outputWidth, c.width);
        EXPECT_EQ(view.outputHeight, c.height);
        EXPECT_EQ(view.inputWidth, 320u);
        EXPECT_EQ(view.inputHeight, 120u);
        EXPECT_EQ(view.completionId, 9u);
        EXPECT_EQ(view.namespaceId, 2u);
        EXPECT_EQ(view.inputAddress, kSyntheticColorBuffer);
        EXPECT_EQ(view.outputAddress, transfer.output_physical_address);
        EXPECT_EQ(view.flags, transfer.transfer.flags);
        EXPECT_EQ(view.textureCopyBytes, c.textureCopyBytes);
        EXPECT_EQ(view.afterDrawSubmissionId, 4u);
        EXPECT_TRUE(view.present);
        EXPECT_TRUE(view.signalInterrupt);
    }
}

TEST(WexorPicaVulkanDrawBridge, DrawViewsCarryThePlanUnlessOverridden) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(21);
    plan.drawState.corner_x = -8;
    plan.drawState.corner_y = 16;
    plan.drawState.depth_range = -1.0f;
    plan.drawState.near_plane = 0.25f;
    plan.drawState.z_buffering = true;
    plan.drawState.flipped = true;
    plan.drawState.blend_constant = {0.5f, 0.25f, 0.125f, 1.0f};
    plan.temporalIdentity = {7, 8, 9, 10, 11};

    RecordingPicaRenderBackend backend;
    WexorPicaVulkanDrawBridgeTiming timing;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr, &timing));
    const WexorPicaViewportState viewport{100.0f, 60.0f, 0.5f, 0.0f, 4, 2, false};
    const std::array<float, 4> blend = {1.0f, 0.0f, 0.0f, 0.0f};
    WexorPicaVulkanDrawOverrides overrides;
    overrides.viewport = &viewport;
    overrides.blendColor = &blend;
    ASSERT_TRUE(PrepareWexorPicaVulkanSequenceDraw(backend, plan, nullptr, 2, &overrides));
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"SubmitPicaDraw(21,1)", "PreparePicaSequenceDraw(21,2)"}));

    const auto& captured = backend.draws.at(0);
    EXPECT_EQ(captured.commandListOffsetWords, 84u);
    EXPECT_EQ(captured.temporalIdentity, plan.temporalIdentity);
    EXPECT_EQ(captured.viewportCornerX, -8.0f);
    EXPECT_EQ(captured.viewportCornerY, 16.0f);
    EXPECT_EQ(captured.viewportWidth, 400.0f);
    EXPECT_EQ(captured.viewportHeight, 240.0f);
    EXPECT_EQ(captured.depthRange, -1.0f);
    EXPECT_EQ(captured.nearPlane, 0.25f);
    EXPECT_FALSE(captured.wBuffering);
    EXPECT_TRUE(captured.flipped);
    EXPECT_EQ(captured.blendConstantColor, plan.drawState.blend_constant);
    EXPECT_EQ(captured.framebufferWidth, 400u);
    EXPECT_EQ(captured.depthPhysicalAddress, kSyntheticDepthBuffer);
    EXPECT_GE(timing.viewSeconds, 0.0);
    EXPECT_GE(timing.backendSeconds, 0.0);

    const auto& prepared = backend.prepared_draws.at(0);
    EXPECT_EQ(prepared.viewportWidth, 200.0f);
    EXPECT_EQ(prepared.viewportCornerX, 4.0f);
    EXPECT_EQ(prepared.depthRange, 0.5f);
    EXPECT_TRUE(prepared.wBuffering);
    EXPECT_EQ(prepared.blendConstantColor, blend);
}

TEST(WexorPicaVulkanDrawBridge, FillViewsAndBackendMessagesPassThrough) {
    RecordingPicaRenderBackend backend;
    backend.RefuseNext("SubmitPicaMemoryFill", "fill refused");
    std::string error;
    const WexorPicaMemoryFillSubmission fill = SyntheticFill(3);
    EXPECT_FALSE(SubmitWexorPicaVulkanMemoryFill(backend, fill, &error, 1));
    EXPECT_EQ(error, "fill refused");
    ASSERT_TRUE(SubmitWexorPicaVulkanMemoryFill(backend, fill, &error, 2));
    const auto& view = backend.fills.at(0);
    EXPECT_EQ(view.namespaceId, 2u);
    EXPECT_EQ(view.startAddress, fill.start_physical_address);
    EXPECT_EQ(view.endAddress, fill.end_physical_address);
    EXPECT_EQ(view.value, fill.value);
    EXPECT_EQ(view.control, fill.control);
}

TEST(StaticShadowActorCatalog, MarksListedActorGeometryOnly) {
    struct Case {
        const char* name;
        bool geometry;
        std::uint64_t identity;
        bool expected;
    };
    constexpr std::uint64_t kType57 = std::uint64_t{57} << 32;
    const std::vector<Case> cases = {
        {"listed type", true, kType57 | 0x1234, true},
        {"last listed type", true, std::uint64_t{470} << 32, true},
        {"not actor geometry", false, kType57, false},
        {"identity of 2^48", true, std::uint64_t{1} << 48, false},
        {"listed type above 2^48", true, (std::uint64_t{1} << 48) | kType57, false},
        {"type outside the catalog", true, std::uint64_t{58} << 32, false},
        {"type 0", true, 0x1234, false},
        {"identity 0", true, 0, false},
        {"excluded type 20", true, std::uint64_t{20} << 32, false},
        {"excluded type 154", true, std::uint64_t{154} << 32, false},
        {"sentinel type", true, std::uint64_t{0xFFFF} << 32, false},
    };
    ASSERT_TRUE(StaticShadowActorCatalogEnabled());
    for (const Case& c : cases) {
        EXPECT_EQ(IsWexorPicaStaticShadowActor(c.geometry, c.identity), c.expected) << c.name;
    }
    EXPECT_EQ(StaticShadowActorCatalogDetail::kEntries.back().actorType,
              StaticShadowActorCatalogDetail::kSentinelActorType);
}

}  // namespace
}  // namespace wexor::test
