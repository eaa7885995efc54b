// The directional shadow map rendered on the headless lavapipe device with validation and synchronisation
// validation: a real scene frame records a caster draw (a vertex program in the generated programs' form
// with its hook layout, real uniform, vertex and index buffers), a scene view publishes it, and the pass
// draws it into the target's atlas under the barrier plan and the stage-3 authorization the renderer
// derives from its PICA extension graph and composition schedule. The atlas read back holds the caster's
// light-space depth where the CPU product of the layout's light matrix puts it, and 1.0 around it; the
// receiver shader sampling that atlas with the published receiver block sees the shadow under the caster.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"
#include "tests/frelk/wexor/passes/support/ShadowCasterDraw.h"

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

// The PICA extension graph the renderer compiles with directional shadows on.
const Frelk::Wexor::CompiledEffectGraph& ShadowGraph() {
    static const Frelk::Wexor::CompiledEffectGraph graph = [] {
        Frelk::RendererDuomar::PicaAttachmentFeatureRequests requests;
        requests.directionalShadows = true;
        return Frelk::Wexor::BuildPicaExtensionGraph(requests);
    }();
    return graph;
}

// The map's barrier plan, as the renderer builds it from that graph.
EffectPassBarrierPlan MapPlan() {
    return Frelk::Wexor::BuildEffectPassBarrierPlan(ShadowGraph(), "DirectionalShadowMap");
}

// What the composition schedule of a sequence of one opaque world draw on the target authorizes at the
// stage-3 anchor the renderer fires before that draw.
struct Anchored {
    Frelk::Renderer::ExtensionPassAuthorization authorization;
    Frelk::Renderer::ExtensionSurfaceIdentity surface;
};
Anchored StageThreeAuthorization() {
    using namespace Frelk::RendererDuomar;
    const PicaCompositionTargetReference target{kNamespace, kColorAddress, 0x18100000, 400, 240, 0, 3};
    PicaCompositionDrawReference draw;
    draw.drawId = 1;
    draw.target = target;
    draw.domain = 1;
    draw.layer = 1;
    draw.provenance = 1;
    const PicaCompositionSequenceView sequence{
        .schema = 5, .sequenceId = 41, .draws = &draw, .drawCount = 1, .purpose = PicaCompositionPurpose::Presentation};
    PicaCompositionSchedule schedule;
    std::string error;
    EXPECT_TRUE(schedule.Compile(sequence, &error)) << error;
    const Frelk::Renderer::ExtensionPassSchedulePlan plan = Frelk::Wexor::BuildPicaEffectPassSchedulePlan(
        ShadowGraph(), "DirectionalShadowMap", Frelk::Renderer::ExtensionContractKind::AuxiliaryOutput);
    const PicaCompositionStageAnchor* anchor = FindPicaEffectPassAnchor(schedule, plan, target);
    EXPECT_NE(anchor, nullptr);
    if (anchor == nullptr) {
        return {};
    }
    const PicaExtensionScheduleBoundary boundary = BuildPicaExtensionScheduleBoundary(schedule, *anchor);
    const Frelk::Renderer::ExtensionPassScheduleResolution resolution = plan.Resolve(boundary);
    EXPECT_EQ(resolution.status, Frelk::Renderer::ExtensionPassScheduleStatus::Authorized);
    EXPECT_EQ(resolution.authorization.stage, 3);
    return {resolution.authorization, boundary.surface};
}

// The receiver's visibility at each position (view space, here world space) with a normal facing up: the
// receiver shader's own declarations over the atlas read back and the block packed from the history.
std::string ReceiverShader() {
    return "#version 450\n"
           "layout(set=0,binding=1,std430) readonly buffer Cases { vec4 cases[]; };\n"
           "layout(location=0) out vec4 result;\n"
           "vec3 pica_view;\n" +
           std::string(Frelk::Wexor::PicaDirectionalShadowLightingDeclarations()) +
           "void main() {\n"
           "    vec3 position = cases[int(gl_FragCoord.x)].xyz;\n"
           "    pica_view = -position;\n"
           "    result = vec4(pica_vsm_visibility(position, vec3(0.0), vec3(0.0), vec3(0.0, 1.0, 0.0)));\n"
           "}\n";
}

