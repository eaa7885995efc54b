// The scene records' decisions without a renderer: which draws become directional shadow caster candidates
// and when the caster the sequence preparation made for a draw is reused (never under a dependency flush);
// which draws the motion history tracks; what identity each bound unit of a draw records; and that the
// scene frame records of draws made in turn are those each draw makes alone. The host stands in for the
// backend and answers the frame it is given.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"
#include "frelk/backends/vulkan/PicaTemporalHistory.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawSceneRecords.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawWater.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace {

using Frelk::NativePicaDrawContext;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::VirtualShadowCaster;

// The frame number and draw identity shared by the caster tests. The prepared caster is stored
// under this draw identity, and OpaqueSceneDraw gives its draw the same one, so the lookup can
// succeed.
constexpr std::uint32_t kRecordFrame = 9;
constexpr std::uint64_t kRecordDrawId = 17;

// Answers the frame it is given.
class SceneRecordsPartHost final : public Frelk::NativePicaDrawSceneRecordHost {
public:
    Frelk::NativePicaDrawSceneRecordFrame SceneRecordFrame() override { return frame; }

    // Tests write into this directly between calls, and the part sees the change the next time it
    // asks the host for its frame.
    Frelk::NativePicaDrawSceneRecordFrame frame;
};

class NativePicaDrawSceneRecordsPartTest : public testing::Test {
protected:
    NativePicaDrawSceneRecordsPartTest()
        : diagnostics_(Frelk::WexorVulkanDiagnosticsConfig{
              (std::filesystem::path(testing::TempDir()) / "scene_records_part.jsonl").string()}) {
        host_.frame.frameNumber = kRecordFrame;
        // The part is attached to references of the fixture's own state. A test can therefore
        // change the effect graph, the barriers or the schedule between two draws without
        // attaching again.
        records_.Attach({host_, diagnostics_, effectGraph_, shadowBarriers_, geometryProvider_, providerLedger_,
                         distanceField_, temporalHistory_, settings_, sceneFrame_, sceneView_, publication_});
    }

    // Puts a dependency flush (or a presentation, nothing compiled) in force.
    void SetFlush(bool flush) {
        // A schedule that was just reset does not report a dependency flush, so the reset alone is
        // enough for the presentation case. The check at the end confirms it in both directions.
        schedule_.Reset();
        if (flush) {
            const Frelk::RendererDuomar::PicaCompositionSequenceView sequence{
                .schema = Frelk::RendererDuomar::kPicaCompositionSequenceSchema,
                .sequenceId = 1,
                .purpose = PicaCompositionPurpose::DependencyFlush};
            ASSERT_TRUE(schedule_.Compile(sequence, nullptr));
        }
        ASSERT_EQ(schedule_.Purpose() == PicaCompositionPurpose::DependencyFlush, flush);
    }

    // The frame's directional shadow lighting: its pass in the effect graph and its barrier plan.
    void SetShadowLighting(bool pass, bool barriers) {
        // The graph is emptied before the pass is added, so a pass from an earlier row cannot
        // remain when this row asks for none.
        effectGraph_ = {};
        if (pass) {
            Frelk::Wexor::CompiledEffectPass lighting;
            // The pass carries nothing but its name, which is enough for the part to find shadow
            // lighting in the graph. Renaming it here would turn every candidate row into a
            // refusal.
            lighting.name = "DirectionalShadowLighting";
            effectGraph_.passes.push_back(lighting);
        }
        shadowBarriers_.valid = barriers;
    }

