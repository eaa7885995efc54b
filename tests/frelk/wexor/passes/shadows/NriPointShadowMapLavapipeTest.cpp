// The point shadow maps rendered on the headless lavapipe device with validation and synchronisation
// validation: a real scene frame records caster squares (a vertex program in the generated programs' form
// with its hook layout, real uniform, vertex and index buffers) below placed lights of the environment, a
// scene view publishes them, and the pass draws each light's cube faces into the target's atlas. The atlas
// read back holds the caster's face depth where the face matrix puts it and 1.0 elsewhere; slots render
// again only when their light or a caster touching them changed.
#include <gtest/gtest.h>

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
#include "frelk/wexor/shadows/PointShadowLayout.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/frelk/wexor/passes/support/ShadowCasterDraw.h"

namespace {

using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using Frelk::RendererDuomar::PointShadowSlot;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NativeSceneView;
using Frelk::Wexor::NriDirectionalShadowPass;
using Frelk::Wexor::NriPointShadowExecuteDesc;
using Frelk::Wexor::PicaSceneDrawRecordDesc;
using Frelk::Wexor::PicaSceneFrame;
using Frelk::Wexor::PicaSceneRecordStatus;
using Frelk::Wexor::PointShadowHistorySnapshot;
using Frelk::Wexor::PointShadowMode;
using Frelk::Wexor::ResourceAccess;

constexpr std::uint64_t kNamespace = 0x51;
constexpr std::uint32_t kColorAddress = 0x18000000;
constexpr std::uint32_t kUniformBytes = 4096;
constexpr std::uint32_t kVertexUniformBytes = 1616;
constexpr std::uint32_t kRegisters = 80;     // the float registers' offset in the vertex uniform block
constexpr std::uint32_t kSquareBytes = 128;  // four vertices, then six indices
constexpr std::uint32_t kSquares = 2;
constexpr std::uint32_t kVertexBytes = kSquares * kSquareBytes;
constexpr float kHalf = 2.0f;
constexpr std::uint32_t kFace = 64;
constexpr std::uint32_t kTile = kFace + 4;
constexpr std::uint64_t kLightA = 0xA1;
constexpr std::uint64_t kLightB = 0xB2;
constexpr std::uint64_t kLightC = 0xC3;
// Light A above square 0 at the origin (the camera sits there too), light B above square 1 far away.
constexpr std::array<float, 3> kSquareA{0.0f, 0.0f, 0.0f};
constexpr std::array<float, 3> kSquareB{60.0f, 0.0f, 0.0f};
constexpr std::array<float, 3> kAboveA{0.0f, 5.0f, 0.0f};
constexpr std::array<float, 3> kAboveB{60.0f, 5.0f, 0.0f};
constexpr float kRadius = 20.0f;
constexpr std::uint32_t kDownFace = 3;  // -y
constexpr std::uint32_t kUpFace = 2;    // +y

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

// The graph's entry for the point atlas: drawn into as a depth attachment and left for the receivers.
EffectPassBarrierPlan PointPlan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::PointShadowMap, ResourceAccess::DepthStencilAttachment, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

// One caster square as the frame records it.
struct Square {
    std::array<float, 3> centre{};
    std::uint64_t identity = 0;
    bool dynamic = false;
};

// One placed light of the environment.
struct Placed {
    std::uint64_t id = 0;
    std::array<float, 3> position{};
    float radius = kRadius;
};

class PassLavapipePointShadowMap : public wexor::test::PassLavapipeTest {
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
        source = std::string(kDeclarations) + std::string(kMainBegin) + std::string(kMainBody) + "}\n";
        squares = {{kSquareA, 0xC0FFEE, false}, {kSquareB, 0xBEEF, false}};
        lights = {{kLightA, kAboveA}, {kLightB, kAboveB}};
    }
    void TearDown() override {
        if (core != nullptr) {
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

    // Identity projection, view and model rows: vertices are in world space, the camera at the origin.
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

    // Square i: a horizontal square of side 2 x kHalf around its centre, two indexed triangles.
    void WriteSquare(std::uint32_t i) {
        const std::array<float, 3>& c = squares[i].centre;
        const float x0 = c[0] - kHalf, x1 = c[0] + kHalf, z0 = c[2] - kHalf, z1 = c[2] + kHalf, y = c[1];
        const float vertices[4][4] = {{x0, y, z0, 1.0f}, {x1, y, z0, 1.0f}, {x0, y, z1, 1.0f}, {x1, y, z1, 1.0f}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        auto* base = static_cast<std::uint8_t*>(vertexMapped) + i * kSquareBytes;
        std::memcpy(base, vertices, sizeof(vertices));
        std::memcpy(base + 64, indices, sizeof(indices));
    }

    PicaSceneDrawRecordDesc Draw(std::uint32_t i) {
        const Square& square = squares[i];
        const std::array<float, 3>& c = square.centre;
        PicaSceneDrawRecordDesc d =
            wexor::test::ResolvedShadowCasterDraw(1 + i, targetNamespace, kColorAddress, source, kFragment);
        const Frelk::RendererDuomar::ShadowBounds bounds{
            {c[0] - kHalf, c[1] - 0.5f, c[2] - kHalf}, {c[0] + kHalf, c[1] + 0.5f, c[2] + kHalf}, true};
        d.shadowCaster = {bounds, square.identity, square.dynamic, 7 + i, 1, 0x77, 0};
        d.packedBindings = packedBindings;
        d.packedAttributes = packedAttributes;
        d.uniformBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(Native(uniformBuffer));
        d.uniformBufferSize = kUniformBytes;
        d.vertexUniformRange = {0, kVertexUniformBytes};
        d.vertexUniformBytes = vertexUniforms;
        d.vertexBuffer = reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(Native(vertexBuffer));
        d.vertexBufferSize = kVertexBytes;
        bindings[i] = {{0, i * kSquareBytes, 64, 16}};
        d.vertexBufferBindings = bindings[i];
        d.indexed = true;
        d.indexOffset = i * kSquareBytes + 64;
        d.elementCount = 6;
        d.perspective = perspective;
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

    NriPointShadowExecuteDesc Desc(std::uint64_t frameId) const {
        NriPointShadowExecuteDesc desc;
        desc.frameSlot = 0;
        desc.frameIndex = frameId;
        desc.targetKey = {targetNamespace, kColorAddress};
        desc.surfaceIdentity = {{targetNamespace, kColorAddress, 0x5EED}};
        desc.authorization = {
            Frelk::Renderer::StableExtensionPassId("PointShadowMap"), 9, desc.surfaceIdentity, 3, 0, 1};
        desc.settings.Mode = PointShadowMode::CubeMaps;
        desc.settings.Resolution = kFace;
        desc.settings.MaxLights = 2;
        desc.settings.Range = 1.0f;
        desc.settings.Strength = 0.75f;
        desc.environment.enabled = true;
        desc.environment.nativeLocalStrength = 0.0f;
        desc.environment.placedLightCount = static_cast<std::uint32_t>(lights.size());
        for (std::size_t i = 0; i < lights.size(); ++i) {
            Frelk::RendererDuomar::PicaPlacedLight& light = desc.environment.placedLights[i];
            light.identity = lights[i].id;
            light.positionWorld = lights[i].position;
            light.reach = lights[i].radius;
            light.linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
            light.castShadows = true;
        }
        return desc;
    }

    // Begins the frame, records the squares and publishes the view. As in the renderer, the slot's previous
    // frame has completed when the slot records again.
    void Frame(std::uint64_t frameId) {
        nri->Submit();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        sceneFrame.BeginFrame(0, frameId);
        for (std::uint32_t i = 0; i < squares.size(); ++i) {
            WriteSquare(i);
            ASSERT_EQ(sceneFrame.Record(Draw(i)), PicaSceneRecordStatus::Recorded);
            // The frame casts only from draws with a perspective camera.
            ASSERT_EQ(sceneFrame.DirectionalShadowCaster(i), perspective);
        }
        ASSERT_TRUE(view.Publish(frameId, sceneFrame, std::nullopt));
    }

    bool Execute(std::uint64_t frameId) {
        Frame(frameId);
        return pass.ExecutePointMaps(Desc(frameId), view, plan);
    }

    PointShadowHistorySnapshot Latest(std::uint64_t frameId) const {
        return pass.FindLatestPointHistory(targetNamespace, kColorAddress, frameId);
    }

    std::vector<float> ReadAtlas(const PointShadowHistorySnapshot& snapshot) {
        return Floats(Read(snapshot.atlas, ResourceAccess::ShaderRead, snapshot.layout.atlasWidth,
                           snapshot.layout.atlasHeight, 4, 0, VK_IMAGE_ASPECT_DEPTH_BIT));
    }

    // The face depth of a world point under the face's matrix.
    static float FaceDepth(const PointShadowHistorySnapshot& snapshot, std::uint32_t slot, std::uint32_t face,
                           const std::array<float, 3>& p) {
        const std::array<float, 16> m =
            Frelk::RendererDuomar::BuildPointShadowFaceMatrix(snapshot.slots[slot], face, snapshot.layout);
        double clip[4];
        for (int r = 0; r < 4; ++r) {
            clip[r] = double{m[r]} * p[0] + double{m[4 + r]} * p[1] + double{m[8 + r]} * p[2] + m[12 + r];
        }
        return static_cast<float>(clip[2] / clip[3]);
    }

    std::uint32_t Rendered() const { return pass.LastPointTelemetry().renderedLights; }

public:  // the cases' tables edit the scene through the fixture
    NriDirectionalShadowPass pass;
    const ::nri::CoreInterface* core = nullptr;
    ::nri::Buffer* uniformBuffer = nullptr;
    ::nri::Buffer* vertexBuffer = nullptr;
    void* uniformMapped = nullptr;
    void* vertexMapped = nullptr;
    std::vector<std::uint8_t> vertexUniforms;
    std::string source;
    std::vector<Square> squares;
    std::vector<Placed> lights;
    std::uint64_t targetNamespace = kNamespace;
    bool perspective = true;
    std::array<std::vector<Frelk::RendererDuomar::PicaSceneVertexBufferBinding>, kSquares> bindings;
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexBinding> packedBindings{{0, 16, 0}};
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes{{0, 0, 0, 3, 4, 0}};
    PicaSceneFrame sceneFrame;
    NativeSceneView view;
    EffectPassBarrierPlan plan = PointPlan();
};

TEST_F(PassLavapipePointShadowMap, EachLightsFacesHoldItsCastersDepthAndAStaticSceneRendersOnce) {
    ASSERT_TRUE(Execute(5));
    const Frelk::Wexor::PointShadowTelemetry& telemetry = pass.LastPointTelemetry();
    EXPECT_EQ(telemetry.candidateLights, 2u);
    EXPECT_EQ(telemetry.selectedLights, 2u);
    EXPECT_EQ(telemetry.renderedLights, 2u);
    EXPECT_GE(telemetry.casterDraws, 2u);
    EXPECT_EQ(telemetry.atlasBytes, std::uint64_t{6 * kTile} * 2 * kTile * 4);

    const PointShadowHistorySnapshot snapshot = Latest(5);
    ASSERT_NE(snapshot.atlas, VK_NULL_HANDLE);
    EXPECT_NE(snapshot.atlasView, VK_NULL_HANDLE);
    EXPECT_NE(snapshot.receiverSampler, VK_NULL_HANDLE);
    EXPECT_EQ(snapshot.format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(snapshot.frameId, 5u);
    EXPECT_EQ(snapshot.layout, Frelk::RendererDuomar::BuildPointShadowLayout(kFace, 2));
    EXPECT_FLOAT_EQ(snapshot.range, 1.0f);
    EXPECT_FLOAT_EQ(snapshot.strength, 0.75f);
    // Light A is nearest the camera: it takes slot 0.
    ASSERT_EQ(snapshot.slots[0].id, kLightA);
    ASSERT_EQ(snapshot.slots[1].id, kLightB);

    const std::vector<float> atlas = ReadAtlas(snapshot);
    const std::uint32_t width = snapshot.layout.atlasWidth;
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return atlas[std::size_t{y} * width + x]; };
    const std::array<std::array<float, 3>, 2> under = {kSquareA, kSquareB};
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        // Looking down, the square fills the middle of the face at its depth (a square facing the light
        // has no depth slope, so the bias adds nothing).
        const float depth = FaceDepth(snapshot, slot, kDownFace, under[slot]);
        ASSERT_GT(depth, 0.0f);
        ASSERT_LT(depth, 1.0f);
        for (const std::uint32_t dx : {kTile / 2 - 8, kTile / 2, kTile / 2 + 8}) {
            for (const std::uint32_t dy : {kTile / 2 - 8, kTile / 2, kTile / 2 + 8}) {
                EXPECT_NEAR(at(kDownFace * kTile + dx, slot * kTile + dy), depth, 1e-5f);
            }
        }
        // Looking up, nothing: the whole tile is clear.
        for (std::uint32_t y = 0; y < kTile; ++y) {
            for (std::uint32_t x = 0; x < kTile; ++x) {
                ASSERT_EQ(at(kUpFace * kTile + x, slot * kTile + y), 1.0f) << x << ", " << y;
            }
        }
    }

    // The same scene again: every key is unchanged, nothing is drawn and the atlas is current.
    ASSERT_TRUE(Execute(6));
    EXPECT_EQ(pass.LastPointTelemetry().selectedLights, 2u);
    EXPECT_EQ(Rendered(), 0u);
    EXPECT_EQ(pass.LastPointTelemetry().casterDraws, 0u);
    EXPECT_EQ(Latest(6).frameId, 6u);
    EXPECT_EQ(ReadAtlas(Latest(6)), atlas);
}

// A receiver looks up the atlas as the receiving shader does (the face of the dominant axis, the tangent
// over the widened face, rows counted from the tile's first row): a point behind the caster, seen from the
// light, is in shadow and its mirror image across the face's axis is lit. The square is off the axis, so a
// face drawn upside down or mirrored would shadow the wrong one.
TEST_F(PassLavapipePointShadowMap, AReceiverBehindTheCasterIsInShadowAndOneBesideItIsLit) {
    squares[0].centre = {0.5f, 0.0f, 1.5f};  // covers x -1.5..2.5, z -0.5..3.5 at y 0
    ASSERT_TRUE(Execute(5));
    const PointShadowHistorySnapshot snapshot = Latest(5);
    ASSERT_EQ(snapshot.slots[0].id, kLightA);
    const std::vector<float> atlas = ReadAtlas(snapshot);
    const PointShadowSlot& slot = snapshot.slots[0];
    const auto shadowed = [&](const std::array<float, 3>& p) {
        const std::array<float, 3> v{p[0] - slot.position[0], p[1] - slot.position[1], p[2] - slot.position[2]};
        const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
        std::uint32_t face = 4;
        float axis = v[2];
        if (ax >= ay && ax >= az) {
            face = 0;
            axis = v[0];
        } else if (ay >= az) {
            face = 2;
            axis = v[1];
        }
        face += axis < 0.0f ? 1 : 0;
        const auto& f = Frelk::RendererDuomar::PointShadowFaces()[face];
        const auto dot = [&](const std::array<float, 3>& a) { return a[0] * v[0] + a[1] * v[1] + a[2] * v[2]; };
        const float m = dot(f.forward);
        const float extent = float(kTile) / float(kFace);
        const float px = (dot(f.right) / m / extent * 0.5f + 0.5f) * kTile + float(face * kTile);
        const float py = (dot(f.up) / m / extent * 0.5f + 0.5f) * kTile;  // slot 0
        const float k = slot.far * slot.near / (slot.far - slot.near);
        const float reference = slot.far / (slot.far - slot.near) - k / m;
        const float stored = atlas[std::size_t(py) * snapshot.layout.atlasWidth + std::size_t(px)];
        return stored < reference - 1e-4f;
    };
    // Seen from the light at (0, 5, 0), a point at y -1 lies behind the square when 5/6 of its x and z do.
    EXPECT_TRUE(shadowed({0.0f, -1.0f, 2.4f}));
    EXPECT_TRUE(shadowed({1.8f, -1.0f, 1.2f}));
    EXPECT_FALSE(shadowed({0.0f, -1.0f, -2.4f}));
    EXPECT_FALSE(shadowed({-2.4f, -1.0f, 1.2f}));
    EXPECT_FALSE(shadowed({4.0f, -1.0f, 0.0f}));
    // Between the light and the square nothing shadows.
    EXPECT_FALSE(shadowed({0.0f, 2.0f, 1.5f}));
}

// Each change re-renders the slots it touches and no other: the frames run in order, each from the state
// the one before left.
TEST_F(PassLavapipePointShadowMap, OnlyTheSlotsWhoseLightOrCastersChangedRenderAgain) {
    ASSERT_TRUE(Execute(5));
    ASSERT_EQ(Rendered(), 2u);
    struct Step {
        const char* name;
        void (*change)(PassLavapipePointShadowMap&);
        std::uint32_t rendered;
    };
    const Step steps[] = {
        {"caster B moves within light B's reach",
         [](PassLavapipePointShadowMap& t) {
             t.squares[1].centre[0] += 1.0f;
             t.squares[1].identity = 0xBEF0;
         },
         1},
        {"nothing changes", [](PassLavapipePointShadowMap&) {}, 0},
        {"caster B is dynamic", [](PassLavapipePointShadowMap& t) { t.squares[1].dynamic = true; }, 1},
        {"caster B is still dynamic", [](PassLavapipePointShadowMap&) {}, 1},
        {"caster B has no identity",
         [](PassLavapipePointShadowMap& t) {
             t.squares[1].dynamic = false;
             t.squares[1].identity = 0;
         },
         1},
        {"caster B has no identity still", [](PassLavapipePointShadowMap&) {}, 1},
        {"caster B is stable again", [](PassLavapipePointShadowMap& t) { t.squares[1].identity = 0xBEF1; }, 1},
        {"settled", [](PassLavapipePointShadowMap&) {}, 0},
        {"light A moves", [](PassLavapipePointShadowMap& t) { t.lights[0].position[1] = 6.0f; }, 1},
        {"light A's radius grows", [](PassLavapipePointShadowMap& t) { t.lights[0].radius = 25.0f; }, 1},
        {"light A leaves and C arrives",
         [](PassLavapipePointShadowMap& t) {
             t.lights[0] = {kLightC, {1.0f, 4.0f, 0.0f}};
         },
         1},
    };
    std::uint64_t frameId = 6;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*this);
        ASSERT_TRUE(Execute(frameId));
        EXPECT_EQ(Rendered(), step.rendered);
        EXPECT_EQ(pass.LastPointTelemetry().selectedLights, 2u);
        ++frameId;
    }
    // C took the slot A left; B kept its own.
    const PointShadowHistorySnapshot snapshot = Latest(frameId);
    EXPECT_EQ(snapshot.slots[0].id, kLightC);
    EXPECT_EQ(snapshot.slots[1].id, kLightB);
    // C's row was drawn again from a clear row: its face below holds square A at C's depth.
    const std::vector<float> atlas = ReadAtlas(snapshot);
    const float depth = FaceDepth(snapshot, 0, kDownFace, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(atlas[std::size_t{kTile / 2} * snapshot.layout.atlasWidth + kDownFace * kTile + kTile / 2], depth,
                1e-5f);
}

TEST_F(PassLavapipePointShadowMap, RefusalsDoNoWorkAndLeaveTheLastAtlasReadable) {
    ASSERT_TRUE(Execute(5));
    struct Case {
        const char* name;
        void (*edit)(PassLavapipePointShadowMap&, NriPointShadowExecuteDesc&, EffectPassBarrierPlan&);
        std::uint32_t candidates;
    };
    const Case cases[] = {
        {"mode off",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc& d, EffectPassBarrierPlan&) {
             d.settings.Mode = PointShadowMode::Off;
         },
         0},
        {"a plan without the point atlas",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc&, EffectPassBarrierPlan& p) {
             p.outputs[0].resource = EffectResource::DirectionalShadowMap;
         },
         0},
        {"the atlas entry not read later",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc&, EffectPassBarrierPlan& p) {
             p.outputs[0].readLater = 0;
         },
         0},
        {"another target",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc& d, EffectPassBarrierPlan&) {
             d.targetKey.value += 4;
         },
         0},
        {"unauthorized stage",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc& d, EffectPassBarrierPlan&) {
             d.authorization.stage = 4;
         },
         0},
        {"no perspective draw",
         [](PassLavapipePointShadowMap& t, NriPointShadowExecuteDesc&, EffectPassBarrierPlan&) {
             t.perspective = false;
         },
         2},
        {"a face size of 0",
         [](PassLavapipePointShadowMap&, NriPointShadowExecuteDesc& d, EffectPassBarrierPlan&) {
             d.settings.Resolution = 0;
         },
         2},
    };
    std::uint64_t frameId = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        perspective = true;
        EffectPassBarrierPlan edited = plan;
        NriPointShadowExecuteDesc desc;
        c.edit(*this, desc, edited);  // the fixture's state first: the frame records it
        Frame(frameId);
        desc = Desc(frameId);
        c.edit(*this, desc, edited);
        EXPECT_FALSE(pass.ExecutePointMaps(desc, view, edited));
        EXPECT_EQ(pass.LastPointTelemetry().candidateLights, c.candidates);
        EXPECT_EQ(pass.LastPointTelemetry().renderedLights, 0u);
        EXPECT_EQ(Latest(frameId).frameId, 5u);
        ++frameId;
    }
    perspective = true;

    // Two lights of one id: the first is the one used.
    lights = {{kLightA, kAboveA}, {kLightA, {3.0f, 9.0f, 3.0f}}};
    ASSERT_TRUE(Execute(frameId));
    EXPECT_EQ(pass.LastPointTelemetry().candidateLights, 1u);
    EXPECT_EQ(Latest(frameId).slots[0].id, kLightA);
    EXPECT_EQ(Latest(frameId).slots[0].position, kAboveA);
    EXPECT_EQ(Latest(frameId).slots[1].id, 0u);
}