class PassLavapipeDirectionalShadowMap : public wexor::test::PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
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
        PicaSceneDrawRecordDesc d =
            wexor::test::ResolvedShadowCasterDraw(1, kNamespace, kColorAddress, source, kFragment);
        d.shadowCaster = {bounds, casterIdentity, false, 7, 1, 0x77, 0};
        d.lightSnapshots.directionalLights = sceneLights;
        d.lightSnapshots.roomShadowShells = rooms;
        // The main pass writes the room's depth: a room shell candidate when the scene has shells.
        d.resolvedMaterialState.depthTestEnabled = true;
        d.resolvedMaterialState.depthWriteEnabled = true;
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
        desc.surfaceIdentity = anchored.surface;
        desc.authorization = anchored.authorization;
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
    // run downward from the tile's top as light-space y rises, as the receivers read them.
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
        texel.y = 134 * (physical / perRow) + 3 + static_cast<std::uint32_t>(fy * 128.0);
        texel.depth = static_cast<float>(light[2]);
        return texel;
    }

    // The stored depth is the light-space depth pushed away from the light by the depth bias: the square
    // is tilted against the light, so the slope term adds about two millionths at these settings.
    static void ExpectBiasedDepth(float stored, float depth) {
        EXPECT_GE(stored, depth - 5e-7f);
        EXPECT_LE(stored, depth + 4e-6f);
    }

    // The receiver's visibility at each world position: the receiver shader on the offscreen device, over
    // the history's atlas read back and the block packed from the history as every receiving draw binds it.
    std::vector<float> Receive(const Frelk::Wexor::NriDirectionalShadowHistorySnapshot& snapshot,
                               const std::vector<std::array<float, 3>>& positions) {
        namespace vulkan = wexor::test::vulkan;
        std::vector<std::uint32_t> spirv;
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(ReceiverShader(), vulkan::ShaderStage::Fragment,
                                                 "directional_shadow_receiver.frag", &spirv));
        std::string error;
        const std::unique_ptr<vulkan::OffscreenVulkanRunner> runner = vulkan::OffscreenVulkanRunner::Create(&error);
        EXPECT_NE(runner, nullptr) << error;
        if (runner == nullptr || spirv.empty()) {
            return {};
        }
        Frelk::RendererDuomar::PicaDirectionalShadowHistoryState state;
        state.displayedLayout = snapshot.layout;
        state.pageTable = snapshot.pageTable;
        state.olderLayout = snapshot.olderLayout;
        state.weight = snapshot.weight;
        state.layoutsAcross = snapshot.layoutsAcross;
        state.displayedColumn = snapshot.displayedColumn;
        state.lightDirection = snapshot.lightDirection;
        state.frameId = snapshot.frameId;
        state.strength = snapshot.strength;
        state.bias = snapshot.bias;
        state.pcfRadius = snapshot.pcfRadius;
        state.normalBias = snapshot.normalBias;
        const std::array<float, 16> viewToWorld{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const Frelk::RendererDuomar::PicaDirectionalShadowReceiverUniforms block =
            Frelk::RendererDuomar::PackPicaDirectionalShadowReceiverUniforms(viewToWorld, state);

        const std::vector<float> atlas = ReadAtlas(snapshot);
        vulkan::OffscreenUintImage atlasImage;
        atlasImage.binding = 10;
        atlasImage.width = snapshot.layoutsAcross * snapshot.layout.resolution;
        atlasImage.height = snapshot.layout.resolution;
        atlasImage.texels.resize(atlas.size());
        std::memcpy(atlasImage.texels.data(), atlas.data(), atlas.size() * 4);
        vulkan::OffscreenUintImage contact;
        contact.binding = 29;
        contact.width = contact.height = 1;
        contact.texels = {0x3f800000u};
        std::vector<std::array<float, 4>> cases;
        for (const auto& p : positions) {
            cases.push_back({p[0], p[1], p[2], 1.0f});
        }
        vulkan::OffscreenDraw draw;
        draw.fragment_spirv = spirv;
        draw.width = static_cast<std::uint32_t>(positions.size());
        draw.height = 1;
        draw.format = vulkan::ColorFormat::Rgba32F;
        draw.uniform_binding = 12;
        draw.uniform_data.resize(sizeof(block));
        std::memcpy(draw.uniform_data.data(), &block, sizeof(block));
        draw.storage_data.resize(cases.size() * 16);
        std::memcpy(draw.storage_data.data(), cases.data(), draw.storage_data.size());
        draw.r32f_images = {atlasImage, contact};
        vulkan::OffscreenImage out;
        EXPECT_TRUE(runner->Draw(draw, out, &error)) << error;
        std::vector<float> visibility;
        for (std::uint32_t x = 0; x < positions.size() && !out.pixels.empty(); ++x) {
            visibility.push_back(out.Float(x, 0, 0));
        }
        return visibility;
    }

    // A second copy of the vertex uniforms at `offset` in the uniform buffer whose model rows move the
    // square by `shift`: the same geometry drawn elsewhere by a second draw.
    std::vector<std::uint8_t> MovedUniforms(std::uint32_t offset, const std::array<float, 3>& shift) {
        std::vector<std::uint8_t> bytes = vertexUniforms;
        for (std::uint32_t r = 0; r < 3; ++r) {
            std::memcpy(bytes.data() + kRegisters + 16 * (20 + r) + 12, &shift[r], 4);
        }
        std::memcpy(static_cast<std::uint8_t*>(uniformMapped) + offset, bytes.data(), bytes.size());
        return bytes;
    }

    // A scene light record of one lit main light `degrees` above the horizon.
    static std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> MainLight(float degrees) {
        auto lights = std::make_shared<Frelk::RendererDuomar::PicaSceneDirectionalLights>();
        const float radians = degrees * 3.14159265f / 180.0f;
        lights->lights[0] = {5, {std::cos(radians) * 0.8f, std::sin(radians), std::cos(radians) * 0.6f}, {1, 1, 1}};
        lights->count = 1;
        lights->continuityEpoch = 3;
        return lights;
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
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> sceneLights;
    std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShellScene> rooms;
    PicaSceneFrame sceneFrame;
    NativeSceneView view;
    EffectPassBarrierPlan plan = MapPlan();
    Anchored anchored = StageThreeAuthorization();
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

namespace {

// Ground points below the caster along the light are darker than ground points beside its shadow, which
// the map leaves at full visibility; the darkening is the published strength's.
TEST_F(PassLavapipeDirectionalShadowMap, AReceiverUnderTheCasterIsDarkerThanOneBesideIt) {
    Frame(5);
    ASSERT_TRUE(pass.ExecuteMap(Desc(5), view, plan));
    const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 5);
    ASSERT_TRUE(snapshot.has_value());
    // The key light points toward its source (0.3, 1, 0.2): the square's shadow on the ground at y = -3
    // is the square moved by -3 x (0.3, 1, 0.2).
    const std::array<float, 3> shadowCentre{kCentre[0] - 0.9f, -3.0f, kCentre[2] - 0.6f};
    std::vector<std::array<float, 3>> positions;
    for (const auto& offset : std::vector<std::array<float, 2>>{{0, 0}, {-4, -4}, {4, 3}, {-3, 4}}) {
        positions.push_back({shadowCentre[0] + offset[0], -3.0f, shadowCentre[2] + offset[1]});
    }
    const std::size_t shadowed = positions.size();
    for (const auto& offset : std::vector<std::array<float, 2>>{{-14, 0}, {14, 0}, {0, 14}, {0, -14}}) {
        positions.push_back({shadowCentre[0] + offset[0], -3.0f, shadowCentre[2] + offset[1]});
    }
    const std::vector<float> visibility = Receive(*snapshot, positions);
    ASSERT_EQ(visibility.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(testing::Message() << positions[i][0] << ", " << positions[i][2]);
        if (i < shadowed) {
            EXPECT_NEAR(visibility[i], 1.0f - snapshot->strength, 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(visibility[i], 1.0f);
        }
    }
    EXPECT_GT(snapshot->strength, 0.5f);
}

// With the environment following the scene's main light, that light's height decides the strength: a
// light 0.5 degrees above the horizon still renders the map, but the receivers see no shadow; at 30
// degrees the shadow has the settings' strength.
TEST_F(PassLavapipeDirectionalShadowMap, AMainLightJustAboveTheHorizonRendersTheMapAtStrengthZero) {
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    environment.enabled = true;
    environment.keyLightDirection = Frelk::RendererDuomar::KeyLightDirection::SceneMain;
    struct Case {
        float degrees;
        float strength;
    };
    std::uint64_t frameId = 5;
    for (const Case& c : {Case{0.5f, 0.0f}, Case{30.0f, Desc(0).settings.Strength}}) {
        SCOPED_TRACE(c.degrees);
        sceneLights = MainLight(c.degrees);
        Frame(frameId);
        NriDirectionalShadowExecuteDesc desc = Desc(frameId);
        desc.environment = &environment;
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan)) << int(pass.LastExecutionStage());
        EXPECT_EQ(pass.LastExecutionStage(), 7u);
        EXPECT_FALSE(pass.LastExecutionUsedNativeLight());
        EXPECT_GE(pass.LastCasterCount(), 1u);
        const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, frameId);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->frameId, frameId);
        EXPECT_NEAR(snapshot->strength, c.strength, 1e-6f);
        // The map follows the main light, not the desc's authored direction.
        const auto& d = pass.LastLightTelemetry().direction;
        const float radians = c.degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(d[1], std::sin(radians), 1e-3f);
        ++frameId;
    }
}