    // The frame's uniform buffer and an open scene frame, which every recorded draw needs.
    void BeginRecordingFrame() {
        // A handle made from a number, as the fixture has no device. The buffer's size of 4096
        // leaves room for the vertex range at 0 to 256 and the fragment range at 512 to 768 that
        // the recorded draws use.
        host_.frame.uniformBuffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x100});
        host_.frame.uniformBufferSize = 4096;
        sceneFrame_.BeginFrame(0, 1);
    }

    // What a recorded draw reads beside its view: zeroed uniform blocks of full size, one packed stream.
    struct RecordInputs {
        // The blocks are full size because a recorded draw refers to its uniform bytes as whole
        // blocks. A draw takes views of these vectors, so the inputs must live as long as the
        // draws made from them.
        std::vector<std::uint8_t> vertexUniforms =
            std::vector<std::uint8_t>(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes, 0);
        std::vector<std::uint8_t> fragmentUniforms =
            std::vector<std::uint8_t>(Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes, 0);
        Frelk::Wexor::PicaPreparedGeometry geometry = [] {
            Frelk::Wexor::PicaPreparedGeometry packed;
            // The 48 bytes are three vertices of 16 bytes, which agrees with the draw's vertex
            // count and with the stride of the fixture's binding.
            packed.bindings = {{0, 0, 48, 16}};
            return packed;
        }();
    };

    // An opaque scene-layer draw with one packed vertex stream, no geometry and no textures.
    PicaDrawView OpaqueSceneDraw() {
        PicaDrawView draw;
        draw.drawId = kRecordDrawId;
        draw.domain = 1;
        draw.layer = 1;
        draw.colorWriteMask = 0xf;
        draw.depthTestEnabled = true;
        draw.depthWriteEnabled = true;
        // Both spans point at fixture members and not at locals, so the returned draw remains
        // valid for the whole test. A test that wants another input replaces the span.
        draw.vertexBindings = std::span(&binding_, 1);
        draw.vertexAttributes = std::span(&attribute_, 1);
        draw.vertexCount = 3;
        return draw;
    }

    // The reuses of prepared casters counted in frames that ended.
    std::uint64_t PreparedReuses() const {
        // The sum runs over every frame that has ended and only grows, so a test takes it before
        // and after a draw and compares the difference.
        std::uint64_t total = 0;
        for (const Frelk::WexorVulkanFrameDiagnostics& frame : diagnostics_.Frames()) {
            total += frame.nri_directional_shadow_prepared_reuse_count;
        }
        return total;
    }

    // The recorder's state the part is made over.
    Frelk::RendererDuomar::PicaCompositionSchedule schedule_;
    std::unordered_map<std::uint64_t, std::uint64_t> drawPositions_;
    std::unordered_map<std::uint64_t, VirtualShadowCaster> preparedCasters_;
    std::unordered_map<std::uint64_t, Frelk::NativePicaGeometryCacheEntry> geometryCache_;
    Frelk::RendererDuomar::PicaShadowCasterAnchors casterAnchors_;
    Frelk::NativePicaSurfaceLightingViewCache viewCache_;
    Frelk::NativePicaDrawWater water_{geometryCache_, viewCache_};
    Frelk::NativePicaGrassSurfaceCounts sourceCounts_;
    Frelk::NativePicaGrassSurfaceCounts maskCounts_;
    Frelk::Wexor::GrassGeometryRegistry grassGeometry_{16};
    Frelk::Wexor::GrassDrawMemo grassMemo_;
    Frelk::NativePicaDrawSceneRecords records_{schedule_,      drawPositions_, preparedCasters_, geometryCache_,
                                               casterAnchors_, water_,         sourceCounts_,    maskCounts_,
                                               grassGeometry_, grassMemo_};
    // The backend's state the part is attached to.
    SceneRecordsPartHost host_;
    // These reach the part through Attach in the constructor body, once they are all built, and so
    // they can be declared after it.
    Frelk::WexorVulkanDiagnostics diagnostics_;
    Frelk::Wexor::CompiledEffectGraph effectGraph_;
    Frelk::Wexor::EffectPassBarrierPlan shadowBarriers_;
    Frelk::Wexor::EffectGeometryProviderPlan geometryProvider_;
    Frelk::Wexor::EffectGeometryProviderExecutionLedger providerLedger_;
    Frelk::Wexor::BrixelizerScene distanceField_;
    Frelk::RendererDuomar::PicaTemporalHistory temporalHistory_;
    Frelk::Wexor::GraphicsSettings settings_;
    Frelk::Wexor::PicaSceneFrame sceneFrame_;
    Frelk::Wexor::NativeSceneView sceneView_;
    Frelk::Wexor::PicaScenePublicationAdapter publication_;

    // One stream with a stride of 16 bytes that advances per vertex, and one attribute of four
    // components at offset 0 that reads it. The streams carry no bytes of their own.
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, {}};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
    Frelk::NativePicaRenderTarget target_;
};

// The defaults describe a draw that is a candidate and reuses its caster, so each row names only
// what it takes away and the results that change with it.
struct SceneRecordCasterCase {
    const char* name;
    bool sceneLayerOne = true;
    bool vertexInput = true;
    bool shadowPass = true;
    bool shadowBarriers = true;
    std::uint32_t fragmentOperationMode = 0;
    bool depthTest = true;
    bool depthWrite = true;
    bool alphaTest = false;
    std::uint8_t colorWriteMask = 0xf;
    bool flush = false;
    bool prepared = true;  // the sequence preparation made a caster for the draw
    bool candidate = true;
    bool reused = true;
};

TEST_F(NativePicaDrawSceneRecordsPartTest, ATableOfDrawsAndWhetherTheyCastAndReuseTheirPreparedCaster) {
    // Being a candidate and reusing a caster are separate answers. A flush and a missing prepared
    // caster both leave the candidate standing and stop the reuse, while the other refusals clear
    // the two together. The last row shows that a single colour channel is enough, where a mask of
    // 0x8, alpha alone, is not.
    const std::vector<SceneRecordCasterCase> cases = {
        {.name = "an opaque scene draw reuses its prepared caster"},
        {.name = "without a prepared caster and geometry nothing is cast", .prepared = false, .reused = false},
        {.name = "a dependency flush keeps the candidate but casts nothing", .flush = true, .reused = false},
        {.name = "another layer", .sceneLayerOne = false, .candidate = false, .reused = false},
        {.name = "no vertex input", .vertexInput = false, .candidate = false, .reused = false},
        {.name = "no shadow lighting pass", .shadowPass = false, .candidate = false, .reused = false},
        {.name = "no shadow barrier plan", .shadowBarriers = false, .candidate = false, .reused = false},
        {.name = "a fragment operation mode", .fragmentOperationMode = 1, .candidate = false, .reused = false},
        {.name = "no depth test", .depthTest = false, .candidate = false, .reused = false},
        {.name = "no depth write", .depthWrite = false, .candidate = false, .reused = false},
        {.name = "an alpha test", .alphaTest = true, .candidate = false, .reused = false},
        {.name = "alpha writes only", .colorWriteMask = 0x8, .candidate = false, .reused = false},
        {.name = "one colour channel written", .colorWriteMask = 0x4},
    };
    // The two values set the prepared caster apart from a default one. Without them a context
    // whose caster was left untouched would compare equal, and every row would seem to reuse it.
    VirtualShadowCaster prepared;
    prepared.contentIdentity = 31;
    prepared.geometryKey = 32;
    for (const SceneRecordCasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlush(c.flush);
        SetShadowLighting(c.shadowPass, c.shadowBarriers);
        // The map is keyed by draw identity and every row uses the same one, so a caster left from
        // the row before would be found here.
        preparedCasters_.clear();
        if (c.prepared) {
            preparedCasters_.emplace(kRecordDrawId, prepared);
        }
        PicaDrawView draw = OpaqueSceneDraw();
        // Bindings and attributes are dropped together, which leaves the draw with no vertex input
        // at all and not with attributes that name a missing stream.
        if (!c.vertexInput) {
            draw.vertexBindings = {};
            draw.vertexAttributes = {};
        }
        draw.fragmentOperationMode = c.fragmentOperationMode;
        draw.depthTestEnabled = c.depthTest;
        draw.depthWriteEnabled = c.depthWrite;
        draw.alphaTestEnabled = c.alphaTest;
        draw.colorWriteMask = c.colorWriteMask;
        NativePicaDrawContext context(draw);
        context.classification.sceneLayerOne = c.sceneLayerOne;
        context.target = &target_;
        // The reuse is counted into the open diagnostics frame and can be read only after that
        // frame ends. The total is therefore taken before BeginFrame and again after EndFrame.
        const std::uint64_t reuses = PreparedReuses();
        diagnostics_.BeginFrame(kRecordFrame);
        records_.RecordNativePicaDrawSceneRecords(context);
        diagnostics_.EndFrame();
        EXPECT_EQ(context.casterCandidate, c.candidate);
        // The comparison works in both directions: a row without reuse must also leave the caster
        // different from the prepared one, whatever else was written into it.
        EXPECT_EQ(context.caster == prepared, c.reused);
        EXPECT_EQ(PreparedReuses() - reuses, c.reused ? 1u : 0u);
        EXPECT_EQ(sceneFrame_.SubmittedCount(), 0u) << "a draw without geometry leaves no scene frame record";
    }
}

