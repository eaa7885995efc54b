// The directional shadow map rendered on the headless lavapipe device with validation and synchronisation
// validation: a real scene frame records a caster draw (a vertex program in the generated programs' form
// with its hook layout, real uniform, vertex and index buffers), a scene view publishes it, and the pass
// draws it into the target's atlas. The atlas read back holds the caster's light-space depth where the
// CPU product of the layout's light matrix puts it, and 1.0 around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace {

using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using Frelk::Wexor::DirectionalShadowMode;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NativeSceneView;
using Frelk::Wexor::NriDirectionalShadowExecuteDesc;
using Frelk::Wexor::NriDirectionalShadowPass;
using Frelk::Wexor::PicaSceneDrawRecordDesc;
using Frelk::Wexor::PicaSceneFrame;
using Frelk::Wexor::PicaSceneRecordStatus;
using Frelk::Wexor::ResourceAccess;

constexpr std::uint64_t kNamespace = 0x51;
constexpr std::uint32_t kColorAddress = 0x18000000;
constexpr std::uint32_t kUniformBytes = 4096;
constexpr std::uint32_t kVertexUniformBytes = 1616;
constexpr std::uint32_t kRegisters = 80;  // the float registers' offset in the vertex uniform block
constexpr std::uint32_t kVertexBytes = 4 * 16 + 6 * 2;
constexpr float kHalf = 8.0f;
constexpr std::array<float, 3> kCentre{20.0f, 0.0f, 20.0f};

// Declarations, then the program (empty: the hooks sit at the end of the declarations), then main. The
// model rows (c20..c22) and the view rows (c4..c6) place the vertex; pica_view is the vector toward the
// eye, as the game's programs write it.
constexpr std::string_view kDeclarations =
    "#version 450\n"
    "layout(location=0) in vec4 pica_in0;\n"
    "layout(location=6) out vec3 pica_view;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms;\n";
constexpr std::string_view kMainBegin = "void main() {\n";
constexpr std::string_view kMainBody =
    "    vec4 pica_world = vec4(dot(uniforms.f[20], pica_in0), dot(uniforms.f[21], pica_in0),\n"
    "                           dot(uniforms.f[22], pica_in0), 1.0);\n"
    "    vec4 pica_eye = vec4(dot(uniforms.f[4], pica_world), dot(uniforms.f[5], pica_world),\n"
    "                         dot(uniforms.f[6], pica_world), 1.0);\n"
    "    pica_view = -pica_eye.xyz;\n"
    "    gl_Position = vec4(dot(uniforms.f[0], pica_eye), dot(uniforms.f[1], pica_eye),\n"
    "                       dot(uniforms.f[2], pica_eye), dot(uniforms.f[3], pica_eye));\n";
constexpr std::string_view kFragment =
    "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

// The graph's plan entries the map asks for: the composed atlas written by copies and drawn into, the
// page atlases drawn into and copied from, both left for the receivers.
EffectPassBarrierPlan MapPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::DirectionalShadowMap, ResourceAccess::CopyDestination,
                       ResourceAccess::ShaderRead, 1, ResourceAccess::DepthStencilAttachment};
    plan.outputs[1] = {EffectResource::DirectionalShadowDepth, ResourceAccess::DepthStencilAttachment,
                       ResourceAccess::ShaderRead, 1, ResourceAccess::CopySource};
    plan.outputCount = 2;
    plan.managedOutputCount = 2;
    plan.shaderReadableOutputCount = 2;
    plan.graphTransitionsPerExecution = 6;
    plan.valid = true;
    return plan;
}