// In a scene whose environment asks for interior shells, the room's opaque draws give way to the room's
// shell: a box around the square whose top face, six units above it, is what the light sees first.
TEST_F(PassLavapipeDirectionalShadowMap, ABoxRoomWithInteriorShellsDrawsItsShellInsteadOfTheRoomDraws) {
    auto shell = std::make_shared<Frelk::RendererDuomar::RoomShadowShell>();
    shell->room_key = 9;
    shell->digest = 9 * 31 + 7;
    shell->resolution = 512;
    shell->interior = true;
    const float x0 = kCentre[0] - 4, x1 = kCentre[0] + 4, z0 = kCentre[2] - 4, z1 = kCentre[2] + 4;
    shell->positions = {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1},
                        {x0, 6, z0}, {x1, 6, z0}, {x0, 6, z1}, {x1, 6, z1}};
    shell->indices = {0, 1, 2, 2, 1, 3, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                      2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 5, 3, 3, 5, 7};
    shell->sector_masks.assign(shell->indices.size() / 3, 0);  // no face masked from any sector
    shell->bounds_min = {x0, 0, z0};
    shell->bounds_max = {x1, 6, z1};
    shell->has_bounds = true;
    auto scene = std::make_shared<Frelk::RendererDuomar::RoomShadowShellScene>();
    scene->identity = 77;
    scene->instances.push_back({shell->room_key, shell, true});
    ASSERT_TRUE(scene->Ready());
    rooms = scene;

    struct Case {
        const char* name;
        Frelk::RendererDuomar::ShadowCasterFaces faces;
        float height;  // of what the light sees first above the box's centre
    };
    const Case cases[] = {
        {"native faces", Frelk::RendererDuomar::ShadowCasterFaces::Native, 0.0f},
        {"interior shells", Frelk::RendererDuomar::ShadowCasterFaces::InteriorShells, 6.0f},
    };
    std::uint64_t frameId = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::RendererDuomar::PicaEnvironmentLighting environment;
        environment.enabled = true;
        environment.shadowCasterFaces = c.faces;
        Frame(frameId);
        NriDirectionalShadowExecuteDesc desc = Desc(frameId);
        desc.environment = &environment;
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan)) << int(pass.LastExecutionStage());
        EXPECT_GE(pass.LastCasterCount(), 1u);
        const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, frameId);
        ASSERT_TRUE(snapshot.has_value());
        const std::vector<float> atlas = ReadAtlas(*snapshot);
        const std::uint32_t width = snapshot->layoutsAcross * snapshot->layout.resolution;
        const Texel top = Project(*snapshot, {kCentre[0], c.height, kCentre[2]});
        ASSERT_TRUE(top.mapped);
        ExpectBiasedDepth(atlas[std::size_t{top.y} * width + top.x], top.depth);
        ++frameId;
    }
}