// As with the casters, the defaults pass the gate and each row closes it with a single condition.
struct SceneRecordHistoryCase {
    const char* name;
    std::uint8_t domain = 1;
    bool temporalHistory = true;
    bool flush = false;
    std::uint32_t fragmentOperationMode = 0;
    bool depthTest = true;
    bool tracked = true;
};

// The draws are not depth-writing, so the gate alone decides: none is matched against a history entry.
TEST_F(NativePicaDrawSceneRecordsPartTest, OnlyAnUnflushedDepthTestedSceneDrawIsTrackedWhileHistoryIsWanted) {
    const std::vector<SceneRecordHistoryCase> cases = {
        {.name = "a depth-tested scene draw"},
        {.name = "history not wanted", .temporalHistory = false, .tracked = false},
        {.name = "a dependency flush", .flush = true, .tracked = false},
        {.name = "another domain", .domain = 2, .tracked = false},
        {.name = "a fragment operation mode", .fragmentOperationMode = 3, .tracked = false},
        {.name = "no depth test", .depthTest = false, .tracked = false},
    };
    for (const SceneRecordHistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlush(c.flush);
        // This belongs to the host's frame and not to the draw, so it has to be set again for each
        // row.
        host_.frame.temporalHistoryWanted = c.temporalHistory;
        PicaDrawView draw = OpaqueSceneDraw();
        draw.domain = c.domain;
        draw.depthWriteEnabled = false;
        draw.fragmentOperationMode = c.fragmentOperationMode;
        draw.depthTestEnabled = c.depthTest;
        NativePicaDrawContext context(draw);
        context.target = &target_;
        records_.TrackNativePicaDrawHistory(context);
        EXPECT_EQ(context.tracked, c.tracked);
        // Tracking a draw and finding its earlier self are separate results. These two stay false
        // even for the tracked row, because no history entry was matched.
        EXPECT_FALSE(context.historyFlag);
        EXPECT_FALSE(context.rigidMotionUsed);
    }
}