class PassLavapipeDirectionalShadowMap : public wexor::test::PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        core = Frelk::Wexor::NriInteropAccess::Core(context);
        uniformBuffer = HostBuffer(kUniformBytes, ::nri::BufferUsage::CONSTANT_BUFFER, uniformMapped);
        vertexBuffer = HostBuffer(kVertexBytes, ::nri::BufferUsage::VERTEX_BUFFER | ::nri::BufferUsage::INDEX_BUFFER,
                                  vertexMapped);
        WriteUniforms();
        WriteGeometry(kCentre);
        source = std::string(kDeclarations) + std::string(kMainBegin) + std::string(kMainBody) + "}\n";
    }
    void TearDown() override {
        if (core != nullptr) {
            // What the last frames recorded runs before the objects it uses go.
            nri->Submit();
            EXPECT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
            pass.Shutdown();
            for (::nri::Buffer* buffer : {uniformBuffer, vertexBuffer}) {
                if (buffer != nullptr) {
                    context.ForgetBuffer(Native(buffer));
                    core->DestroyBuffer(buffer);
                }
            }
        }
        PassLavapipeTest::TearDown();
    }

    ::nri::Buffer* HostBuffer(std::uint64_t size, ::nri::BufferUsageBits usage, void*& mapped) {
        ::nri::Buffer* buffer = nullptr;
        EXPECT_EQ(core->CreateCommittedBuffer(*Frelk::Wexor::NriInteropAccess::Device(context),
                                              ::nri::MemoryLocation::HOST_UPLOAD, {size, 0, usage}, buffer),
                  ::nri::Result::SUCCESS);
        mapped = buffer != nullptr ? core->MapBuffer(*buffer, 0, size) : nullptr;
        EXPECT_NE(mapped, nullptr);
        return buffer;
    }
    VkBuffer Native(::nri::Buffer* buffer) const {
        return reinterpret_cast<VkBuffer>(core->GetBufferNativeObject(buffer));
    }

    // Identity projection, view and model rows: the vertices are given in world space and the camera sits
    // at the origin.
    void WriteUniforms() {
        std::vector<std::uint8_t> bytes(kVertexUniformBytes, 0);
        const auto row = [&](std::uint32_t reg, std::array<float, 4> value) {
            std::memcpy(bytes.data() + kRegisters + 16 * reg, value.data(), 16);
        };
        for (std::uint32_t r = 0; r < 4; ++r) {
            std::array<float, 4> unit{};
            unit[r] = 1.0f;
            row(r, unit);
            if (r < 3) {
                row(4 + r, unit);
                row(20 + r, unit);
            }
        }
        vertexUniforms = bytes;
        std::memcpy(uniformMapped, bytes.data(), bytes.size());
    }

    // A horizontal square of side 2 x kHalf around `centre`, as two indexed triangles.
    void WriteGeometry(const std::array<float, 3>& centre) {
        const float x0 = centre[0] - kHalf, x1 = centre[0] + kHalf;
        const float z0 = centre[2] - kHalf, z1 = centre[2] + kHalf;
        const float y = centre[1];
        const float vertices[4][4] = {{x0, y, z0, 1.0f}, {x1, y, z0, 1.0f}, {x0, y, z1, 1.0f}, {x1, y, z1, 1.0f}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(vertexMapped, vertices, sizeof(vertices));
        std::memcpy(static_cast<std::uint8_t*>(vertexMapped) + 64, indices, sizeof(indices));
        bounds = {{x0, y - 0.5f, z0}, {x1, y + 0.5f, z1}, true};
    }

    PicaSceneDrawRecordDesc Draw() {
        PicaSceneDrawRecordDesc d;
        d.drawId = 1;
        d.domain = 1;
        d.layer = 1;
        d.provenance = 1;
        d.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        d.worldToViewValid = true;
        d.shadowCaster = {bounds, casterIdentity, false, 7, 1, 0x77, 0};
        d.resolvedRasterState.kind = Frelk::RendererDuomar::kPicaSceneStateResolved;
        d.resolvedRenderTargetState.kind = Frelk::RendererDuomar::kPicaSceneStateResolved;
        d.resolvedRenderTargetState.namespaceId = kNamespace;
        d.resolvedRenderTargetState.colorPhysicalAddress = kColorAddress;
        d.resolvedMaterialState.kind = Frelk::RendererDuomar::kPicaSceneStateResolved;
        d.resolvedMaterialState.fragmentFeatures.schema = 1;
        d.resolvedMaterialState.frontFace = 1;
        d.canonicalIdentity.pipeline = 0x100;
        d.canonicalIdentity.full_register_state = 0x200;
        d.vertexShaderKey = d.effectiveVertexShaderKey = 11;
        d.fragmentShaderKey = d.effectiveFragmentShaderKey = 12;
        d.vertexShaderSource = d.effectiveVertexShaderSource = source;
        d.fragmentShaderSource = d.effectiveFragmentShaderSource = kFragment;
        d.packedBindings = packedBindings;
        d.packedAttributes = packedAttributes;
        d.uniformBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(Native(uniformBuffer));
        d.uniformBufferSize = kUniformBytes;
        d.vertexUniformRange = {0, kVertexUniformBytes};
        d.vertexUniformBytes = vertexUniforms;
        d.vertexBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(Native(vertexBuffer));
        d.vertexBufferSize = kVertexBytes;
        d.vertexBufferBindings = vertexBindings;
        d.indexed = true;
        d.indexOffset = 64;
        d.elementCount = 6;
        d.perspective = true;
        d.directionalShadowEligible = true;
        PicaVertexShaderHookLayout& hooks = d.vertexHookLayout;
        hooks.tag = Frelk::RendererDuomar::kPicaVertexHookLayoutTag;
        hooks.source_size = source.size();
        hooks.declarations_end = hooks.program_begin = hooks.program_end = kDeclarations.size();
        hooks.main_begin = kDeclarations.size() + kMainBegin.size();
        hooks.main_end = hooks.main_begin + kMainBody.size();
        hooks.flags =
            Frelk::RendererDuomar::kPicaVertexHookTransform | Frelk::RendererDuomar::kPicaVertexHookViewVector;
        hooks.transform.operation = 1;
        hooks.transform.projection_first_uniform = 0;
        hooks.transform.projection_rows = 4;
        hooks.transform.view_first_uniform = 4;
        hooks.transform.view_rows = 3;
        hooks.transform.model_first_uniform = 20;
        hooks.transform.model_rows = 3;
        hooks.transform.position_input = 0;
        return d;
    }

    NriDirectionalShadowExecuteDesc Desc(std::uint64_t frameId) const {
        NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = 0;
        desc.frameIndex = frameId;
        desc.targetKey = {kNamespace, kColorAddress};
        desc.surfaceIdentity = {{kNamespace, kColorAddress, 0x5EED}};
        desc.authorization = {
            Frelk::Renderer::StableExtensionPassId("DirectionalShadowMap"), 9, desc.surfaceIdentity, 3, 0, 1};
        desc.settings.Mode = DirectionalShadowMode::VirtualShadowMaps;
        desc.settings.Resolution = 1024;
        desc.settings.MaximumDistance = 512.0f;
        desc.keyLightActive = true;
        desc.keyLightIntensity = 1.0f;
        desc.keyLightDirection = {0.3f, 1.0f, 0.2f};
        return desc;
    }

    // Begins the frame, records the draw `draws` times and publishes the view. As in the renderer, the
    // slot's previous frame has completed when the slot records again: its sets and uniform slots are
    // reused.
    void Frame(std::uint64_t frameId, bool caster = true, std::uint32_t draws = 1) {
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        sceneFrame.BeginFrame(0, frameId);
        for (std::uint32_t i = 0; i < draws; ++i) {
            PicaSceneDrawRecordDesc d = Draw();
            d.drawId = 1 + i;
            d.directionalShadowEligible = caster;
            ASSERT_EQ(sceneFrame.Record(d), PicaSceneRecordStatus::Recorded);
            ASSERT_EQ(sceneFrame.DirectionalShadowCaster(i), caster);
        }
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
    }

    // The composed atlas of the latest history, as floats.
    std::vector<float> ReadAtlas(const Frelk::Wexor::NriDirectionalShadowHistorySnapshot& snapshot) {
        const std::uint32_t size = snapshot.layout.resolution;
        return Floats(Read(snapshot.atlas, ResourceAccess::ShaderRead, snapshot.layoutsAcross * size, size, 4, 0,
                           VK_IMAGE_ASPECT_DEPTH_BIT));
    }

    // Where a world point lands in the composed atlas on level 0, and its light-space depth, as the pages
    // are laid out: the page table names the tile, the 128 interior texels span the page cell and rows
    // run downward from the tile's top as light-space y falls.
    struct Texel {
        bool mapped = false;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        float depth = 0.0f;
    };
    static Texel Project(const Frelk::Wexor::NriDirectionalShadowHistorySnapshot& snapshot,
                         const std::array<float, 3>& p) {
        const auto& m = snapshot.layout.lightMatrix;
        double light[3];
        for (int r = 0; r < 3; ++r) {
            light[r] = double{m[r]} * p[0] + double{m[4 + r]} * p[1] + double{m[8 + r]} * p[2] + m[12 + r];
        }
        const auto& level = snapshot.layout.levels[0];
        const double cellX = std::floor(light[0] / level.pageSize);
        const double cellY = std::floor(light[1] / level.pageSize);
        const int column = static_cast<int>(cellX) - level.originX;
        const int row = static_cast<int>(cellY) - level.originY;
        Texel texel;
        if (column < 0 || column >= 8 || row < 0 || row >= 8) {
            return texel;
        }
        const std::uint32_t entry = snapshot.pageTable[static_cast<std::size_t>(row * 8 + column)];
        if (entry == 0 || entry == Frelk::RendererDuomar::kVirtualShadowEmptyPage) {
            return texel;
        }
        const std::uint32_t physical = entry - 1;
        const std::uint32_t perRow = snapshot.layout.resolution / 134;
        const double fx = light[0] / level.pageSize - cellX;
        const double fy = light[1] / level.pageSize - cellY;
        texel.mapped = true;
        texel.x = snapshot.displayedColumn * snapshot.layout.resolution + 134 * (physical % perRow) + 3 +
                  static_cast<std::uint32_t>(fx * 128.0);
        texel.y = 134 * (physical / perRow) + 3 + static_cast<std::uint32_t>((1.0 - fy) * 128.0);
        texel.depth = static_cast<float>(light[2]);
        return texel;
    }

    // The stored depth is the light-space depth pushed away from the light by the depth bias: the square
    // is tilted against the light, so the slope term adds about two millionths at these settings.
    static void ExpectBiasedDepth(float stored, float depth) {
        EXPECT_GE(stored, depth - 5e-7f);
        EXPECT_LE(stored, depth + 4e-6f);
    }

    NriDirectionalShadowPass pass;
    const ::nri::CoreInterface* core = nullptr;
    ::nri::Buffer* uniformBuffer = nullptr;
    ::nri::Buffer* vertexBuffer = nullptr;
    void* uniformMapped = nullptr;
    void* vertexMapped = nullptr;
    std::vector<std::uint8_t> vertexUniforms;
    Frelk::RendererDuomar::ShadowBounds bounds;
    std::uint64_t casterIdentity = 0xC0FFEE;  // the scene frame's content identity of the square
    std::string source;
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexBinding> packedBindings{{0, 16, 0}};
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes{{0, 0, 0, 3, 4, 0}};
    std::vector<Frelk::RendererDuomar::PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 64, 16}};
    PicaSceneFrame sceneFrame;
    NativeSceneView view;
    EffectPassBarrierPlan plan = MapPlan();
};