// Ten frames of a turning, then steady light under synchronisation validation (any message fails the
// test): no frame emits more graph transitions than it planned (the graph's plan for one execution, the
// page-atlas entry once more per further layout atlas), every texture is left where the plan says (the
// read-backs start from shader read), and a receiver reading a blended frame still sees the shadow.
TEST_F(PassLavapipeDirectionalShadowMap, TenFramesStaySilentAndEmitNoMoreTransitionsThanPlanned) {
    ASSERT_TRUE(plan.Valid());
    std::array<float, 3> direction{0.3f, 1.0f, 0.2f};
    std::uint64_t frameId = 5;
    std::uint32_t emitted = 0;
    bool blendReceived = false;
    for (int frame = 0; frame < 10; ++frame, ++frameId) {
        SCOPED_TRACE(frame);
        if (frame >= 1 && frame <= 5) {
            const float radians = static_cast<float>(frame) * 3.14159265f / 180.0f;
            direction = {0.3f * std::cos(radians) - 0.2f * std::sin(radians), 1.0f,
                         0.3f * std::sin(radians) + 0.2f * std::cos(radians)};
        }
        Frame(frameId);
        NriDirectionalShadowExecuteDesc desc = Desc(frameId);
        desc.keyLightDirection = direction;
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan)) << int(pass.LastExecutionStage());
        const auto& barriers = pass.LastShadowMapBarrierExecution();
        EXPECT_GE(barriers.PlannedGraphTransitionCount(), plan.graphTransitionsPerExecution);
        emitted += barriers.EmittedGraphTransitionCount();
        EXPECT_LE(barriers.EmittedGraphTransitionCount(), barriers.PlannedGraphTransitionCount())
            << "layouts across " << pass.FindLatestHistory(kNamespace, kColorAddress, frameId)->layoutsAcross;
        // While an older layout is blended in, the receiver reads both layouts' columns of the wide atlas:
        // the ground under the caster stays dark and the ground beside it lit.
        const auto blending = pass.FindLatestHistory(kNamespace, kColorAddress, frameId);
        if (!blendReceived && blending.has_value() && blending->olderLayout != nullptr && blending->weight < 1.0f) {
            blendReceived = true;
            const std::array<float, 3> under{kCentre[0] - 3.0f * direction[0], -3.0f, kCentre[2] - 3.0f * direction[2]};
            const std::vector<float> visibility = Receive(*blending, {under, {under[0] + 14.0f, -3.0f, under[2]}});
            ASSERT_EQ(visibility.size(), 2u);
            EXPECT_NEAR(visibility[0], 1.0f - blending->strength, 1e-3f);
            EXPECT_FLOAT_EQ(visibility[1], 1.0f);
        }
    }
    EXPECT_TRUE(blendReceived);
    EXPECT_GT(emitted, 0u);
    const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, frameId - 1);
    ASSERT_TRUE(snapshot.has_value());
    const std::vector<float> atlas = ReadAtlas(*snapshot);
    const Texel centre = Project(*snapshot, kCentre);
    ASSERT_TRUE(centre.mapped);
    ExpectBiasedDepth(atlas[std::size_t{centre.y} * snapshot->layoutsAcross * snapshot->layout.resolution + centre.x],
                      centre.depth);
}

// A record that reaches the binding some other way than the scene frame's Record: each range one byte
// past its buffer is refused before any descriptor is made or any uniform slot taken; so is any caster
// once the frame slot's uniform slots are used up.
TEST_F(PassLavapipeDirectionalShadowMap, BindingARecordOneBytePastItsBufferWritesNothing) {
    Frame(5);
    ASSERT_EQ(sceneFrame.Draws().size(), 1u);
    const Frelk::RendererDuomar::PicaResolvedDrawRecord& recorded = sceneFrame.Draws()[0];
    // The recorded draw binds, taking one uniform slot and one descriptor.
    const auto first = pass.BindCasterForTesting(0, sceneFrame, recorded);
    ASSERT_TRUE(first.bound);
    struct Case {
        const char* name;
        void (*edit)(Frelk::RendererDuomar::PicaResolvedDrawRecord&);
    };
    const Case cases[] = {
        {"vertex uniforms",
         [](auto& r) { r.uniformBufferSize = r.vertexUniformRange.offset + r.vertexUniformRange.size - 1; }},
        {"vertex uniforms moved",
         [](auto& r) { r.vertexUniformRange.offset = r.uniformBufferSize - r.vertexUniformRange.size + 1; }},
        {"vertex binding", [](auto& r) { r.vertexBufferSize = 63; }},
        {"16-bit indices", [](auto& r) { r.indexOffset = r.vertexBufferSize - 2 * r.elementCount + 1; }},
        {"index count", [](auto& r) { r.elementCount = (r.vertexBufferSize - r.indexOffset) / 2 + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::RendererDuomar::PicaResolvedDrawRecord record = recorded;
        c.edit(record);
        const auto refused = pass.BindCasterForTesting(0, sceneFrame, record);
        EXPECT_FALSE(refused.bound);
        EXPECT_EQ(refused.cursor, first.cursor);
        EXPECT_EQ(refused.perFrameDescriptors, first.perFrameDescriptors);
    }
    // The record as recorded still binds afterwards, into the next slot.
    auto again = pass.BindCasterForTesting(0, sceneFrame, recorded);
    EXPECT_TRUE(again.bound);
    EXPECT_EQ(again.cursor, first.cursor + 1);
    // The frame slot's 2,560 uniform slots used up, the next caster is refused with nothing written.
    while (again.bound && again.cursor < Frelk::Wexor::kDirectionalShadowArenaSlots) {
        again = pass.BindCasterForTesting(0, sceneFrame, recorded);
    }
    ASSERT_TRUE(again.bound);
    const auto exhausted = pass.BindCasterForTesting(0, sceneFrame, recorded);
    EXPECT_FALSE(exhausted.bound);
    EXPECT_EQ(exhausted.cursor, Frelk::Wexor::kDirectionalShadowArenaSlots);
    EXPECT_EQ(exhausted.perFrameDescriptors, again.perFrameDescriptors);
}

}  // namespace

namespace {

// Two squares in pages of their own on the finest level: moving the second redraws the pages it leaves
// and enters (and the coarser ones both share) while the first square's own page stays as drawn.
TEST_F(PassLavapipeDirectionalShadowMap, MovingOneOfTwoCastersRedrawsOnlyThePagesItTouches) {
    constexpr std::uint32_t kSecond = 2048;
    const auto frame = [&](std::uint64_t frameId, float shiftX, std::uint64_t identity) {
        // The last frame's work runs before its uniforms change.
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        const std::vector<std::uint8_t> moved = MovedUniforms(kSecond, {shiftX, 0.0f, 0.0f});
        sceneFrame.BeginFrame(0, frameId);
        PicaSceneDrawRecordDesc first = Draw();
        ASSERT_EQ(sceneFrame.Record(first), PicaSceneRecordStatus::Recorded);
        PicaSceneDrawRecordDesc second = Draw();
        second.drawId = 2;
        second.vertexUniformRange = {kSecond, kVertexUniformBytes};
        second.vertexUniformBytes = moved;
        second.shadowCaster.contentIdentity = identity;
        second.shadowCaster.objectIdentity = 0x78;
        second.shadowCaster.bounds.min[0] += shiftX;
        second.shadowCaster.bounds.max[0] += shiftX;
        ASSERT_EQ(sceneFrame.Record(second), PicaSceneRecordStatus::Recorded);
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
        ASSERT_TRUE(pass.ExecuteMap(Desc(frameId), view, plan)) << int(pass.LastExecutionStage());
    };
    frame(5, -80.0f, 0xBEEF);
    const std::uint32_t bothDrawn = pass.LastCasterCount();
    EXPECT_GE(bothDrawn, 2u);
    frame(6, -84.0f, 0xBEF0);
    const std::uint32_t redrawn = pass.LastCasterCount();
    EXPECT_GE(redrawn, 1u);
    EXPECT_LT(redrawn, bothDrawn) << "the first square's own page is not drawn again";
    EXPECT_GE(pass.LastLightTelemetry().pages.upToDate, 1u);

    const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 6);
    ASSERT_TRUE(snapshot.has_value());
    const std::vector<float> atlas = ReadAtlas(*snapshot);
    const std::uint32_t width = snapshot->layoutsAcross * snapshot->layout.resolution;
    for (const std::array<float, 3>& centre :
         {kCentre, std::array<float, 3>{kCentre[0] - 84.0f, kCentre[1], kCentre[2]}}) {
        SCOPED_TRACE(centre[0]);
        const Texel texel = Project(*snapshot, centre);
        ASSERT_TRUE(texel.mapped);
        ExpectBiasedDepth(atlas[std::size_t{texel.y} * width + texel.x], texel.depth);
    }
}

}  // namespace