// Units past the last are skipped; a unit's record gives the image and its extent (an R32_UINT view flags
// it); the view's content identity wins over its base level, which is taken when the view carries one.
TEST_F(NativePicaDrawSceneRecordsPartTest, EachBoundUnitRecordsItsImageAndTheIdentityItCarries) {
    // One image record serves units 1 and 2, so the differences between their bindings come from
    // the view format and the identities alone.
    Frelk::TextureRecord record;
    record.image = reinterpret_cast<VkImage>(static_cast<std::uintptr_t>(0x40));
    record.width = 64;
    record.height = 32;
    record.mipLevels = 3;
    std::vector<Frelk::RendererDuomar::PicaTextureView> textures(4);
    // Unit 0 carries both identities with different values, 101 and 102, so the result shows which
    // of them was taken. Unit 1 has only the base level's, and unit 2 has neither.
    textures[0].unit = 0;
    textures[0].width = 8;
    textures[0].contentIdentity = 101;
    textures[0].contentIdentityValid = true;
    textures[0].baseLevelIdentity = 102;
    textures[0].baseLevelIdentityValid = true;
    textures[1].unit = 1;
    textures[1].baseLevelIdentity = 201;
    textures[1].baseLevelIdentityValid = true;
    textures[2].unit = 2;  // neither identity, no bytes
    textures[3].unit = 3;  // past the last unit
    PicaDrawView draw = OpaqueSceneDraw();
    draw.textures = textures;
    NativePicaDrawContext context(draw);
    // Unit 0 gets no record on purpose. Its binding must still be made, with a null image and the
    // size given by the texture view. The same image is then bound twice, and only unit 1 is read
    // through the unsigned integer format.
    context.unitTextures[1] = &record;
    context.unitViewFormats[1] = VK_FORMAT_R32_UINT;
    context.unitTextures[2] = &record;

    records_.ResolveNativePicaDrawTextureIdentities(context);

    // Four textures went in and three bindings come out, since the texture at unit 3 is skipped.
    // The count is asserted before the bindings are indexed.
    ASSERT_EQ(context.textureBindings.size(), 3u);
    const Frelk::RendererDuomar::PicaSceneTextureBinding& first = context.textureBindings[0];
    EXPECT_EQ(first.unit, 0u);
    EXPECT_EQ(first.image, nullptr);
    EXPECT_EQ(first.width, 8u);
    EXPECT_EQ(first.contentIdentity, 101u);
    EXPECT_EQ(first.contentIdentityValid, 1u);
    // The base level's identity was valid in the view, but the binding marks it as not valid
    // because the content identity was taken. At most one of the two is valid in a binding.
    EXPECT_EQ(first.baseLevelIdentityValid, 0u);
    const Frelk::RendererDuomar::PicaSceneTextureBinding& second = context.textureBindings[1];
    EXPECT_EQ(second.image, record.image);
    EXPECT_EQ(second.imageWidth, 64u);
    EXPECT_EQ(second.imageHeight, 32u);
    EXPECT_EQ(second.mipLevels, 3u);
    EXPECT_EQ(second.r32Uint, 1u);
    EXPECT_EQ(second.contentIdentityValid, 0u);
    EXPECT_EQ(second.baseLevelIdentity, 201u);
    EXPECT_EQ(second.baseLevelIdentityValid, 1u);
    const Frelk::RendererDuomar::PicaSceneTextureBinding& third = context.textureBindings[2];
    EXPECT_EQ(third.image, record.image);
    EXPECT_EQ(third.r32Uint, 0u);
    EXPECT_EQ(third.contentIdentityValid, 0u);
    EXPECT_EQ(third.baseLevelIdentityValid, 0u);
    // A unit counts as bound because the draw names it, not because it has an image: unit 0 is
    // included here although its image is null.
    for (const Frelk::RendererDuomar::PicaSceneTextureBinding& binding : context.textureBindings) {
        EXPECT_EQ(binding.bound, 1u);
    }
    // The hash of a unit follows the same choice as its binding: 101 from the contents, 201 from
    // the base level, and nothing for the unit with neither. An absent hash is kept apart from a
    // hash of zero.
    EXPECT_EQ(context.unitContentHashes[0], std::optional<std::uint64_t>(101));
    EXPECT_EQ(context.unitContentHashes[1], std::optional<std::uint64_t>(201));
    EXPECT_EQ(context.unitContentHashes[2], std::nullopt);

    // The next draw's bindings are its own alone, whatever the list held for the draw before it.
    PicaDrawView next = OpaqueSceneDraw();
    // The second draw takes only the texture of unit 1 from the same list. Its context has no
    // image records, so an image or a unit 0 hash in the result could only come from the draw
    // before it.
    next.textures = std::span(textures).subspan(1, 1);
    NativePicaDrawContext nextContext(next);
    records_.ResolveNativePicaDrawTextureIdentities(nextContext);
    ASSERT_EQ(nextContext.textureBindings.size(), 1u);
    EXPECT_EQ(nextContext.textureBindings[0].unit, 1u);
    EXPECT_EQ(nextContext.textureBindings[0].image, nullptr) << "the unit has no record in this draw";
    EXPECT_EQ(nextContext.textureBindings[0].baseLevelIdentity, 201u);
    EXPECT_EQ(nextContext.unitContentHashes[0], std::nullopt);
}

struct SceneRecordTurnCase {
    const char* name;
    bool worldToView = false;
    bool previousUniforms = false;
    bool shadowShells = false;
    bool strip = false;
    std::uint8_t cullMode = 0;
    bool blend = false;
};