TEST_F(PassLavapipeDirectionalShadowMap, TheCasterLandsWhereTheLightMatrixPutsItAndStaysCached) {
    Frame(5);
    ASSERT_TRUE(pass.ExecuteMap(Desc(5), view, plan));
    EXPECT_EQ(pass.LastExecutionStage(), 7u);
    EXPECT_FALSE(pass.LastExecutionUsedNativeLight());
    EXPECT_GE(pass.LastCasterCount(), 1u);
    const auto& barriers = pass.LastShadowMapBarrierExecution();
    EXPECT_GT(barriers.EmittedGraphTransitionCount(), 0u);

    const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 5);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->frameId, 5u);
    EXPECT_EQ(snapshot->layout.resolution, 1024u);
    // No environment: the key light's strength is 1, so the receivers see the settings' strength.
    EXPECT_FLOAT_EQ(snapshot->strength, Desc(5).settings.Strength);
    EXPECT_FLOAT_EQ(snapshot->bias, 1.25f * 0.5f / (2.0f * snapshot->layout.depthRange));

    const std::vector<float> atlas = ReadAtlas(*snapshot);
    const std::uint32_t width = snapshot->layoutsAcross * snapshot->layout.resolution;
    const auto at = [&](const Texel& t) { return atlas[std::size_t{t.y} * width + t.x]; };
    // The square's centre and points well inside it carry its depth; points beyond its edges stay clear.
    for (const auto& offset : std::vector<std::array<float, 2>>{{0, 0}, {-5, -5}, {5, 4}, {-4, 5}}) {
        SCOPED_TRACE(testing::Message() << offset[0] << ", " << offset[1]);
        const Texel inside = Project(*snapshot, {kCentre[0] + offset[0], kCentre[1], kCentre[2] + offset[1]});
        ASSERT_TRUE(inside.mapped);
        ExpectBiasedDepth(at(inside), inside.depth);
    }
    for (const auto& offset : std::vector<std::array<float, 2>>{{-12, 0}, {12, 0}, {0, 12}, {0, -12}}) {
        SCOPED_TRACE(testing::Message() << offset[0] << ", " << offset[1]);
        const Texel outside = Project(*snapshot, {kCentre[0] + offset[0], kCentre[1], kCentre[2] + offset[1]});
        if (outside.mapped) {
            EXPECT_EQ(at(outside), 1.0f);
        }
    }

    // The same scene again: every page is current, nothing is drawn and the state is still published.
    Frame(6);
    ASSERT_TRUE(pass.ExecuteMap(Desc(6), view, plan));
    EXPECT_EQ(pass.LastCasterCount(), 0u);
    ASSERT_TRUE(pass.FindLatestHistory(kNamespace, kColorAddress, 6).has_value());
    EXPECT_EQ(pass.FindLatestHistory(kNamespace, kColorAddress, 6)->frameId, 6u);

    // A new depth bias is a new pipeline state: the caster's pages are drawn again.
    Frame(7);
    NriDirectionalShadowExecuteDesc biased = Desc(7);
    biased.settings.DepthBiasConstant = 2.0f;
    ASSERT_TRUE(pass.ExecuteMap(biased, view, plan));
    EXPECT_GE(pass.LastCasterCount(), 1u);

    // Moving the caster (a new content identity) draws its pages again and the atlas follows it.
    const std::array<float, 3> moved{kCentre[0] + 6.0f, kCentre[1], kCentre[2] - 6.0f};
    WriteGeometry(moved);
    casterIdentity = 0xC0FFEF;
    Frame(8);
    NriDirectionalShadowExecuteDesc movedDesc = Desc(8);
    movedDesc.settings.DepthBiasConstant = 2.0f;
    ASSERT_TRUE(pass.ExecuteMap(movedDesc, view, plan));
    EXPECT_GE(pass.LastCasterCount(), 1u);
    const auto after = pass.FindLatestHistory(kNamespace, kColorAddress, 8);
    ASSERT_TRUE(after.has_value());
    const std::vector<float> movedAtlas = ReadAtlas(*after);
    const auto movedAt = [&](const Texel& t) { return movedAtlas[std::size_t{t.y} * width + t.x]; };
    const Texel now = Project(*after, moved);
    ASSERT_TRUE(now.mapped);
    ExpectBiasedDepth(movedAt(now), now.depth);
    // Where only the old square was, the page was cleared and drawn again without it.
    const Texel before = Project(*after, {kCentre[0] - 6.0f, kCentre[1], kCentre[2] + 6.0f});
    if (before.mapped) {
        EXPECT_EQ(movedAt(before), 1.0f);
    }
}