namespace {

// Contact shadows after the map: a perspective camera at the origin looking down -z sees a floor and a
// wall standing on it (both casters); the contact depth holds them and the dispatch writes the contact
// output the receivers sample for that frame only.
class PassLavapipeDirectionalShadowContact : public PassLavapipeDirectionalShadowMap {
protected:
    void SetUp() override {
        PassLavapipeDirectionalShadowMap::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        plan.outputs[2] = {EffectResource::DirectionalShadowAuxiliary, ResourceAccess::ComputeStorage,
                           ResourceAccess::ShaderRead, 1, ResourceAccess::Undefined};
        plan.outputCount = 3;
        plan.managedOutputCount = 3;
        plan.shaderReadableOutputCount = 3;
        plan.graphTransitionsPerExecution = 8;
        WritePerspective();
        // The floor below the camera: y = -4, x in -8..8, z in -24..-8.
        WriteGeometry({0.0f, -4.0f, -16.0f});
        floorBounds = bounds;
        wallBuffer =
            HostBuffer(kVertexBytes, ::nri::BufferUsage::VERTEX_BUFFER | ::nri::BufferUsage::INDEX_BUFFER, wallMapped);
        // The wall standing on it: z = -12, x in -1..1, y in -4..-1.5, facing the camera.
        const float vertices[4][4] = {{-1.0f, -4.0f, -12.0f, 1.0f},
                                      {1.0f, -4.0f, -12.0f, 1.0f},
                                      {-1.0f, -1.5f, -12.0f, 1.0f},
                                      {1.0f, -1.5f, -12.0f, 1.0f}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(wallMapped, vertices, sizeof(vertices));
        std::memcpy(static_cast<std::uint8_t*>(wallMapped) + 64, indices, sizeof(indices));
    }
    void TearDown() override {
        if (core != nullptr && wallBuffer != nullptr) {
            nri->Submit();
            EXPECT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
            pass.Shutdown();
            context.ForgetBuffer(Native(wallBuffer));
            core->DestroyBuffer(wallBuffer);
            wallBuffer = nullptr;
        }
        PassLavapipeDirectionalShadowMap::TearDown();
    }

    // Projection rows c0..c3 of a 60-degree camera with near 0.5 and far 100 (clip z 0..1).
    void WritePerspective() {
        const float f = 1.0f / std::tan(0.5f);
        const float aspect = float(kWidth) / float(kHeight);
        const float n = 0.5f, fa = 100.0f;
        const std::array<std::array<float, 4>, 4> rows{
            {{f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, fa / (n - fa), n * fa / (n - fa)}, {0, 0, -1, 0}}};
        for (std::uint32_t r = 0; r < 4; ++r) {
            std::memcpy(vertexUniforms.data() + kRegisters + 16 * r, rows[r].data(), 16);
        }
        std::memcpy(uniformMapped, vertexUniforms.data(), vertexUniforms.size());
    }

    void ContactFrame(std::uint64_t frameId) {
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        sceneFrame.BeginFrame(0, frameId);
        PicaSceneDrawRecordDesc floor = Draw();
        floor.shadowCaster.bounds = floorBounds;
        ASSERT_EQ(sceneFrame.Record(floor), PicaSceneRecordStatus::Recorded);
        PicaSceneDrawRecordDesc wall = Draw();
        wall.drawId = 2;
        wall.vertexBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(Native(wallBuffer));
        wall.shadowCaster = {{{-1.0f, -4.0f, -12.5f}, {1.0f, -1.5f, -11.5f}, true}, 0xBEEF, false, 8, 1, 0x78, 0};
        ASSERT_EQ(sceneFrame.Record(wall), PicaSceneRecordStatus::Recorded);
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
    }

    NriDirectionalShadowExecuteDesc ContactDesc(std::uint64_t frameId) const {
        NriDirectionalShadowExecuteDesc desc = Desc(frameId);
        desc.settings.ContactShadows.Enabled = true;
        desc.settings.ContactShadows.HalfResolution = false;
        desc.settings.ContactShadows.Blur = 0.0f;
        desc.keyLightDirection = {1.0f, 0.5f, -0.5f};
        desc.width = kWidth;
        desc.height = kHeight;
        return desc;
    }

    std::vector<float> ReadContact(const Frelk::Wexor::NriDirectionalShadowHistorySnapshot& snapshot) {
        const std::vector<std::uint8_t> bytes =
            Read(snapshot.contactImage, ResourceAccess::ShaderRead, snapshot.contactWidth, snapshot.contactHeight, 1);
        std::vector<float> values(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            values[i] = bytes[i] / 255.0f;
        }
        return values;
    }

    // The contact image texel a world point lands on (camera at the origin; rows follow clip y upward, as
    // the dispatch and the receivers read them).
    std::array<std::uint32_t, 2> Pixel(const std::array<float, 3>& p, std::uint32_t w, std::uint32_t h) const {
        const float f = 1.0f / std::tan(0.5f);
        const float aspect = float(kWidth) / float(kHeight);
        const float x = f / aspect * p[0] / -p[2];
        const float y = f * p[1] / -p[2];
        return {static_cast<std::uint32_t>((x * 0.5f + 0.5f) * float(w)),
                static_cast<std::uint32_t>((y * 0.5f + 0.5f) * float(h))};
    }

    static constexpr std::uint32_t kWidth = 320;
    static constexpr std::uint32_t kHeight = 240;
    ::nri::Buffer* wallBuffer = nullptr;
    void* wallMapped = nullptr;
    Frelk::RendererDuomar::ShadowBounds floorBounds;
};

TEST_F(PassLavapipeDirectionalShadowContact, TheWallDarkensTheFloorAlongTheLightForTheRenderedFrameOnly) {
    ContactFrame(5);
    ASSERT_TRUE(pass.ExecuteMap(ContactDesc(5), view, plan));
    ASSERT_TRUE(pass.ContactShadowsSupported());
    const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 5);
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->contactValid);
    ASSERT_NE(snapshot->contactImage, VK_NULL_HANDLE);
    EXPECT_EQ(snapshot->contactWidth, kWidth);
    EXPECT_EQ(snapshot->contactHeight, kHeight);
    const std::vector<float> contact = ReadContact(*snapshot);
    const auto at = [&](const std::array<float, 3>& p) {
        const auto [x, y] = Pixel(p, kWidth, kHeight);
        return contact[std::size_t{y} * kWidth + x];
    };
    // The light comes from the right, high and from beyond the wall: the wall's shadow falls on the floor
    // in front of it, shifted left. From z = -10.5 the ray to the light meets the wall (z = -12) 3 units on,
    // at x + 3 and y = -2.5: inside the wall for x in -4..-2. Beside that band, and far from the wall, the
    // floor stays lit.
    float darkest = 1.0f;
    for (float x = -3.6f; x <= -2.4f; x += 0.1f) {
        darkest = std::min(darkest, at({x, -4.0f, -10.5f}));
    }
    EXPECT_LT(darkest, 0.5f);
    EXPECT_EQ(at({1.5f, -4.0f, -10.5f}), 1.0f);
    EXPECT_EQ(at({-6.0f, -4.0f, -14.0f}), 1.0f);
    EXPECT_EQ(at({5.0f, -4.0f, -9.0f}), 1.0f);
    EXPECT_EQ(contact[0], 1.0f) << "a corner below the floor's near edge, where nothing was drawn";