// One part records the draws in turn, its description kept from draw to draw; each draw is also recorded
// alone by a part of its own into a second frame. The records agree member for member where an earlier
// draw could leave something behind (a world-to-view matrix, previous uniforms, light snapshots, the
// material), and once the calls return only the draw and the two records hold the draw's snapshots.
TEST_F(NativePicaDrawSceneRecordsPartTest, DrawsRecordedInTurnMakeTheRecordsEachDrawMakesAlone) {
    using Frelk::NativePicaUniformRange;
    using Frelk::RendererDuomar::PicaResolvedDrawRecord;
    // The order of the rows is the point of the test. A draw with a matrix, previous uniforms or
    // shells is followed by one that lacks them, where a value left in the kept description would
    // show. The last row lacks everything after each feature has been used once.
    const std::vector<SceneRecordTurnCase> cases = {
        {.name = "a world-to-view matrix, previous uniforms and shadow shells",
         .worldToView = true,
         .previousUniforms = true,
         .shadowShells = true},
        {.name = "none of them"},
        {.name = "previous uniforms only", .previousUniforms = true},
        {.name = "a culled strip drawn with blending and a world-to-view matrix",
         .worldToView = true,
         .strip = true,
         .cullMode = 1,
         .blend = true},
        {.name = "shadow shells only", .shadowShells = true},
        {.name = "none of them again"},
    };
    BeginRecordingFrame();
    // The second frame takes the records made alone, while the fixture's frame takes those made in
    // turn. Both are begun with the same arguments, so the frames themselves add no difference.
    Frelk::Wexor::PicaSceneFrame aloneFrame;
    aloneFrame.BeginFrame(0, 1);
    const std::vector<std::uint8_t> vertexUniforms(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes, 0);
    // The previous block is filled with ones and the current one with zeros, so a hash taken from
    // the wrong block would differ.
    const std::vector<std::uint8_t> previousUniforms(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes, 1);
    const std::vector<std::uint8_t> fragmentUniforms(Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SceneRecordTurnCase& c = cases[i];
        SCOPED_TRACE(c.name);
        Frelk::Wexor::PicaPreparedGeometry geometry;
        geometry.bindings = {{0, 0, 48, 16}};
        geometry.topology =
            c.strip ? Frelk::Wexor::kPicaGeometryTriangleStrip : Frelk::Wexor::kPicaGeometryTriangleList;
        PicaDrawView draw = OpaqueSceneDraw();
        draw.drawId = 100 + i;
        draw.vertexShaderSource = "void main() { gl_Position = vec4(0.0); }\n";
        draw.fragmentShaderSource = "void main() {}\n";
        draw.vertexUniformBytes = vertexUniforms;
        draw.fragmentUniformBytes = fragmentUniforms;
        draw.cullMode = c.cullMode;
        draw.blendEnabled = c.blend;
        // The pointer stays null in the rows without shells, and the same variable serves later as
        // the expected value for those rows too.
        std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShellScene> shells;
        if (c.shadowShells) {
            shells = std::make_shared<const Frelk::RendererDuomar::RoomShadowShellScene>();
            draw.lightBinding.roomShadowShells = shells;
        }
        if (c.worldToView) {
            draw.lightBinding.hasWorldToView = true;
            // Each draw fills its matrix with its own number: the first row uses 1.0 and the
            // fourth 4.0. A matrix kept from the first row could not pass for that of the fourth.
            draw.lightBinding.worldToView.fill(1.0f + static_cast<float>(i));
        }
        // The light moves through three entries from draw to draw. An entry left from the draw
        // before therefore sits beside the new one instead of being overwritten by it, and
        // comparing the whole selection finds it.
        draw.lightBinding.selectedLights[i % 3].kind = 1;
        draw.lightBinding.selectedLights[i % 3].sourceIdentity = 0x11e0 + i;
        // Each call builds a new context and drops it on return, so a difference between the two
        // records must come from the part's own state. It also means that no context still holds
        // the shells when the references are counted.
        const auto recordWith = [&](Frelk::NativePicaDrawSceneRecords& part) {
            NativePicaDrawContext context(draw);
            context.target = &target_;
            context.geometry.geometry = &geometry;
            context.placement.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x200});
            context.placement.size = 4096;
            context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::Vertex)] = {0, 256, true};
            context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::Fragment)] = {512, 256, true};
            // The range and the bytes of the previous uniforms are set together or not at all, so
            // a context never has one without the other.
            if (c.previousUniforms) {
                context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::PreviousVertex)] = {
                    1024, previousUniforms.size(), true};
                context.previousVertexUniforms = previousUniforms;
            }
            part.RecordNativePicaDrawSceneRecords(context);
        };
        // The kept part records first. The part made for this draw alone follows with the same
        // inputs, and no earlier draw has passed through it.
        recordWith(records_);
        {
            // The second part shares the fixture's recorder state and differs from the first in
            // its age and its scene frame. The block ends its life before the references are
            // counted, so nothing it held can add to the count.
            Frelk::NativePicaDrawSceneRecords alone{schedule_,      drawPositions_, preparedCasters_, geometryCache_,
                                                    casterAnchors_, water_,         sourceCounts_,    maskCounts_,
                                                    grassGeometry_, grassMemo_};
            alone.Attach({host_, diagnostics_, effectGraph_, shadowBarriers_, geometryProvider_, providerLedger_,
                          distanceField_, temporalHistory_, settings_, aloneFrame, sceneView_, publication_});
            recordWith(alone);
        }
        // Both frames must have grown by exactly one record. This is asserted because the
        // references below index the last of them.
        ASSERT_EQ(sceneFrame_.Draws().size(), i + 1);
        ASSERT_EQ(aloneFrame.Draws().size(), i + 1);
        const PicaResolvedDrawRecord& turn = sceneFrame_.Draws()[i];
        const PicaResolvedDrawRecord& alone = aloneFrame.Draws()[i];
        EXPECT_EQ(turn.drawId, draw.drawId);
        EXPECT_EQ(turn.drawId, alone.drawId);
        EXPECT_EQ(turn.worldToViewValid, alone.worldToViewValid);
        EXPECT_EQ(turn.worldToView, alone.worldToView);
        // The selection is compared with the draw itself as well, which catches a mistake that
        // both parts would make alike. The shells, the previous uniforms and the blend state get
        // the same second check.
        EXPECT_EQ(turn.lightSelection, draw.lightBinding.selectedLights);
        EXPECT_EQ(alone.lightSelection, draw.lightBinding.selectedLights);
        EXPECT_EQ(turn.lightSnapshots.pointLights, alone.lightSnapshots.pointLights);
        EXPECT_EQ(turn.lightSnapshots.directionalLights, alone.lightSnapshots.directionalLights);
        EXPECT_EQ(turn.lightSnapshots.roomShadowShells, alone.lightSnapshots.roomShadowShells);
        // This compares pointers, so the record must share the draw's own shells and not hold an
        // equal copy. For a row without shells it demands null.
        EXPECT_EQ(turn.lightSnapshots.roomShadowShells, shells);
        EXPECT_EQ(turn.hasPreviousVertexUniforms, alone.hasPreviousVertexUniforms);
        EXPECT_EQ(turn.hasPreviousVertexUniforms, c.previousUniforms);
        EXPECT_EQ(turn.previousVertexUniformRange.offset, alone.previousVertexUniformRange.offset);
        EXPECT_EQ(turn.previousVertexUniformRange.size, alone.previousVertexUniformRange.size);
        EXPECT_EQ(turn.previousVertexUniformHash, alone.previousVertexUniformHash);
        EXPECT_EQ(turn.vertexUniformHash, alone.vertexUniformHash);
        EXPECT_EQ(turn.fragmentUniformHash, alone.fragmentUniformHash);
        EXPECT_EQ(turn.auxiliaryUniformRange.size, alone.auxiliaryUniformRange.size);
        EXPECT_EQ(turn.auxiliaryTexture.bound, alone.auxiliaryTexture.bound);
        EXPECT_EQ(turn.resolvedMaterialState.topology, alone.resolvedMaterialState.topology);
        EXPECT_EQ(turn.resolvedMaterialState.cullMode, alone.resolvedMaterialState.cullMode);
        EXPECT_EQ(turn.resolvedMaterialState.frontFace, alone.resolvedMaterialState.frontFace);
        EXPECT_EQ(turn.resolvedMaterialState.blendEnabled, alone.resolvedMaterialState.blendEnabled);
        EXPECT_EQ(turn.resolvedMaterialState.blendEnabled, c.blend);
        EXPECT_EQ(turn.elementCount, alone.elementCount);
        EXPECT_EQ(turn.vertexBindingCount, alone.vertexBindingCount);
        EXPECT_EQ(turn.nativeVertexState.previousTransformPresent, alone.nativeVertexState.previousTransformPresent);
        if (shells) {
            // A fifth reference would mean that a part kept the shells in its description after
            // the call, and they would then live on until another draw replaced them.
            EXPECT_EQ(shells.use_count(), 4) << "the test's, the draw's and the two records' references";
        }
    }
}

