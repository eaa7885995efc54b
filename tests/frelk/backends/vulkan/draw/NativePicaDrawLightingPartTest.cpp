// The lighting phase's receiver decisions without a renderer: when a draw looks up its target's point
// shadows (point-shadow lighting with owned draws on) and becomes a receiver (a consistent history), when
// a draw's program asks for its target's directional history, what each lookup is asked for (the draw's
// namespace and colour address, the frame's number), and what the diagnostics count of both. The host
// stands in for the backend and records what it was asked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawLighting.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/passes/shadows/PointShadowHistorySnapshot.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace {

using Frelk::NativePicaDrawContext;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::Wexor::PointShadowHistorySnapshot;

// The host reports this number in its frame and the tests open the diagnostics with it, so a
// lookup asked with any other frame number fails the comparison.
constexpr std::uint32_t kFrame = 41;
constexpr std::uint64_t kNamespace = 3;
constexpr std::uint32_t kColorAddress = 0x18000000;

// One recorded call. The defaulted equality covers all three fields, so comparing vectors of these
// checks the arguments, the number of calls and their order at once.
struct HistoryLookup {
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint64_t frame = 0;
    bool operator==(const HistoryLookup&) const = default;
};

// Answers the frame it is given and `pointHistory`; no directional history is ever usable.
class LightingPartHost final : public Frelk::NativePicaDrawLightingHost {
public:
    Frelk::NativePicaDrawLightingFrame DrawLightingFrame() const override {
        // The first three entries point at this host's own members, so the frame is usable only
        // while the host lives. It is built anew on each call, which lets a test flip `ownedDraws`
        // between cases.
        return {&settings, &environment, &sample, kFrame, ownedDraws};
    }
    PointShadowHistorySnapshot FindLatestPointShadowHistory(std::uint64_t namespaceId, std::uint32_t colorAddress,
                                                            std::uint64_t frame) const override {
        pointLookups.push_back({namespaceId, colorAddress, frame});
        // The answer ignores the arguments, so a lookup with the wrong namespace, address or frame
        // still gets a history. Only the comparison with `pointLookups` reveals it.
        return pointHistory;
    }
    std::optional<Frelk::Wexor::NriDirectionalShadowHistorySnapshot> FindLatestDirectionalShadowHistory(
        std::uint64_t namespaceId, std::uint32_t colorAddress, std::uint64_t frame) const override {
        directionalLookups.push_back({namespaceId, colorAddress, frame});
        // With nothing returned, the directional path can get no further than its request, so the
        // tests see the lookup itself and the counts around it.
        return std::nullopt;
    }

    Frelk::Wexor::GraphicsSettings settings;
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    Frelk::RendererDuomar::PicaFrameTemporalSample sample;
    bool ownedDraws = true;
    PointShadowHistorySnapshot pointHistory;
    // Mutable because the overridden lookups are const. Entries pile up over the fixture's life,
    // so a test that runs several cases must clear them before each one.
    mutable std::vector<HistoryLookup> pointLookups;
    mutable std::vector<HistoryLookup> directionalLookups;
};

class NativePicaDrawLightingPartTest : public testing::Test {
protected:
    // The body runs after all members are built, so the host and diagnostics handed over here are
    // complete. Both are declared before `lighting_` and so are destroyed after it.
    NativePicaDrawLightingPartTest() { lighting_.Attach(host_, diagnostics_); }

    static PicaDrawView Draw() {
        PicaDrawView draw;
        draw.namespaceId = kNamespace;
        draw.colorPhysicalAddress = kColorAddress;
        draw.domain = 1;
        draw.layer = 1;
        return draw;
    }
    // Two lights over faces of 64 texels, each with a usable depth range.
    static PointShadowHistorySnapshot ConsistentHistory() {
        PointShadowHistorySnapshot history;
        history.layout = Frelk::RendererDuomar::BuildPointShadowLayout(64, 2);
        // A made-up non-null handle. There is no device behind it, so the code under test may
        // carry or compare it but must not pass it to Vulkan.
        history.atlas = reinterpret_cast<VkImage>(std::uintptr_t{0x1000});
        for (std::uint32_t i = 0; i < 2; ++i) {
            // The first value differs per slot, 0x70 then 0x71, so the two lights can be told
            // apart; the rest is the same for both.
            history.slots[i] = {0x70 + i, {0.0f, 0.0f, 0.0f}, 30.0f, 30.0f, 0.5f};
        }
        history.range = 1.0f;
        history.strength = 1.0f;
        history.frameId = kFrame;
        return history;
    }
    const Frelk::WexorVulkanFrameDiagnostics& EndFrame() {
        // The frame must be closed before `back()` is read, so that the last entry is the one just
        // recorded. Callers read the reference before they begin another frame.
        diagnostics_.EndFrame();
        return diagnostics_.Frames().back();
    }