    // Receivers get the contact members only for the frame they were rendered for.
    const auto later = pass.FindLatestHistory(kNamespace, kColorAddress, 6);
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE(later->contactValid);
    EXPECT_EQ(later->contactImage, VK_NULL_HANDLE);

    // Opacity 0: every written pixel is lit.
    ContactFrame(6);
    NriDirectionalShadowExecuteDesc clear = ContactDesc(6);
    clear.settings.ContactShadows.Opacity = 0.0f;
    ASSERT_TRUE(pass.ExecuteMap(clear, view, plan));
    const auto cleared = pass.FindLatestHistory(kNamespace, kColorAddress, 6);
    ASSERT_TRUE(cleared.has_value() && cleared->contactValid);
    const std::vector<float> lit = ReadContact(*cleared);
    EXPECT_EQ(*std::min_element(lit.begin(), lit.end()), 1.0f);
}

TEST_F(PassLavapipeDirectionalShadowContact, TexturesFollowTheSizeAndOneTargetPerFrameSlotGetsThem) {
    ContactFrame(5);
    NriDirectionalShadowExecuteDesc desc = ContactDesc(5);
    desc.settings.ContactShadows.HalfResolution = true;
    desc.width = 1281;
    desc.height = 721;
    ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 5);
    ASSERT_TRUE(snapshot.has_value() && snapshot->contactValid);
    EXPECT_EQ(snapshot->contactWidth, 641u);
    EXPECT_EQ(snapshot->contactHeight, 361u);
    const VkImage first = snapshot->contactImage;

    // A second execution in the same frame id and slot finds the slot's contact set used: no contact
    // shadows, and the map itself still succeeds.
    ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    EXPECT_FALSE(pass.FindLatestHistory(kNamespace, kColorAddress, 5)->contactValid);

    // The same size in the next frame reuses the textures.
    ContactFrame(6);
    desc.frameIndex = 6;
    ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 6);
    ASSERT_TRUE(snapshot.has_value() && snapshot->contactValid);
    EXPECT_EQ(snapshot->contactImage, first);

    // Full resolution: both replaced, the old ones kept until two frames later.
    ContactFrame(7);
    desc.frameIndex = 7;
    desc.settings.ContactShadows.HalfResolution = false;
    ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, 7);
    ASSERT_TRUE(snapshot.has_value() && snapshot->contactValid);
    EXPECT_EQ(snapshot->contactWidth, 1281u);
    EXPECT_EQ(snapshot->contactHeight, 721u);
    EXPECT_NE(snapshot->contactImage, first);
    EXPECT_TRUE(context.OwnsTexture(first)) << "retired, not yet destroyed";
    for (std::uint64_t frameId = 8; frameId <= 10; ++frameId) {
        ContactFrame(frameId);
        desc.frameIndex = frameId;
        ASSERT_TRUE(pass.ExecuteMap(desc, view, plan));
    }
    EXPECT_FALSE(context.OwnsTexture(first));
}