// The flags default to a draw without a result and without an uber pipeline but with an uber text.
// The two expected texts have no default, so each row has to name them.
struct SceneRecordProgramsCase {
    const char* name;
    bool result = false;               // the draw has a pipeline result
    bool resultFragmentSource = true;  // with a fragment text (a vertex text always)
    bool uber = false;                 // an uber pipeline
    bool uberSource = true;            // the draw carries an uber fragment text
    const char* vertex;                // the effective programs' texts
    const char* fragment;
};

// The effective programs a record names: the pipeline result's pair when it has both texts, else the
// draw's own; an uber pipeline with an uber text takes that fragment whatever the result.
TEST_F(NativePicaDrawSceneRecordsPartTest, EachRecordNamesTheProgramsItsPipelineWasBuiltFrom) {
    // The fragment texts differ only in the spaces between their braces, and the vertex texts in
    // one constant. They are all valid and small, yet the source comparison can tell which one was
    // recorded.
    constexpr const char* kVertex = "void main() { gl_Position = vec4(0.0); }\n";
    constexpr const char* kFragment = "void main() {}\n";
    constexpr const char* kResultVertex = "void main() { gl_Position = vec4(1.0); }\n";
    constexpr const char* kResultFragment = "void main() { }\n";
    constexpr const char* kUberFragment = "void main() {  }\n";
    // A result without a fragment text loses its vertex text as well, so the pair is taken or left
    // as a whole. The uber text replaces only the fragment: over a complete result the vertex
    // stays the result's, and over an incomplete one it is the draw's.
    const std::vector<SceneRecordProgramsCase> cases = {
        {.name = "no result", .vertex = kVertex, .fragment = kFragment},
        {.name = "a result", .result = true, .vertex = kResultVertex, .fragment = kResultFragment},
        {.name = "a result without a fragment text",
         .result = true,
         .resultFragmentSource = false,
         .vertex = kVertex,
         .fragment = kFragment},
        {.name = "uber without a result", .uber = true, .vertex = kVertex, .fragment = kUberFragment},
        {.name = "uber over a result",
         .result = true,
         .uber = true,
         .vertex = kResultVertex,
         .fragment = kUberFragment},
        {.name = "uber over a result without a fragment text",
         .result = true,
         .resultFragmentSource = false,
         .uber = true,
         .vertex = kVertex,
         .fragment = kUberFragment},
        {.name = "uber without its text over a result",
         .result = true,
         .uber = true,
         .uberSource = false,
         .vertex = kResultVertex,
         .fragment = kResultFragment},
        {.name = "an uber text without an uber pipeline",
         .result = true,
         .vertex = kResultVertex,
         .fragment = kResultFragment},
    };
    BeginRecordingFrame();
    const RecordInputs recordInputs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SceneRecordProgramsCase& c = cases[i];
        SCOPED_TRACE(c.name);
        PicaDrawView draw = OpaqueSceneDraw();
        // Identities from 200 upwards keep the draws of this test distinct within the one scene
        // frame that they share.
        draw.drawId = 200 + i;
        // The five programs have the keys 1 to 5, each with a text of its own. A catalog that goes
        // by key therefore has no reason to merge two of them.
        draw.vertexShaderKey = 1;
        draw.vertexShaderSource = kVertex;
        draw.fragmentShaderKey = 2;
        draw.fragmentShaderSource = kFragment;
        draw.vertexUniformBytes = recordInputs.vertexUniforms;
        draw.fragmentUniformBytes = recordInputs.fragmentUniforms;
        // All rows but one carry the uber text, the last included, where no uber pipeline uses it.
        // Carrying the text must not be enough to select it.
        if (c.uberSource) {
            draw.uberFragmentKey = 5;
            draw.uberFragmentSource = kUberFragment;
        }
        Frelk::Wexor::PicaShaderPipelineResult result;
        result.vertex_key = 3;
        result.vertex_source = kResultVertex;
        result.fragment_key = 4;
        result.fragment_source = c.resultFragmentSource ? kResultFragment : "";
        NativePicaDrawContext context(draw);
        context.target = &target_;
        context.geometry.geometry = &recordInputs.geometry;
        context.placement.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x200});
        context.placement.size = 4096;
        context.uniformRanges[static_cast<std::size_t>(Frelk::NativePicaUniformRange::Vertex)] = {0, 256, true};
        context.uniformRanges[static_cast<std::size_t>(Frelk::NativePicaUniformRange::Fragment)] = {512, 256, true};
        // A null pointer stands for a draw that has no pipeline result. The result itself is a
        // local of this iteration, and the record is checked before it goes.
        context.shaderResult = c.result ? &result : nullptr;
        context.uberPipeline = c.uber;
        records_.RecordNativePicaDrawSceneRecords(context);
        ASSERT_EQ(sceneFrame_.Draws().size(), i + 1);
        const Frelk::RendererDuomar::PicaResolvedDrawRecord& record = sceneFrame_.Draws()[i];
        // Both pointers are asserted before their texts are read, so a missing program ends the
        // test with a message and not with a null access.
        ASSERT_NE(record.effectiveVertexProgram, nullptr);
        ASSERT_NE(record.effectiveFragmentProgram, nullptr);
        EXPECT_EQ(record.effectiveVertexProgram->source, c.vertex);
        EXPECT_EQ(record.effectiveFragmentProgram->source, c.fragment);
        // The canonical programs stay the draw's own in every row, whichever texts the pipeline
        // was built from. Only the effective pair follows the result and the uber text.
        EXPECT_EQ(record.canonicalVertexProgram->source, kVertex);
        EXPECT_EQ(record.canonicalFragmentProgram->source, kFragment);
    }
}

}  // namespace

