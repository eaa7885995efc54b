// The CPU cost of recording the point shadow maps at their anchor on lavapipe (set VK_ICD_FILENAMES when
// the machine has another driver) for a scene frame of 512 casters and eight placed lights among them,
// into a command buffer that is never submitted: a static frame, where every slot's key is unchanged and
// nothing is drawn, and the same frame with one light moved, where that light's six faces are drawn
// again. Target, same run: the static frame under 1% of a 60 Hz frame (printed as frame_percent); the
// one-slot frame is printed beside it with its ratio to the static one. Only ExecutePointMaps is timed.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frelk/wexor/passes/support/PassBenchRig.h"
#include "bench/support/ThreadCpuClock.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "platform/nri/NRI.h"
#include "tests/frelk/wexor/passes/support/ShadowCasterDraw.h"

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriPointShadowExecuteDesc;
using Frelk::Wexor::ResourceAccess;
using nri_bench::Fail;

constexpr std::uint32_t kCasters = 512;
// This namespace and the colour address below go into each draw record and also into the target
// key and surface identity of Desc(), so the casters and the shadow request name the same surface.
constexpr std::uint64_t kNamespace = 0x51;
constexpr std::uint32_t kColorAddress = 0x18000000;
// The std140 size of the block in kDeclarations: two scalars padded to 16 bytes, four uvec4 (64)
// and 96 vec4 (1536) make 1616. The vec4 array therefore begins at byte 80, which is kRegisters.
constexpr std::uint32_t kUniformBytes = 1616;
constexpr std::uint32_t kRegisters = 80;
// Four vec4 positions take 64 bytes and six 16-bit indices follow them, 76 bytes in one buffer.
constexpr std::uint32_t kVertexBytes = 4 * 16 + 6 * 2;
constexpr double kFrameMicroseconds = 1e6 / 60.0;

// The vertex source is kept in pieces because BeginFrame derives the hook offsets from their
// lengths. An edit to the text moves the offsets with it, but the order of joining must stay as in
// the constructor.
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
// Registers 20 to 22 hold the model rows and 4 to 6 the view rows, the same ones the constructor
// fills. A change of register here needs the same change there.
constexpr std::string_view kMainBody =
    "    vec4 pica_world = vec4(dot(uniforms.f[20], pica_in0), dot(uniforms.f[21], pica_in0),\n"
    "                           dot(uniforms.f[22], pica_in0), 1.0);\n"
    "    vec4 pica_eye = vec4(dot(uniforms.f[4], pica_world), dot(uniforms.f[5], pica_world),\n"
    "                         dot(uniforms.f[6], pica_world), 1.0);\n"
    "    pica_view = -pica_eye.xyz;\n"
    "    gl_Position = vec4(pica_eye.xy, 0.0, 1.0);\n";
constexpr std::string_view kFragment =
    "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

// One output, written as a depth attachment and then read by shaders, which accounts for the two
// transitions per execution.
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

constexpr std::uint32_t kLights = 8;