// The same frames on a device whose R8_UNORM offers no storage image (a test layer withdraws the feature
// from lavapipe, in an entry of its own): the map still renders, the contact step never runs, and the
// receivers get no contact members. The tests above show them with the feature.
class PassLavapipeWithoutR8Storage : public PassLavapipeDirectionalShadowContact {
protected:
    const char* IsolatedEntry() const override { return "frelk_passes_lavapipe_without_r8_storage"; }
};

TEST_F(PassLavapipeWithoutR8Storage, TheMapRendersAndTheContactStepNeverRuns) {
    // The layer is in the chain: R8_UNORM lost its storage feature and kept the others, and a format
    // beside it kept its storage feature, through both queries.
    VkFormatProperties r8{};
    vkGetPhysicalDeviceFormatProperties(PhysicalDevice(), VK_FORMAT_R8_UNORM, &r8);
    EXPECT_EQ(r8.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, 0u);
    EXPECT_NE(r8.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0u);
    VkFormatProperties2 r8Second{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    vkGetPhysicalDeviceFormatProperties2(PhysicalDevice(), VK_FORMAT_R8_UNORM, &r8Second);
    EXPECT_EQ(r8Second.formatProperties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, 0u);
    VkFormatProperties rg8{};
    vkGetPhysicalDeviceFormatProperties(PhysicalDevice(), VK_FORMAT_R8G8_UNORM, &rg8);
    EXPECT_NE(rg8.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, 0u);

    for (std::uint64_t frameId = 5; frameId <= 6; ++frameId) {
        SCOPED_TRACE(frameId);
        ContactFrame(frameId);
        ASSERT_TRUE(pass.ExecuteMap(ContactDesc(frameId), view, plan));
        EXPECT_FALSE(pass.ContactShadowsSupported());
        const auto snapshot = pass.FindLatestHistory(kNamespace, kColorAddress, frameId);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->frameId, frameId);
        EXPECT_FALSE(snapshot->contactValid);
        EXPECT_EQ(snapshot->contactImage, VK_NULL_HANDLE) << "no contact texture is made";
        EXPECT_EQ(snapshot->contactView, VK_NULL_HANDLE);
        EXPECT_EQ(snapshot->contactWidth, 0u);
        EXPECT_EQ(snapshot->contactHeight, 0u);
        if (frameId == 5) {
            // The floor and the wall were drawn into the map.
            EXPECT_GE(pass.LastCasterCount(), 1u);
            const std::vector<float> atlas = ReadAtlas(*snapshot);
            EXPECT_LT(*std::min_element(atlas.begin(), atlas.end()), 1.0f);
        }
    }
}

}  // namespace

namespace {

// The caster stability trace from the pass, in its own processes (its switches are read once): with the
// trace on and no warm-up, two executions over an owned and an ownerless caster, then the pass goes away
// and prints what is pending. Ownerless draws are sampled only with the world switch.
class PassLavapipeCasterTrace : public PassLavapipeDirectionalShadowMap {
protected:
    const char* IsolatedEntry() const override {
        const char* entry = std::getenv("WEXOR_ISOLATED");
        return entry != nullptr && std::strcmp(entry, "frelk_passes_lavapipe_caster_trace_world") == 0
                   ? "frelk_passes_lavapipe_caster_trace_world"
                   : "frelk_passes_lavapipe_caster_trace";
    }

    void TraceFrame(std::uint64_t frameId) {
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        sceneFrame.BeginFrame(0, frameId);
        PicaSceneDrawRecordDesc owned = Draw();
        owned.shadowCaster.objectIdentity = 0x0000123400000007ull;
        owned.temporalIdentity = {1, 2, 3, 0, 44};
        ASSERT_EQ(sceneFrame.Record(owned), PicaSceneRecordStatus::Recorded);
        PicaSceneDrawRecordDesc world = Draw();
        world.drawId = 2;
        world.shadowCaster.objectIdentity = 0;
        world.shadowCaster.contentIdentity = 0xD00D;
        world.temporalIdentity = {0, 5, 6, 0, 55};
        ASSERT_EQ(sceneFrame.Record(world), PicaSceneRecordStatus::Recorded);
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
    }
};

TEST_F(PassLavapipeCasterTrace, TheDestructorPrintsThePendingOwnersLines) {
    ASSERT_TRUE(Frelk::Wexor::CasterTraceRequested());
    const bool world = Frelk::Wexor::CasterTraceWorldRequested();
    testing::internal::CaptureStderr();
    {
        NriDirectionalShadowPass traced;
        ASSERT_TRUE(traced.Initialize(PhysicalDevice(), Device(), context));
        for (std::uint64_t frameId = 5; frameId <= 6; ++frameId) {
            TraceFrame(frameId);
            ASSERT_TRUE(traced.ExecuteMap(Desc(frameId), view, plan));
        }
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    }
    const std::string output = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < output.size();) {
        const std::size_t end = output.find('\n', begin);
        const std::string line = output.substr(begin, end - begin);
        if (line.rfind("[shadow-caster", 0) == 0) {
            lines.push_back(line);
        }
        begin = end == std::string::npos ? output.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), world ? 3u : 2u) << output;
    EXPECT_EQ(lines[0], "[shadow-caster-trace] v=1 warmup=0 interval=120 clock=unix_ms");
    // Key order: the ownerless group (owner 0, grouped by its lifetime) first.
    const std::string& ownedLine = lines.back();
    EXPECT_NE(ownedLine.find(" owner=0000123400000007 actor=1234 lifetime=44 "), std::string::npos) << ownedLine;
    EXPECT_NE(ownedLine.find(" frame_first=5 frame_last=6 observed=2 pairs=1 unchanged=1 "), std::string::npos)
        << ownedLine;
    if (world) {
        EXPECT_NE(lines[1].find(" owner=0000000000000000 actor=0000 lifetime=55 "), std::string::npos) << lines[1];
    }
}

}  // namespace