namespace {

using Frelk::RendererDuomar::PicaNriVertexInputLayout;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;

// The plain layout of a draw's vertex input: its first bindings and attributes converted and built.
PicaNriVertexInputLayout PlainSceneVertexLayout(const PicaDrawView& draw) {
    std::vector<Frelk::RendererDuomar::PicaNriSourceVertexBinding> bindings;
    std::vector<Frelk::RendererDuomar::PicaNriSourceVertexAttribute> attributes;
    for (const PicaVertexBindingView& binding : draw.vertexBindings) {
        // Bindings past the limit are dropped in order, so the first ones are kept. The attributes
        // below are cut in the same way against their own limit, and an attribute may then name a
        // binding that was cut.
        if (bindings.size() < Frelk::RendererDuomar::kPicaDrawMaxVertexBindings) {
            bindings.push_back({binding.binding, binding.stride, static_cast<std::uint8_t>(binding.perInstance)});
        }
    }
    for (const PicaVertexAttributeView& attribute : draw.vertexAttributes) {
        if (attributes.size() < Frelk::RendererDuomar::kPicaDrawMaxVertexAttributes) {
            attributes.push_back(
                {attribute.location, attribute.binding, attribute.format, attribute.componentCount, attribute.offset});
        }
    }
    // Nothing is remembered here, so each call converts and builds anew. That makes it the
    // reference for the layouts that are kept.
    return Frelk::Wexor::BuildPicaNriVertexInputLayout(bindings, attributes);
}

// Runs of draws that repeat the last vertex input, change one member of one binding or attribute, add or
// drop one, give more than a draw holds or none (with the binding bytes, which the layout ignores, changing
// all along): every layout equals the plain one.
TEST(NativePicaSceneVertexLayoutsTest, LayoutsAgreeWithThePlainBuildOverRandomDraws) {
    std::mt19937 random(303);
    // One object serves all 3000 draws, so each answer may come from an earlier build. The vectors
    // below carry their changes forward in the same way, and a draw differs from the last by one
    // edit at most, apart from the stream bytes.
    Frelk::NativePicaSceneVertexLayouts layouts;
    std::vector<std::uint8_t> bytes(64);
    std::vector<PicaVertexBindingView> bindings{{0, 16, false, {}}};
    std::vector<PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}};
    for (int draw = 0; draw < 3000; ++draw) {
        // Six of the ten values edit the input and the other four leave it alone. About four draws
        // in ten thus repeat the vertex input, which is where a kept layout would be given back.
        switch (random() % 10) {
            case 0:
                // Taking the remainder by the size needs at least one binding. That holds
                // throughout: the list starts with one, grows by one at a time and is cut back to
                // one.
                bindings[random() % bindings.size()].stride += 4;
                break;
            case 1: {
                PicaVertexBindingView& binding = bindings[random() % bindings.size()];
                binding.perInstance = !binding.perInstance;
            } break;
            case 2:
                // Flipping the lowest bit swaps a number with its neighbour: 0 becomes 1, and 1
                // becomes 0. Two bindings can so end up with the same number, or an attribute can
                // name a stream that no longer exists, and the kept layout must answer those cases
                // as the plain build does.
                bindings[random() % bindings.size()].binding ^= 1;
                break;
            case 3: {
                // Unlike the bindings, the attributes can be cut to none, and a remainder by zero
                // would be undefined.
                if (attributes.empty()) {
                    break;
                }
                PicaVertexAttributeView& attribute = attributes[random() % attributes.size()];
                switch (random() % 5) {
                    case 0:
                        attribute.location = static_cast<std::uint8_t>(random() % 16);
                        break;
                    case 1:
                        // The number may name a stream that is not there, for instance 2 while a
                        // single binding exists. Such inputs are wanted, since the error of the
                        // layout is compared too.
                        attribute.binding = static_cast<std::uint8_t>(random() % 3);
                        break;
                    case 2:
                        attribute.format = static_cast<std::uint8_t>(random() % 5);
                        break;
                    case 3:
                        attribute.componentCount = static_cast<std::uint8_t>(random() % 5);
                        break;
                    default:
                        // Offsets are multiples of four from 0 to 20, so some lie beyond the
                        // initial stride of 16.
                        attribute.offset = static_cast<std::uint16_t>(4 * (random() % 6));
                        break;
                }
                break;
            }
            case 4:
                // The list grows to 18 entries and then falls back to one, so the draws pass over
                // the limit in both directions.
                if (bindings.size() < 18) {
                    bindings.push_back({static_cast<std::uint8_t>(bindings.size()), 16, false, {}});
                } else {
                    bindings.resize(1);
                }
                break;
            case 5:
                if (attributes.size() < 18) {
                    // Locations wrap at 16, so the entries added when the list already has 16 or
                    // 17 repeat locations 0 and 1.
                    attributes.push_back({static_cast<std::uint8_t>(attributes.size() % 16),
                                          static_cast<std::uint8_t>(random() % bindings.size()), 3, 4, 0});
                } else {
                    // The cut leaves none or one attribute, which is how a draw without attributes
                    // comes about.
                    attributes.resize(random() % 2);
                }
                break;
            default:
                break;  // the same input again
        }
        for (PicaVertexBindingView& binding : bindings) {
            // Each stream gets a new length from 0 to 63 bytes on every draw, even when the layout
            // input repeats. Bytes that leaked into the comparison or the layout would show as a
            // difference.
            binding.bytes = std::span(bytes).first(random() % bytes.size());
        }
        PicaDrawView view;
        // The view is made after the edits, because adding to a vector can move its elements and
        // leave an older span pointing at freed memory.
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
        // The answer is compared before the next Build, so it needs to hold only until then.
        const PicaNriVertexInputLayout& found = layouts.Build(view);
        const PicaNriVertexInputLayout plain = PlainSceneVertexLayout(view);
        ASSERT_EQ(found.bindings, plain.bindings) << "draw " << draw;
        ASSERT_EQ(found.attributes, plain.attributes) << "draw " << draw;
        // The error belongs to the layout and is compared with the rest. An input that cannot be
        // built must be refused with the same text, also when the refusal itself was kept.
        ASSERT_EQ(found.error, plain.error) << "draw " << draw;
    }
}