TEST_F(PassLavapipePointShadowMap, AFailureWhileRenderingForgetsTheAtlasAndTheNextFrameRendersEverySlot) {
    ASSERT_TRUE(Execute(5));
    ASSERT_TRUE(Execute(6));
    ASSERT_EQ(Rendered(), 0u);

    // History lookups: an older frame sees nothing, the same or a newer frame the stored slots.
    EXPECT_EQ(Latest(5).atlas, VK_NULL_HANDLE);
    EXPECT_EQ(Latest(5).frameId, 0u);
    EXPECT_EQ(Latest(5).format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(Latest(0).frameId, 0u);
    for (const std::uint64_t frameId : {6ull, 9ull}) {
        const PointShadowHistorySnapshot snapshot = Latest(frameId);
        EXPECT_EQ(snapshot.frameId, 6u);
        EXPECT_EQ(snapshot.slots[0].id, kLightA);
        EXPECT_FLOAT_EQ(snapshot.range, 1.0f);
        EXPECT_FLOAT_EQ(snapshot.strength, 0.75f);
    }
    EXPECT_EQ(pass.FindLatestPointHistory(kNamespace, kColorAddress + 4, 6).frameId, 0u);

    // A caster whose vertex binding reaches past its buffer (a record that came some other way than
    // through the frame's checks) fails the execution when its face binds it.
    squares[1].identity = 0xBEF0;  // slot 1 renders, so square 1 is bound
    Frame(7);
    const auto& record = sceneFrame.Draws()[1];
    auto& binding =
        const_cast<Frelk::RendererDuomar::PicaSceneVertexBufferBinding&>(sceneFrame.VertexBindings(record)[0]);
    binding.offset = kVertexBytes - 16;
    EXPECT_FALSE(pass.ExecutePointMaps(Desc(7), view, plan));
    EXPECT_EQ(Latest(7).frameId, 0u);

    // The next success renders every slot, even those whose content is the same.
    ASSERT_TRUE(Execute(8));
    EXPECT_EQ(Rendered(), 2u);
    ASSERT_TRUE(Execute(9));
    EXPECT_EQ(Rendered(), 0u);

    // Forgetting the histories renders every slot again too.
    pass.InvalidateHistory();
    EXPECT_EQ(Latest(9).frameId, 0u);
    ASSERT_TRUE(Execute(10));
    EXPECT_EQ(Rendered(), 2u);
}

TEST_F(PassLavapipePointShadowMap, ANinthTargetEvictsTheLeastRecentlyUsed) {
    std::uint64_t frameId = 5;
    for (std::uint64_t target = 0; target < 9; ++target, ++frameId) {
        targetNamespace = 0x100 + target;
        ASSERT_TRUE(Execute(frameId)) << target;
    }
    targetNamespace = 0x100;
    EXPECT_EQ(Latest(frameId).frameId, 0u);  // the first, used least recently, is gone
    for (std::uint64_t target = 1; target < 9; ++target) {
        targetNamespace = 0x100 + target;
        EXPECT_EQ(Latest(frameId).frameId, 5 + target) << target;
    }
}

}  // namespace