namespace {

// The contact step keeps its casters' sets, views, inverses and pipeline lookups from one frame of a slot
// to the next. Over frames whose casters change one thing at a time, the contact output of the pass that
// keeps them equals, byte for byte, that of a fresh pass rendering the same frame with nothing kept.
class PassLavapipeKeptContactCasters : public PassLavapipeDirectionalShadowContact {
protected:
    struct Change {
        const char* what;
        std::uint64_t wallUniformOffset = 0;  // where the wall's vertex uniforms are read (2048: moved 1.5 in x)
        bool wallOnFloorBuffer = false;       // the wall drawn from the floor's vertex buffer
        bool remakeWall = false;              // the wall's buffer forgotten, destroyed and made again
        float wallX = 0.0f;                   // the wall's vertices shifted in x
    };

    void WriteWall(float dx) {
        const float vertices[4][4] = {{-1.0f + dx, -4.0f, -12.0f, 1.0f},
                                      {1.0f + dx, -4.0f, -12.0f, 1.0f},
                                      {-1.0f + dx, -1.5f, -12.0f, 1.0f},
                                      {1.0f + dx, -1.5f, -12.0f, 1.0f}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(wallMapped, vertices, sizeof(vertices));
        std::memcpy(static_cast<std::uint8_t*>(wallMapped) + 64, indices, sizeof(indices));
    }

    void ChangedFrame(std::uint64_t frameId, const Change& change) {
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        if (change.remakeWall) {
            context.ForgetBuffer(Native(wallBuffer));
            core->DestroyBuffer(wallBuffer);
            wallBuffer = HostBuffer(kVertexBytes, ::nri::BufferUsage::VERTEX_BUFFER | ::nri::BufferUsage::INDEX_BUFFER,
                                    wallMapped);
        }
        WriteWall(change.wallX);
        std::vector<std::uint8_t> moved = vertexUniforms;
        const std::array<float, 4> modelRow{1.0f, 0.0f, 0.0f, 1.5f};
        std::memcpy(moved.data() + kRegisters + 16 * 20, modelRow.data(), 16);
        std::memcpy(static_cast<std::uint8_t*>(uniformMapped) + 2048, moved.data(), moved.size());
        sceneFrame.BeginFrame(0, frameId);
        PicaSceneDrawRecordDesc floor = Draw();
        floor.shadowCaster.bounds = floorBounds;
        ASSERT_EQ(sceneFrame.Record(floor), PicaSceneRecordStatus::Recorded);
        PicaSceneDrawRecordDesc wall = Draw();
        wall.drawId = 2;
        wall.vertexUniformRange = {change.wallUniformOffset, kVertexUniformBytes};
        wall.vertexBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(
            Native(change.wallOnFloorBuffer ? vertexBuffer : wallBuffer));
        wall.shadowCaster = {{{-1.0f, -4.0f, -12.5f}, {1.0f, -1.5f, -11.5f}, true}, 0xBEEF, false, 8, 1, 0x78, 0};
        ASSERT_EQ(sceneFrame.Record(wall), PicaSceneRecordStatus::Recorded);
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
    }

    static std::size_t Differing(const std::vector<float>& a, const std::vector<float>& b) {
        std::size_t count = a.size() != b.size() ? std::max(a.size(), b.size()) : 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            count += a[i] != b[i] ? 1 : 0;
        }
        return count;
    }
    // Neighbouring waves of the dispatch may store the same texel: two runs of one frame on lavapipe were
    // seen to differ in one texel. A stale set moves or drops a caster: hundreds of texels.
    static constexpr std::size_t kRacingTexels = 2;

    std::vector<float> Rendered(Frelk::Wexor::NriDirectionalShadowPass& by, std::uint64_t frameId) {
        EXPECT_TRUE(by.ExecuteMap(ContactDesc(frameId), view, plan));
        const auto snapshot = by.FindLatestHistory(kNamespace, kColorAddress, frameId);
        if (!snapshot.has_value() || !snapshot->contactValid) {
            ADD_FAILURE() << "no contact output for frame " << frameId;
            return {};
        }
        return ReadContact(*snapshot);
    }
};

TEST_F(PassLavapipeKeptContactCasters, KeptCasterSetsGiveTheContactOutputOfAFreshPass) {
    // After the second frame each changes one thing the output shows (a fresh pass per frame costs about
    // a second).
    const std::vector<Change> changes{
        {"first frame"},
        {"nothing changed"},
        {"the wall moved within its buffer", 0, false, false, -1.0f},
        {"the wall's uniforms read from another range", 2048, false, false, -1.0f},
        {"the wall drawn from the floor's buffer", 2048, true, false, -1.0f},
        {"its own buffer made again", 2048, false, true, -1.0f},
    };
    std::vector<std::unique_ptr<Frelk::Wexor::NriDirectionalShadowPass>> fresh;
    std::vector<float> previous;
    std::uint64_t frameId = 5;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ChangedFrame(frameId, change);
        const std::vector<float> kept = Rendered(pass, frameId);
        fresh.push_back(std::make_unique<Frelk::Wexor::NriDirectionalShadowPass>());
        ASSERT_TRUE(fresh.back()->Initialize(PhysicalDevice(), Device(), context));
        const std::vector<float> plain = Rendered(*fresh.back(), frameId);
        ASSERT_FALSE(kept.empty());
        EXPECT_LE(Differing(kept, plain), kRacingTexels);
        if (frameId >= 7) {
            EXPECT_GT(Differing(kept, previous), 50u) << "the change must show for the comparison to prove anything";
        }
        previous = kept;
        ++frameId;
    }
    nri->Submit();
    ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    for (auto& made : fresh) {
        made->Shutdown();
    }
}

}  // namespace