// 512 small squares on a grid around the camera, each with its own uniform block (its model rows place
// it) and content identity, sharing one square's vertices.
struct PointShadowMapRig : wexor::bench::PassBenchRig {
    Frelk::Wexor::NriDirectionalShadowPass pass;
    const nri::CoreInterface* core = nullptr;
    nri::Buffer* uniformBuffer = nullptr;
    nri::Buffer* vertexBuffer = nullptr;
    std::vector<std::uint8_t> uniformBytes;
    std::string source;
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexBinding> packedBindings{{0, 16, 0}};
    std::vector<Frelk::RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes{{0, 0, 0, 3, 4, 0}};
    std::vector<Frelk::RendererDuomar::PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 64, 16}};
    Frelk::Wexor::PicaSceneFrame sceneFrame;
    Frelk::Wexor::NativeSceneView view;
    EffectPassBarrierPlan plan = PointPlan();
    std::uint64_t frameId = 0;
    float shift = 0.0f;  // of light 0 along x

    PointShadowMapRig() {
        if (!pass.Initialize(physicalDevice, device, context)) {
            Fail("the shadow pass is unavailable: " + pass.UnavailableReason());
        }
        // HostBuffer, BeginFrame and the destructor all go through this interface, so it has to be
        // set before the first buffer is made.
        core = Frelk::Wexor::NriInteropAccess::Core(context);
        source = std::string(kDeclarations) + std::string(kMainBegin) + std::string(kMainBody) + "}\n";
        void* mapped = nullptr;
        uniformBuffer = HostBuffer(std::uint64_t{kUniformBytes} * kCasters, nri::BufferUsage::CONSTANT_BUFFER, mapped);
        // A CPU copy of all uniform blocks stays alive beside the buffer, since BeginFrame hands
        // out spans into it. Resizing it later would leave those spans dangling.
        uniformBytes.assign(std::size_t{kUniformBytes} * kCasters, 0);
        for (std::uint32_t i = 0; i < kCasters; ++i) {
            std::uint8_t* block = uniformBytes.data() + std::size_t{i} * kUniformBytes;
            // The grid has 32 columns and 16 rows, 24 units apart: x runs from -384 to 360 and z
            // from -192 to 168. Caster 33 is column 1, row 1, at x = -360, z = -168.
            const float x = 24.0f * static_cast<float>(i % 32) - 384.0f;
            const float z = 24.0f * static_cast<float>(i / 32) - 192.0f;
            // Writes one vec4 register of this caster's block; register 20, for example, lands at
            // byte 80 + 320 = 400 of it.
            const auto row = [&](std::uint32_t reg, std::array<float, 4> value) {
                std::memcpy(block + kRegisters + 16 * reg, value.data(), 16);
            };
            // Registers 0 to 3 become a 4x4 identity and 4 to 6 the three rows of an identity
            // view, so eye space equals world space. The test on r keeps register 7 at zero.
            for (std::uint32_t r = 0; r < 4; ++r) {
                std::array<float, 4> unit{};
                unit[r] = 1.0f;
                row(r, unit);
                if (r < 3) row(4 + r, unit);
            }
            // The position sits in w of the rows, and the vertices have w = 1, so the dot products
            // add it. Vertex (-8, 0, -8) of caster 33 ends up at (-368, 0, -176).
            row(20, {1, 0, 0, x});
            row(21, {0, 1, 0, 0});
            row(22, {0, 0, 1, z});
        }
        // This copy must come before the next HostBuffer call, which overwrites the mapped
        // pointer. The uniforms are not written again, so the casters stay still in both
        // benchmarks.
        std::memcpy(mapped, uniformBytes.data(), uniformBytes.size());
        vertexBuffer =
            HostBuffer(kVertexBytes, nri::BufferUsage::VERTEX_BUFFER | nri::BufferUsage::INDEX_BUFFER, mapped);
        // A 16 by 16 square in the plane y = 0, which leaves gaps of 8 between neighbours on the
        // 24 unit grid. The two triangles share the edge between vertices 1 and 2.
        const float vertices[4][4] = {{-8, 0, -8, 1}, {8, 0, -8, 1}, {-8, 0, 8, 1}, {8, 0, 8, 1}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(mapped, vertices, sizeof(vertices));
        std::memcpy(static_cast<std::uint8_t*>(mapped) + 64, indices, sizeof(indices));
    }
    // The pass shuts down before the buffers go, and the context forgets each native handle while
    // the buffer still exists to be asked for it. The base class, with the context and device, is
    // destroyed after this body.
    ~PointShadowMapRig() {
        vkDeviceWaitIdle(device);
        pass.Shutdown();
        for (nri::Buffer* buffer : {uniformBuffer, vertexBuffer}) {
            context.ForgetBuffer(reinterpret_cast<VkBuffer>(core->GetBufferNativeObject(buffer)));
            core->DestroyBuffer(buffer);
        }
    }

    // Returns the buffer and hands its mapping back through the last argument. The rig owns the
    // buffer and destroys it in its destructor.
    nri::Buffer* HostBuffer(std::uint64_t size, nri::BufferUsageBits usage, void*& mapped) {
        nri::Buffer* buffer = nullptr;
        if (core->CreateCommittedBuffer(*Frelk::Wexor::NriInteropAccess::Device(context),
                                        nri::MemoryLocation::HOST_UPLOAD, {size, 0, usage},
                                        buffer) != nri::Result::SUCCESS) {
            Fail("a host buffer could not be created");
        }
        mapped = core->MapBuffer(*buffer, 0, size);
        return buffer;
    }

    // Records the frame's 512 draws into the scene frame and publishes the view (not timed).
    void BeginFrame() {
        // Advancing first makes the first frame number 1. The same number goes to the scene frame,
        // the published view and the frameIndex of Desc().
        ++frameId;
        sceneFrame.BeginFrame(0, frameId);
        const auto uniform =
            reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(core->GetBufferNativeObject(uniformBuffer));
        const auto vertex =
            reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(core->GetBufferNativeObject(vertexBuffer));
        for (std::uint32_t i = 0; i < kCasters; ++i) {
            // The same grid formula as in the constructor. If the two differ, the bounds below no
            // longer enclose the squares that the uniform rows place.
            const float x = 24.0f * static_cast<float>(i % 32) - 384.0f;
            const float z = 24.0f * static_cast<float>(i / 32) - 192.0f;
            Frelk::Wexor::PicaSceneDrawRecordDesc d =
                wexor::test::ResolvedShadowCasterDraw(1 + i, kNamespace, kColorAddress, source, kFragment);
            // The bounds follow the square's half size of 8, with half a unit above and below to
            // give the flat shape some height. These values depend on i alone, so they repeat from
            // frame to frame.
            d.shadowCaster = {{{x - 8, -0.5f, z - 8}, {x + 8, 0.5f, z + 8}, true}, 0x1000 + i, false, i, 1, 0x77, 0};
            d.packedBindings = packedBindings;
            d.packedAttributes = packedAttributes;
            d.uniformBuffer = uniform;
            d.uniformBufferSize = std::uint64_t{kUniformBytes} * kCasters;
            // Each draw selects its own 1616 bytes; the last, i = 511, starts at 825776 and ends
            // at 827392, exactly the buffer size. The span on the next line covers the same range
            // of the CPU copy.
            d.vertexUniformRange = {std::uint64_t{kUniformBytes} * i, kUniformBytes};
            d.vertexUniformBytes = std::span(uniformBytes).subspan(std::size_t{kUniformBytes} * i, kUniformBytes);
            d.vertexBuffer = vertex;
            d.vertexBufferSize = kVertexBytes;
            d.vertexBufferBindings = vertexBindings;
            d.indexed = true;
            // The indices start right after the 64 bytes of vertices, where the constructor copied
            // them.
            d.indexOffset = 64;
            d.elementCount = 6;
            d.perspective = true;
            d.directionalShadowEligible = true;
            Frelk::RendererDuomar::PicaVertexShaderHookLayout& hooks = d.vertexHookLayout;
            hooks.tag = Frelk::RendererDuomar::kPicaVertexHookLayoutTag;
            hooks.source_size = source.size();
            // No helper functions stand between the declarations and main, so the program section
            // is empty and its three offsets coincide.
            hooks.declarations_end = hooks.program_begin = hooks.program_end = kDeclarations.size();
            // The body begins 14 bytes after the declarations, past the opening line of main, and
            // ends before the closing brace and newline, two bytes short of source_size.
            hooks.main_begin = kDeclarations.size() + kMainBegin.size();
            hooks.main_end = hooks.main_begin + kMainBody.size();
            hooks.flags =
                Frelk::RendererDuomar::kPicaVertexHookTransform | Frelk::RendererDuomar::kPicaVertexHookViewVector;
            hooks.transform = {1, 0, 4, 4, 3, 20, 3, 0, Frelk::RendererDuomar::kPicaVertexLayoutNone};
            if (sceneFrame.Record(d) != Frelk::Wexor::PicaSceneRecordStatus::Recorded) {
                Fail("the scene frame refused a caster draw");
            }
        }
        if (!view.Publish(frameId, sceneFrame, std::nullopt)) {
            Fail("the scene view was not published");
        }
    }

    // Eight shadow-casting placed lights above the grid around the camera, each reaching a few squares.
    NriPointShadowExecuteDesc Desc() const {
        NriPointShadowExecuteDesc desc;
        desc.frameSlot = 0;
        desc.frameIndex = frameId;
        desc.targetKey = {kNamespace, kColorAddress};
        desc.surfaceIdentity = {{kNamespace, kColorAddress, 0x5EED}};
        // Takes a copy of the surface identity, so the assignment above has to come first.
        desc.authorization = {
            Frelk::Renderer::StableExtensionPassId("PointShadowMap"), 9, desc.surfaceIdentity, 3, 0, 1};
        desc.settings.Mode = Frelk::Wexor::PointShadowMode::CubeMaps;
        desc.settings.Resolution = 256;
        desc.settings.MaxLights = kLights;
        desc.environment.enabled = true;
        desc.environment.placedLightCount = kLights;
        for (std::uint32_t i = 0; i < kLights; ++i) {
            Frelk::RendererDuomar::PicaPlacedLight& light = desc.environment.placedLights[i];
            light.identity = 0x500 + i;
            // Two rows of four lights: x is -72, -24, 24 or 72 and z is -24 or 24, so light 5
            // stands at (-24, 10, 24). The shift is added to light 0 alone. With a reach of 40
            // from height 10, each light covers a radius of about 38.7 on the plane of the
            // squares.
            light.positionWorld = {48.0f * static_cast<float>(i % 4) - 72.0f + (i == 0 ? shift : 0.0f), 10.0f,
                                   48.0f * static_cast<float>(i / 4) - 24.0f};
            light.reach = 40.0f;
            light.linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
            light.castShadows = true;
        }
        return desc;
    }

    // One timed execution; the command buffer restarts before the slot's sets are written again.
    double Execute() {
        // Must precede Desc(), which reads the new frameId, and stays before the first clock
        // reading so that recording 512 draws is not counted.
        BeginFrame();
        Restart();
        Wrap();
        const double start = wexor::bench::ThreadCpuSeconds();
        // Desc() is evaluated after the clock is read, so filling in the eight lights is part of
        // the figure.
        const bool rendered = pass.ExecutePointMaps(Desc(), view, plan);
        const double seconds = wexor::bench::ThreadCpuSeconds() - start;
        if (!rendered) {
            Fail("the point maps were not rendered");
        }
        return seconds;
    }
};