// A light turning by a degree per frame is followed by keyframe layouts side by side in a wider atlas,
// built a budget of pages at a time and blended in; the map keeps landing where the displayed layout's
// matrix puts the caster. Once the light has settled for 600 frames the atlas holds one layout again.
TEST_F(PassLavapipeDirectionalShadowMap, ATurningLightBuildsKeyframesAndSettlesBackToOneLayout) {
    Frame(5);
    NriDirectionalShadowExecuteDesc desc = Desc(5);
    ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    ASSERT_EQ(pass.FindLatestHistory(kNamespace, kColorAddress, 5)->layoutsAcross, 1u);
    std::uint64_t frameId = 6;
    bool constructed = false;
    bool rotated = false;
    std::uint32_t widest = 1;
    for (int turn = 1; turn <= 6; ++turn, ++frameId) {
        const float radians = static_cast<float>(turn) * 3.14159265f / 180.0f;
        desc = Desc(frameId);
        desc.keyLightDirection = {0.3f * std::cos(radians) - 0.2f * std::sin(radians), 1.0f,
                                  0.3f * std::sin(radians) + 0.2f * std::cos(radians)};
        Frame(frameId);
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan)) << int(pass.LastExecutionStage());
        constructed = constructed || pass.LastKeyframeTelemetry().constructionPages > 0;
        rotated = rotated || pass.LastKeyframeTelemetry().rotation;
        widest = std::max(widest, pass.FindLatestHistory(kNamespace, kColorAddress, frameId)->layoutsAcross);
    }
    EXPECT_TRUE(constructed);
    EXPECT_TRUE(rotated);
    EXPECT_EQ(widest, 3u);
    const auto turned = pass.FindLatestHistory(kNamespace, kColorAddress, frameId - 1);
    ASSERT_TRUE(turned.has_value());
    const std::vector<float> atlas = ReadAtlas(*turned);
    const Texel centre = Project(*turned, kCentre);
    ASSERT_TRUE(centre.mapped);
    ExpectBiasedDepth(atlas[std::size_t{centre.y} * turned->layoutsAcross * turned->layout.resolution + centre.x],
                      centre.depth);

    // Settled: the same direction for 600 frames and more.
    std::uint32_t across = 3;
    for (int settled = 0; settled < 640 && across != 1; ++settled, ++frameId) {
        const std::array<float, 3> direction = desc.keyLightDirection;
        desc = Desc(frameId);
        desc.keyLightDirection = direction;
        Frame(frameId);
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
        across = pass.FindLatestHistory(kNamespace, kColorAddress, frameId)->layoutsAcross;
    }
    EXPECT_EQ(across, 1u);
}

