// The CPU cost of recording the directional shadow map at its anchor on lavapipe (set VK_ICD_FILENAMES
// when the machine has another driver) for a scene frame of 512 casters, into a command buffer that is
// never submitted: a static frame, where every page is current and is only composed again, and a frame
// whose light turned by 1 degree, where a keyframe layout is built within its page budget (at most 64
// pages). Targets, same run: the static frame under 5% of a 60 Hz frame and at least 3x cheaper than the
// construction frame; both are printed as frame_percent and static_ratio. Only ExecuteMap is timed: the
// scene frame's recording of the draws, which the renderer does anyway, is not. A third case records the
// static frame with contact shadows at half of 1280 x 720: its difference to the static frame is the
// contact step (the contact depth of the 512 casters and the dispatch), printed as contact_frame_percent
// against a target of 1% of a 60 Hz frame. A fourth case weighs the caster stability trace while it is off
// (the only state a player runs): the static frame against the same frame less the trace's sampling call,
// which, with the trace off, is its switch alone; printed as trace_off_percent against a target of 1%.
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
#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"
#include "platform/nri/NRI.h"
#include "tests/frelk/wexor/passes/support/ShadowCasterDraw.h"

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriDirectionalShadowExecuteDesc;
using Frelk::Wexor::ResourceAccess;
using nri_bench::Fail;

constexpr std::uint32_t kCasters = 512;
constexpr std::uint64_t kNamespace = 0x51;
constexpr std::uint32_t kColorAddress = 0x18000000;
constexpr std::uint32_t kUniformBytes = 1616;
constexpr std::uint32_t kRegisters = 80;
constexpr std::uint32_t kVertexBytes = 4 * 16 + 6 * 2;
constexpr double kFrameMicroseconds = 1e6 / 60.0;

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
    "    gl_Position = vec4(pica_eye.xy, 0.0, 1.0);\n";
constexpr std::string_view kFragment =
    "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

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

// The same with the contact shadows' entry, written by the dispatch and read by the receivers.
EffectPassBarrierPlan ContactPlan() {
    EffectPassBarrierPlan plan = MapPlan();
    plan.outputs[2] = {EffectResource::DirectionalShadowAuxiliary, ResourceAccess::ComputeStorage,
                       ResourceAccess::ShaderRead, 1, ResourceAccess::Undefined};
    plan.outputCount = 3;
    plan.managedOutputCount = 3;
    plan.shaderReadableOutputCount = 3;
    plan.graphTransitionsPerExecution = 8;
    return plan;
}

// 512 small squares on a grid around the camera, each with its own uniform block (its model rows place
// it) and content identity, sharing one square's vertices.
struct ShadowMapRig : wexor::bench::PassBenchRig {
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
    EffectPassBarrierPlan plan = MapPlan();
    EffectPassBarrierPlan contactPlan = ContactPlan();
    std::uint64_t frameId = 0;
    float azimuth = 0.0f;  // degrees
    bool contact = false;  // contact shadows at half resolution