// Built on the first call and shared by both benchmarks, so the frame number, the light's shift
// and the pass's slots carry over from one to the other.
PointShadowMapRig& TheRig() {
    static PointShadowMapRig rig;
    return rig;
}

// Zero means that the benchmark has not reported yet; Report fills them and needs both for the
// ratio.
double staticMicroseconds = 0.0;
double slotMicroseconds = 0.0;

// Stores the mean in the caller's figure before testing for the ratio, so slot_ratio uses the
// current run. For example, 0.002 s over 100 iterations gives 20 us, or 0.12 percent of a frame.
// The first static report has no slot_ratio, because the other figure is still zero.
void Report(benchmark::State& state, double seconds, double& figure) {
    const PointShadowMapRig& rig = TheRig();
    const Frelk::Wexor::PointShadowTelemetry& telemetry = rig.pass.LastPointTelemetry();
    figure = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["record_us"] = figure;
    state.counters["frame_percent"] = 100.0 * figure / kFrameMicroseconds;
    state.counters["selected_lights"] = telemetry.selectedLights;
    state.counters["rendered_lights"] = telemetry.renderedLights;
    state.counters["caster_draws"] = telemetry.casterDraws;
    if (staticMicroseconds > 0.0 && slotMicroseconds > 0.0) {
        state.counters["slot_ratio"] = slotMicroseconds / staticMicroseconds;
    }
}