// A busy scene loses its shadow at once rather than a part of its casters.
TEST_F(PassLavapipeDirectionalShadowMap, FiveHundredTwelveCastersRenderAndOneMoreRendersNothing) {
    Frame(5, true, 512);
    ASSERT_TRUE(pass.ExecuteMap(Desc(5), view, plan));
    EXPECT_EQ(pass.LastExecutionStage(), 7u);
    EXPECT_GE(pass.LastCasterCount(), 512u);
    Frame(6, true, 513);
    EXPECT_FALSE(pass.ExecuteMap(Desc(6), view, plan));
    EXPECT_EQ(pass.LastExecutionStage(), 1u);
    EXPECT_EQ(pass.LastCasterCount(), 0u);
    EXPECT_EQ(pass.FindLatestHistory(kNamespace, kColorAddress, 6)->frameId, 5u);
}

TEST_F(PassLavapipeDirectionalShadowMap, RefusalsStopAtTheirStageAndLeaveTheHistory) {
    Frame(5);
    ASSERT_TRUE(pass.ExecuteMap(Desc(5), view, plan));

    struct Case {
        const char* name;
        std::uint8_t stage;
        bool caster;
        void (*edit)(NriDirectionalShadowExecuteDesc&);
    };
    const Case cases[] = {
        {"another frame id", 0, true, [](NriDirectionalShadowExecuteDesc& d) { d.frameIndex += 1; }},
        {"another frame slot", 0, true, [](NriDirectionalShadowExecuteDesc& d) { d.frameSlot = 1; }},
        {"another target", 0, true, [](NriDirectionalShadowExecuteDesc& d) { d.targetKey.value += 4; }},
        {"mode off", 0, true, [](NriDirectionalShadowExecuteDesc& d) { d.settings.Mode = DirectionalShadowMode::Off; }},
        {"unauthorized stage", 0, true, [](NriDirectionalShadowExecuteDesc& d) { d.authorization.stage = 4; }},
        {"no caster", 1, false, [](NriDirectionalShadowExecuteDesc&) {}},
        {"no key light and no native strength", 2, true,
         [](NriDirectionalShadowExecuteDesc& d) {
             d.keyLightActive = false;
             d.nativeDirectStrength = 0.0f;
         }},
    };
    std::uint64_t frameId = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(frameId, c.caster);
        NriDirectionalShadowExecuteDesc desc = Desc(frameId);
        c.edit(desc);
        EXPECT_FALSE(pass.ExecuteMap(desc, view, plan));
        EXPECT_EQ(pass.LastExecutionStage(), c.stage);
        EXPECT_EQ(pass.LastCasterCount(), 0u);
        // The history rendered at frame 5 is untouched.
        const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, frameId);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->frameId, 5u);
        ++frameId;
    }
    // An invalid barrier plan refuses as well.
    Frame(frameId);
    EXPECT_FALSE(pass.ExecuteMap(Desc(frameId), view, EffectPassBarrierPlan{}));
    EXPECT_EQ(pass.LastExecutionStage(), 0u);
}

}  // namespace