    LightingPartHost host_;
    Frelk::WexorVulkanDiagnostics diagnostics_{Frelk::WexorVulkanDiagnosticsConfig{
        (std::filesystem::path(testing::TempDir()) / "draw_lighting_part.jsonl").string()}};
    std::unordered_map<std::uint64_t, Frelk::NativePicaGeometryCacheEntry> geometryCache_;
    Frelk::NativePicaSurfaceLightingViewCache viewCache_;
    // Members are initialised in declaration order: water needs both caches, and lighting needs
    // the view cache and water. Moving either above what it takes would hand it an object not yet
    // built. Both work on the same view cache.
    Frelk::NativePicaDrawWater water_{geometryCache_, viewCache_};
    Frelk::NativePicaDrawLighting lighting_{viewCache_, water_};
};

TEST_F(NativePicaDrawLightingPartTest, APointShadowLitDrawWithOwnedDrawsLooksUpItsTargetsPointShadows) {
    // `looked` and `receiver` are separate because a lookup can fail to yield a receiver: the
    // empty history is asked for once, yet leaves the draw without an assignment.
    struct Case {
        const char* name;
        bool pointShadowLighting;
        bool ownedDraws;
        bool consistentHistory;
        bool looked;
        bool receiver;
    };
    const std::vector<Case> cases = {
        {"a consistent history", true, true, true, true, true},
        {"an empty history", true, true, false, true, false},
        {"without owned draws", true, false, true, false, false},
        {"without point-shadow lighting", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.ownedDraws = c.ownedDraws;
        host_.pointHistory = c.consistentHistory ? ConsistentHistory() : PointShadowHistorySnapshot{};
        host_.pointLookups.clear();
        const PicaDrawView draw = Draw();
        NativePicaDrawContext context(draw);
        context.classification.pointShadowLighting = c.pointShadowLighting;
        context.pointShadowReceiver = true;  // left from nothing: the phase decides afresh
        // Each case gets its own diagnostics frame, begun before the call and ended after it, so
        // the counts below are 0 or 1 and do not add up over the cases.
        diagnostics_.BeginFrame(kFrame);
        lighting_.BuildNativePicaDrawSurfaceLighting(context);
        const Frelk::WexorVulkanFrameDiagnostics& frame = EndFrame();

        // The list holds exactly one entry when a lookup is due, so asking twice for the same draw
        // fails as surely as not asking.
        const std::vector<HistoryLookup> asked =
            c.looked ? std::vector<HistoryLookup>{{kNamespace, kColorAddress, kFrame}} : std::vector<HistoryLookup>{};
        EXPECT_EQ(host_.pointLookups, asked);
        EXPECT_EQ(context.pointShadowReceiver, c.receiver);
        EXPECT_EQ(context.pointShadowAssignment.has_value(), c.receiver);
        // Despite its name this count follows the lookup, not the outcome; the bound count follows
        // the outcome. The empty history gives 1 here and 0 there.
        EXPECT_EQ(frame.nri_point_shadow_receiver_draw_count, c.looked ? 1u : 0u);
        EXPECT_EQ(frame.nri_point_shadow_receiver_bound_draw_count, c.receiver ? 1u : 0u);
        EXPECT_FALSE(context.surfaceLighting) << "no vertex block reaches the float registers";
    }
}

TEST_F(NativePicaDrawLightingPartTest, OnlyADirectionalReceiverProgramAsksForItsTargetsHistory) {
    struct Case {
        const char* name;
        bool program;
        std::uint8_t status;
        bool directionalShadowLighting;
        bool wanted;
    };
    // Statuses 2 and 3 ask for a history and 1 does not. The last case keeps status 2 in a result
    // that the context never points to, so the missing program alone must stop the lookup.
    const std::vector<Case> cases = {
        {"a receiver program", true, 2, true, true},
        {"a shadow-map receiver program", true, 3, true, true},
        {"a program without receivers", true, 1, true, false},
        {"a receiver program without directional lighting", true, 2, false, false},
        {"no program", false, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.directionalLookups.clear();
        // The context holds a plain pointer to this result, so it is declared first and outlives
        // the context.
        Frelk::Wexor::PicaShaderPipelineResult result;
        result.directional_shadow_status = c.status;
        const PicaDrawView draw = Draw();
        NativePicaDrawContext context(draw);
        context.shaderResult = c.program ? &result : nullptr;
        context.classification.directionalShadowLighting = c.directionalShadowLighting;
        diagnostics_.BeginFrame(kFrame);
        // This step is called directly, without the surface lighting step before it, so its
        // decision rests on the program and classification set above.
        lighting_.BuildNativePicaDrawShadowReceiverBinding(context);
        const Frelk::WexorVulkanFrameDiagnostics& frame = EndFrame();

        const std::vector<HistoryLookup> asked =
            c.wanted ? std::vector<HistoryLookup>{{kNamespace, kColorAddress, kFrame}} : std::vector<HistoryLookup>{};
        EXPECT_EQ(host_.directionalLookups, asked);
        EXPECT_TRUE(context.receiverUniforms.empty()) << "no history is usable";
        // Eligibility is counted when the history is asked for, even though the host finds none.
        // The lighting-available count stays at 0 in every case for that reason.
        EXPECT_EQ(frame.nri_directional_shadow_receiver_eligible_draw_count, c.wanted ? 1u : 0u);
        EXPECT_EQ(frame.nri_directional_shadow_receiver_lighting_available_draw_count, 0u);
    }
}

}  // namespace