    ShadowMapRig() {
        if (!pass.Initialize(physicalDevice, device, context)) {
            Fail("the directional shadow pass is unavailable: " + pass.UnavailableReason());
        }
        core = Frelk::Wexor::NriInteropAccess::Core(context);
        source = std::string(kDeclarations) + std::string(kMainBegin) + std::string(kMainBody) + "}\n";
        void* mapped = nullptr;
        uniformBuffer = HostBuffer(std::uint64_t{kUniformBytes} * kCasters, nri::BufferUsage::CONSTANT_BUFFER, mapped);
        uniformBytes.assign(std::size_t{kUniformBytes} * kCasters, 0);
        for (std::uint32_t i = 0; i < kCasters; ++i) {
            std::uint8_t* block = uniformBytes.data() + std::size_t{i} * kUniformBytes;
            const float x = 24.0f * static_cast<float>(i % 32) - 384.0f;
            const float z = 24.0f * static_cast<float>(i / 32) - 192.0f;
            const auto row = [&](std::uint32_t reg, std::array<float, 4> value) {
                std::memcpy(block + kRegisters + 16 * reg, value.data(), 16);
            };
            for (std::uint32_t r = 0; r < 3; ++r) {
                std::array<float, 4> unit{};
                unit[r] = 1.0f;
                row(4 + r, unit);
            }
            // A perspective camera (the contact step needs one; the map does not read it).
            const float f = 1.0f / std::tan(0.5f);
            row(0, {f * 720.0f / 1280.0f, 0, 0, 0});
            row(1, {0, f, 0, 0});
            row(2, {0, 0, -1.001f, -0.5f});
            row(3, {0, 0, -1, 0});
            row(20, {1, 0, 0, x});
            row(21, {0, 1, 0, 0});
            row(22, {0, 0, 1, z});
        }
        std::memcpy(mapped, uniformBytes.data(), uniformBytes.size());
        vertexBuffer =
            HostBuffer(kVertexBytes, nri::BufferUsage::VERTEX_BUFFER | nri::BufferUsage::INDEX_BUFFER, mapped);
        const float vertices[4][4] = {{-8, 0, -8, 1}, {8, 0, -8, 1}, {-8, 0, 8, 1}, {8, 0, 8, 1}};
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(mapped, vertices, sizeof(vertices));
        std::memcpy(static_cast<std::uint8_t*>(mapped) + 64, indices, sizeof(indices));
    }
    ~ShadowMapRig() {
        vkDeviceWaitIdle(device);
        pass.Shutdown();
        for (nri::Buffer* buffer : {uniformBuffer, vertexBuffer}) {
            context.ForgetBuffer(reinterpret_cast<VkBuffer>(core->GetBufferNativeObject(buffer)));
            core->DestroyBuffer(buffer);
        }
    }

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
        ++frameId;
        sceneFrame.BeginFrame(0, frameId);
        const auto uniform =
            reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(core->GetBufferNativeObject(uniformBuffer));
        const auto vertex =
            reinterpret_cast<Frelk::RendererDuomar::PicaSceneBufferHandle>(core->GetBufferNativeObject(vertexBuffer));
        for (std::uint32_t i = 0; i < kCasters; ++i) {
            const float x = 24.0f * static_cast<float>(i % 32) - 384.0f;
            const float z = 24.0f * static_cast<float>(i / 32) - 192.0f;
            Frelk::Wexor::PicaSceneDrawRecordDesc d =
                wexor::test::ResolvedShadowCasterDraw(1 + i, kNamespace, kColorAddress, source, kFragment);
            d.shadowCaster = {{{x - 8, -0.5f, z - 8}, {x + 8, 0.5f, z + 8}, true}, 0x1000 + i, false, i, 1, 0x77, 0};
            d.packedBindings = packedBindings;
            d.packedAttributes = packedAttributes;
            d.uniformBuffer = uniform;
            d.uniformBufferSize = std::uint64_t{kUniformBytes} * kCasters;
            d.vertexUniformRange = {std::uint64_t{kUniformBytes} * i, kUniformBytes};
            d.vertexUniformBytes = std::span(uniformBytes).subspan(std::size_t{kUniformBytes} * i, kUniformBytes);
            d.vertexBuffer = vertex;
            d.vertexBufferSize = kVertexBytes;
            d.vertexBufferBindings = vertexBindings;
            d.indexed = true;
            d.indexOffset = 64;
            d.elementCount = 6;
            d.perspective = true;
            d.directionalShadowEligible = true;
            Frelk::RendererDuomar::PicaVertexShaderHookLayout& hooks = d.vertexHookLayout;
            hooks.tag = Frelk::RendererDuomar::kPicaVertexHookLayoutTag;
            hooks.source_size = source.size();
            hooks.declarations_end = hooks.program_begin = hooks.program_end = kDeclarations.size();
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

    NriDirectionalShadowExecuteDesc Desc() const {
        NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = 0;
        desc.frameIndex = frameId;
        desc.targetKey = {kNamespace, kColorAddress};
        desc.surfaceIdentity = {{kNamespace, kColorAddress, 0x5EED}};
        desc.authorization = {
            Frelk::Renderer::StableExtensionPassId("DirectionalShadowMap"), 9, desc.surfaceIdentity, 3, 0, 1};
        desc.settings.Mode = Frelk::Wexor::DirectionalShadowMode::VirtualShadowMaps;
        desc.settings.Resolution = 2048;
        desc.settings.MaximumDistance = 1024.0f;
        desc.keyLightActive = true;
        desc.keyLightIntensity = 1.0f;
        const float radians = azimuth * 3.14159265f / 180.0f;
        desc.keyLightDirection = {0.4f * std::cos(radians), 1.0f, 0.4f * std::sin(radians)};
        desc.settings.ContactShadows.Enabled = contact;
        desc.width = 1280;
        desc.height = 720;
        return desc;
    }

    // One timed execution; the command buffer restarts before the slot's sets are written again.
    double Execute() {
        BeginFrame();
        Restart();
        Wrap();
        const double start = wexor::bench::ThreadCpuSeconds();
        const bool rendered = pass.ExecuteMap(Desc(), view, contact ? contactPlan : plan);
        const double seconds = wexor::bench::ThreadCpuSeconds() - start;
        if (!rendered) {
            Fail("the map was not rendered, stage " + std::to_string(pass.LastExecutionStage()));
        }
        return seconds;
    }
};

ShadowMapRig& TheRig() {
    static ShadowMapRig rig;
    return rig;
}

double staticMicroseconds = 0.0;
double constructionMicroseconds = 0.0;

void Report(benchmark::State& state, double seconds, double& figure) {
    const ShadowMapRig& rig = TheRig();
    figure = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["record_us"] = figure;
    state.counters["frame_percent"] = 100.0 * figure / kFrameMicroseconds;
    state.counters["caster_draws"] = rig.pass.LastCasterCount();
    state.counters["prepared_pages"] = rig.pass.LastLightTelemetry().preparedPages;
    state.counters["construction_pages"] = rig.pass.LastKeyframeTelemetry().constructionPages;
    if (staticMicroseconds > 0.0 && constructionMicroseconds > 0.0) {
        state.counters["static_ratio"] = constructionMicroseconds / staticMicroseconds;
    }
}

void BM_DirectionalShadowMapStatic512Casters(benchmark::State& state) {
    ShadowMapRig& rig = TheRig();
    for (int settle = 0; settle < 4; ++settle) {
        rig.Execute();  // every page drawn once, then current
    }
    double seconds = 0.0;
    for (auto _ : state) {
        seconds += rig.Execute();
    }
    Report(state, seconds, staticMicroseconds);
    state.counters["target_frame_percent"] = 5.0;
}
BENCHMARK(BM_DirectionalShadowMapStatic512Casters);

void BM_DirectionalShadowMapStaticWithContactShadows512Casters(benchmark::State& state) {
    ShadowMapRig& rig = TheRig();
    rig.contact = true;
    for (int settle = 0; settle < 4; ++settle) {
        rig.Execute();  // the contact textures and pipeline made once
    }
    double seconds = 0.0;
    for (auto _ : state) {
        seconds += rig.Execute();
        if (!rig.pass.FindLatestHistory(kNamespace, kColorAddress, rig.frameId)->contactValid) {
            Fail("the contact step did not run");
        }
    }
    double figure = 0.0;
    Report(state, seconds, figure);
    rig.contact = false;
    if (staticMicroseconds > 0.0) {
        state.counters["contact_us"] = figure - staticMicroseconds;
        state.counters["contact_frame_percent"] = 100.0 * (figure - staticMicroseconds) / kFrameMicroseconds;
    }
    state.counters["target_contact_frame_percent"] = 1.0;
}
BENCHMARK(BM_DirectionalShadowMapStaticWithContactShadows512Casters);

// With the trace off, what the frame runs of the trace is its sampling call's switch: the frame without the
// call is the timed frame less the switch. The switch is timed over many reads, since one read is far below
// the clock's resolution; a run with the trace on measures something else and is refused.
void BM_DirectionalShadowMapStaticTraceOff512Casters(benchmark::State& state) {
    if (Frelk::Wexor::CasterTraceRequested()) {
        Fail("the caster stability trace is on (KESTROWE_SHADOW_CASTER_TRACE): unset it for this figure");
    }
    ShadowMapRig& rig = TheRig();
    for (int settle = 0; settle < 4; ++settle) {
        rig.Execute();
    }
    constexpr int kSwitchReads = 1 << 20;
    double seconds = 0.0;
    double switchSeconds = 0.0;
    for (auto _ : state) {
        seconds += rig.Execute();
        const double start = wexor::bench::ThreadCpuSeconds();
        int on = 0;
        for (int read = 0; read < kSwitchReads; ++read) {
            on += Frelk::Wexor::CasterTraceRequested() ? 1 : 0;
            benchmark::DoNotOptimize(on);
        }
        switchSeconds += (wexor::bench::ThreadCpuSeconds() - start) / kSwitchReads;
    }
    double figure = 0.0;
    Report(state, seconds, figure);
    const double switchMicroseconds = switchSeconds / static_cast<double>(state.iterations()) * 1e6;
    const double withoutCall = figure - switchMicroseconds;
    state.counters["trace_switch_ns"] = switchMicroseconds * 1e3;
    state.counters["without_sampling_us"] = withoutCall;
    state.counters["trace_off_percent"] = withoutCall > 0.0 ? 100.0 * switchMicroseconds / withoutCall : 0.0;
    state.counters["target_trace_off_percent"] = 1.0;
}
BENCHMARK(BM_DirectionalShadowMapStaticTraceOff512Casters);

void BM_DirectionalShadowMapLightTurned1Degree512Casters(benchmark::State& state) {
    ShadowMapRig& rig = TheRig();
    double seconds = 0.0;
    for (auto _ : state) {
        rig.azimuth += 1.0f;
        seconds += rig.Execute();
    }
    Report(state, seconds, constructionMicroseconds);
    state.counters["target_static_ratio"] = 3.0;
}
BENCHMARK(BM_DirectionalShadowMapLightTurned1Degree512Casters);

}  // namespace