void BM_PointShadowMapsStatic8Lights512Casters(benchmark::State& state) {
    PointShadowMapRig& rig = TheRig();
    // These frames run outside the measured sum, and again whenever the library calls the function
    // anew with another iteration count. The shift is left as it is, since it only has to stay
    // constant here.
    for (int settle = 0; settle < 3; ++settle) {
        rig.Execute();  // every slot drawn once, then current
    }
    double seconds = 0.0;
    // The library's own time column covers the whole of Execute, including the scene recording;
    // record_us comes from the summed seconds instead.
    for (auto _ : state) {
        seconds += rig.Execute();
    }
    Report(state, seconds, staticMicroseconds);
    state.counters["target_frame_percent"] = 1.0;
}
// Registered first, and the library runs benchmarks in that order, so the slots are already
// current when the one-slot benchmark starts.
BENCHMARK(BM_PointShadowMapsStatic8Lights512Casters);

void BM_PointShadowMapsOneSlotRendered8Lights512Casters(benchmark::State& state) {
    PointShadowMapRig& rig = TheRig();
    double seconds = 0.0;
    for (auto _ : state) {
        // Switching between two values makes each frame differ from the one before while the light
        // stays over the same squares. Both values are exact in float, so the equality test is
        // reliable.
        rig.shift = rig.shift == 0.0f ? 0.5f : 0.0f;  // light 0 moves: its slot alone renders
        seconds += rig.Execute();
    }
    Report(state, seconds, slotMicroseconds);
}
BENCHMARK(BM_PointShadowMapsOneSlotRendered8Lights512Casters);

}  // namespace