// A step is one draw. The location alone makes its vertex input, so two steps with the same
// location have equal inputs whatever else they do.
struct SceneLayoutStep {
    const char* name;
    std::uint8_t location = 0;  // the one attribute's: tells the draws' vertex inputs apart
    bool resetFrame = false;    // the scene frame is reset (its catalogs destroyed) before the draw
    bool refused = false;       // the scene frame refuses the draw (no vertex text)
};

// Draws in turn whose vertex input repeats, changes, comes back, is refused or outlives the scene frame's
// catalogs: each record holds the layout of its own input, and the frame's catalog holds one layout per
// distinct input recorded since it was made.
TEST_F(NativePicaDrawSceneRecordsPartTest, EachRecordHoldsTheLayoutOfItsOwnVertexInput) {
    using Frelk::NativePicaUniformRange;
    // The refusals are placed where a kept layout could go wrong: one brings a new input that the
    // catalog must not hold yet, and the next repeats an input already held. One reset is followed
    // by the same input and the other comes with a different one, so a pointer into the old
    // catalog would be met in both situations.
    const std::vector<SceneLayoutStep> steps = {
        {.name = "first input"},
        {.name = "the same again"},
        {.name = "and again"},
        {.name = "another input", .location = 4},
        {.name = "the first again"},
        {.name = "the frame reset", .resetFrame = true},
        {.name = "the same after the reset"},
        {.name = "another input refused", .location = 8, .refused = true},
        {.name = "that input recorded", .location = 8},
        {.name = "refused with the same input", .location = 8, .refused = true},
        {.name = "the same after the refusal", .location = 8},
        {.name = "reset with another input", .location = 4, .resetFrame = true},
        {.name = "the first once more"},
    };
    BeginRecordingFrame();
    const RecordInputs recordInputs;
    // This models the catalog: a set, as a repeated input must not add a second layout. The record
    // count beside it grows with every accepted draw and returns to zero with the catalog.
    std::set<std::uint8_t> inputs;  // the distinct inputs recorded since the frame's catalogs were made
    std::size_t records = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SceneLayoutStep& step = steps[i];
        SCOPED_TRACE(step.name);
        // The reset comes before the draw of the same step, so that draw is the first in the new
        // catalogs. The frame is begun again at once, as a draw needs an open scene frame to be
        // recorded.
        if (step.resetFrame) {
            sceneFrame_.Reset();
            sceneFrame_.BeginFrame(0, 2 + i);
            inputs.clear();
            records = 0;
        }
        // The attribute is a local of the loop, so its address may be the same in every step while
        // its contents differ. A layout found again by the address of the span would then be the
        // wrong one, and the contents have to decide.
        const PicaVertexAttributeView attribute{step.location, 0, 3, 4, 0};
        PicaDrawView draw = OpaqueSceneDraw();
        draw.drawId = 100 + i;
        draw.vertexAttributes = std::span(&attribute, 1);
        draw.vertexShaderSource = step.refused ? "" : "void main() { gl_Position = vec4(0.0); }\n";
        draw.fragmentShaderSource = "void main() {}\n";
        draw.vertexUniformBytes = recordInputs.vertexUniforms;
        draw.fragmentUniformBytes = recordInputs.fragmentUniforms;
        NativePicaDrawContext context(draw);
        context.target = &target_;
        context.geometry.geometry = &recordInputs.geometry;
        context.placement.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x200});
        context.placement.size = 4096;
        context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::Vertex)] = {0, 256, true};
        context.uniformRanges[static_cast<std::size_t>(NativePicaUniformRange::Fragment)] = {512, 256, true};
        records_.RecordNativePicaDrawSceneRecords(context);
        if (step.refused) {
            // A refused draw adds no record, and its location is not put into the set. The catalog
            // check of the next accepted step then shows whether the refusal left a layout behind.
            ASSERT_EQ(sceneFrame_.Draws().size(), records);
            continue;
        }
        ASSERT_EQ(sceneFrame_.Draws().size(), ++records);
        inputs.insert(step.location);
        // Traced through the steps: locations 0 and 4 give two entries, and the return to 0 keeps
        // them at two. The first reset brings the count to one, and location 8 makes it two once
        // it is recorded. The second reset starts with location 4 alone, and the last step makes
        // it two again.
        EXPECT_EQ(sceneFrame_.Stats().vertexLayoutCatalogEntries, inputs.size());
        const Frelk::RendererDuomar::PicaResolvedVertexLayout* layout = sceneFrame_.Draws().back().vertexLayout;
        ASSERT_NE(layout, nullptr);
        const PicaNriVertexInputLayout plain = PlainSceneVertexLayout(draw);
        // The layout is compared by its contents with one built anew from this draw, so a record
        // that pointed at the layout of an earlier input would fail even if the number of entries
        // were right.
        EXPECT_EQ(layout->bindings, plain.bindings);
        EXPECT_EQ(layout->attributes, plain.attributes);
    }
}

}  // namespace
