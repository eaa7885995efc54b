// The CPU cost of recording the ambient-occlusion pass and the Hi-Z depth pyramid pass of one 800 x 480
// frame into a command buffer that is never submitted, each alone and both as one frame's share, on
// lavapipe (set VK_ICD_FILENAMES when the machine has another driver). Both passes are configured once,
// as a steady frame finds them; every iteration records what Execute records (barriers, root constants,
// sets, dispatches: 2 for the occlusion, one per mip for the pyramid). Target: both together under 0.5% of
// a 60 Hz frame (83.3 us), printed beside the figures as target_us and frame_percent. The GPU's time is
// not measured: lavapipe's would say nothing about a real device.
// The colour chain's first two passes, the linear scene colour and the motion vectors, are timed the same
// way as one frame's share: each pass's unchanged Configure (as the display graph calls it every frame)
// then its Execute. Target: under 0.3% of the frame (50 us); an unchanged Configure at most twice the
// comparison of two bindings (BM_BindingComparison).
// The anti-aliasing end of the chain at 1,280 x 720, as one frame's share: the temporal pass's unchanged
// Configure and its Execute (blending the history the previous frame wrote), then one native UI overlay
// run. Target: both together under 0.3% of the frame (50 us).
// The Hi-Z reflections at 1,280 x 720: their unchanged Configure and Execute without a map copy, and the
// water block built over 64 boxes, beside the pyramid. Target: the pyramid, the reflections and the water
// block together under 0.5% of the frame (83.3 us); a frame that copies the 4 MiB water map is printed
// beside for reference.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/frelk/wexor/passes/support/PassBenchRig.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/AmbientOcclusionPass.h"
#include "frelk/wexor/passes/DepthConvention.h"
#include "frelk/wexor/passes/HiZDepthPyramidPass.h"
#include "frelk/wexor/passes/HiZPyramidLayout.h"
#include "frelk/wexor/passes/HiZReflectionPass.h"
#include "frelk/wexor/passes/LinearSceneColorPass.h"
#include "frelk/wexor/passes/MotionVectorPass.h"
#include "frelk/wexor/passes/NativeUiOverlayPass.h"
#include "frelk/wexor/passes/TemporalAaPass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;
using nri_bench::Fail;

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kOutputWidth = 1280;
constexpr std::uint32_t kOutputHeight = 720;
constexpr double kFrameMicroseconds = 1e6 / 60.0;
constexpr double kTargetMicroseconds = kFrameMicroseconds * 0.005;
constexpr double kColorChainTargetMicroseconds = kFrameMicroseconds * 0.003;
constexpr std::uint32_t kUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

EffectPassBarrierPlan Plan(EffectResource resource) {
    return wexor::bench::SampledComputeOutputPlan(resource);
}

Frelk::Wexor::PicaPerspectiveCameraState Camera() {
    Frelk::Wexor::PicaPerspectiveCameraState camera;
    camera.nearPlane = 1.0f;
    camera.farPlane = 1000.0f;
    camera.projection[0] = 2.0f;
    camera.projection[5] = 2.0f;
    camera.projection[10] = -1.0f;
    camera.projection[11] = -1.0f;
    camera.eye = {0.0f, 2.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.cameraValid = true;
    return camera;
}

// The recording device with the interop context, both passes configured on 800 x 480 guides and outputs
// bound as the graph's transient arena binds them.
struct Rig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::AmbientOcclusionPass ao;
    Frelk::Wexor::HiZDepthPyramidPass hiz;
    Frelk::Wexor::LinearSceneColorPass linear;
    Frelk::Wexor::MotionVectorPass motion;
    Frelk::Wexor::TemporalAaPass taa;
    Frelk::Wexor::NativeUiOverlayPass overlay;
    Frelk::Wexor::NativeUiOverlayPass::Inputs overlayInputs;
    VkImage taaColor = VK_NULL_HANDLE;
    VkImage taaMotion = VK_NULL_HANDLE;
    EffectPassBarrierPlan taaPlan = Plan(EffectResource::TaaColor);
    std::uint64_t serial = 1;
    std::vector<VkImage> images;
    ResourceStateTracker aoTracker;
    ResourceStateTracker linearTracker, motionTracker, reactiveTracker;
    NriEffectGraphTransientImageBinding linearOutput, motionOutput, reactiveOutput;
    Frelk::Wexor::EffectPassInputImage sceneColor, sceneDepth, materialGuide, rigidMotionGuide;
    EffectPassBarrierPlan linearPlan = Plan(EffectResource::LinearSceneColor);
    EffectPassBarrierPlan motionPlan = MotionPlan();
    Frelk::Wexor::TemporalViewHistory view;
    std::vector<ResourceStateTracker> hizTrackers;
    Frelk::Wexor::EffectsSettings settings;
    EffectPassBarrierPlan aoPlan = Plan(EffectResource::AmbientOcclusion);
    EffectPassBarrierPlan hizPlan = Plan(EffectResource::HiZPyramid);
    Frelk::Wexor::PicaPerspectiveCameraState camera = Camera();
    Frelk::Wexor::HiZReflectionPass reflections;
    ResourceStateTracker reflectionTracker;
    NriEffectGraphTransientImageBinding reflectionOutput;
    std::vector<ResourceStateTracker> reflectionHiZTrackers;
    VkImage reflectionColor = VK_NULL_HANDLE, reflectionHiZ = VK_NULL_HANDLE;
    VkImage reflectionNormal = VK_NULL_HANDLE, reflectionMaterial = VK_NULL_HANDLE;
    EffectPassBarrierPlan reflectionPlan = Plan(EffectResource::Reflections);
    Frelk::RendererDuomar::PicaSceneWaterBodies waterBodies;
    std::array<float, 16> waterView{};
    Frelk::RendererDuomar::PicaWaterMap waterMap;
    std::uint64_t waterMapSerial = 1;

    Rig() : RecordingDevice("frelk_passes_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        // Nothing is ever submitted, so there is no recorded work to wait for.
        context.SetRecordedWorkBoundary([] { return true; });
        Wrap();
        if (!ao.Initialize(physicalDevice, device, context)) {
            Fail("the ambient-occlusion pass is unavailable: " + ao.UnavailableReason());
        }
        if (!hiz.Initialize(physicalDevice, device, context)) {
            Fail("the Hi-Z pass is unavailable: " + hiz.UnavailableReason());
        }
        const VkImage depth = Image(VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT, 1).image;
        const VkImage linearDepth = Image(VK_FORMAT_R32_SFLOAT, kUsage, 1).image;
        const VkImage normals = Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1).image;
        if (!ao.Configure(AoOutput(), linearDepth, VK_FORMAT_R32_SFLOAT, normals, VK_FORMAT_R16G16B16A16_SFLOAT)) {
            Fail("the ambient-occlusion pass refused its binding: " + ao.UnavailableReason());
        }
        if (!hiz.Configure(HiZOutput(), depth, VK_FORMAT_D32_SFLOAT)) {
            Fail("the Hi-Z pass refused its binding: " + hiz.UnavailableReason());
        }
        settings.AO.Quality = 1;
        if (!linear.Initialize(physicalDevice, device, context)) {
            Fail("the linear scene colour pass is unavailable: " + linear.UnavailableReason());
        }
        if (!motion.Initialize(physicalDevice, device, context)) {
            Fail("the motion vector pass is unavailable: " + motion.UnavailableReason());
        }
        linearOutput = Output(EffectResource::LinearSceneColor, VK_FORMAT_R16G16B16A16_SFLOAT, linearTracker);
        motionOutput = Output(EffectResource::MotionVectors, VK_FORMAT_R16G16B16A16_SFLOAT, motionTracker);
        reactiveOutput = Output(EffectResource::ReactiveMask, VK_FORMAT_R16_SFLOAT, reactiveTracker);
        sceneColor = {Image(VK_FORMAT_R8G8B8A8_UNORM, kUsage, 1).image, VK_FORMAT_R8G8B8A8_UNORM};
        sceneDepth = {depth, VK_FORMAT_D32_SFLOAT};
        materialGuide = {Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1).image, VK_FORMAT_R16G16B16A16_SFLOAT};
        rigidMotionGuide = {Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1).image, VK_FORMAT_R16G16B16A16_SFLOAT};
        if (!ConfigureColorChain()) {
            Fail("the colour chain refused its bindings: " + linear.UnavailableReason() + motion.UnavailableReason());
        }
        view.historyValid = 1;
        view.inverseCurrentClip[0] = view.inverseCurrentClip[5] = view.inverseCurrentClip[10] = 1.0f;
        view.inverseCurrentClip[15] = 1.0f;
        view.previousClip = view.inverseCurrentClip;
        if (!taa.Initialize(physicalDevice, device, context)) {
            Fail("the TAA pass is unavailable: " + taa.UnavailableReason());
        }
        if (!overlay.Initialize(physicalDevice, device, context)) {
            Fail("the native UI overlay is unavailable: " + overlay.UnavailableReason());
        }
        const std::uint32_t sampled = VK_IMAGE_USAGE_SAMPLED_BIT;
        taaColor = Image(VK_FORMAT_R16G16B16A16_SFLOAT, sampled, 1, kOutputWidth, kOutputHeight).image;
        taaMotion = Image(VK_FORMAT_R16G16B16A16_SFLOAT, sampled, 1, kOutputWidth, kOutputHeight).image;
        overlayInputs.displayUi = Image(VK_FORMAT_R8G8B8A8_UNORM, sampled, 1).image;
        overlayInputs.displayUiFormat = VK_FORMAT_R8G8B8A8_UNORM;
        overlayInputs.displayScene = Image(VK_FORMAT_R8G8B8A8_UNORM, sampled, 1).image;
        overlayInputs.displaySceneFormat = VK_FORMAT_R8G8B8A8_UNORM;
        overlayInputs.displayWidth = kWidth;
        overlayInputs.displayHeight = kHeight;
        overlayInputs.upscaled = taaColor;
        overlayInputs.upscaledFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        overlayInputs.outputWidth = kOutputWidth;
        overlayInputs.outputHeight = kOutputHeight;
        overlayInputs.linearOutput = 1;
        // A first frame, so every timed one blends the history the previous one wrote.
        RecordAntiAliasing();
        SetUpReflections();
    }

    void SetUpReflections() {
        if (!reflections.Initialize(physicalDevice, device, context)) {
            Fail("the Hi-Z reflection pass is unavailable: " + reflections.UnavailableReason());
        }
        reflectionOutput = Output(EffectResource::Reflections, VK_FORMAT_R16G16B16A16_SFLOAT, reflectionTracker);
        reflectionOutput.texture = Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1, kOutputWidth, kOutputHeight);
        reflectionOutput.width = kOutputWidth;
        reflectionOutput.height = kOutputHeight;
        reflectionColor = Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1, kOutputWidth, kOutputHeight).image;
        reflectionHiZ =
            Image(VK_FORMAT_R32_SFLOAT, kUsage, Frelk::Wexor::ResolveHiZMipCount(kOutputWidth, kOutputHeight),
                  kOutputWidth, kOutputHeight)
                .image;
        reflectionNormal = Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1, kOutputWidth, kOutputHeight).image;
        reflectionMaterial = Image(VK_FORMAT_R16G16B16A16_SFLOAT, kUsage, 1, kOutputWidth, kOutputHeight).image;
        if (!ConfigureReflections()) {
            Fail("the Hi-Z reflection pass refused its binding: " + reflections.UnavailableReason());
        }
        // 64 boxes on a grid below a camera 50 units up, and a full map.
        waterView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -50, 0, 1};
        for (std::uint32_t k = 0; k < 64; ++k) {
            const float x = static_cast<float>(k % 8) * 40.0f - 160.0f;
            const float z = static_cast<float>(k / 8) * 40.0f - 160.0f;
            waterBodies.bodies[k] = {x, z, x + 30.0f, z + 30.0f, static_cast<float>(k % 5), 0};
        }
        waterBodies.count = 64;
        waterMap.size = Frelk::Wexor::kHiZWaterMapSide;
        waterMap.cellSize = 1.0f;
        waterMap.texels.assign(std::size_t{waterMap.size} * waterMap.size, {1.0f, 0.0f, 0.0f, 0.0f});
        waterMap.levels = {1.0f};
        waterMap.highestHeight = 1.0f;
    }
    bool ConfigureReflections() {
        return reflections.Configure(reflectionOutput, reflectionColor, VK_FORMAT_R16G16B16A16_SFLOAT, reflectionHiZ,
                                     VK_FORMAT_R32_SFLOAT, reflectionNormal, VK_FORMAT_R16G16B16A16_SFLOAT,
                                     reflectionMaterial, VK_FORMAT_R16G16B16A16_SFLOAT);
    }
    Frelk::Wexor::HiZWaterUniforms WaterBlock() {
        return Frelk::Wexor::BuildHiZWaterUniforms(&waterView, &waterBodies, 12.0f, false, nullptr, &waterMap);
    }
    // The unchanged Configure and one Execute; `newMap` hands a new serial, so the map is copied.
    void RecordReflections(const Frelk::Wexor::HiZWaterUniforms& water, bool newMap) {
        if (!ConfigureReflections()) {
            Fail("an unchanged reflection configuration was refused");
        }
        waterMapSerial += newMap ? 1 : 0;
        if (!reflections.Execute(VK_NULL_HANDLE, 0, hiz.MipCount(), camera, settings, reflectionPlan, std::nullopt,
                                 water, &waterMap, waterMapSerial)) {
            Fail("the Hi-Z reflection pass refused to record");
        }
    }

    ~Rig() {
        reflections.Shutdown();
        ao.Shutdown();
        hiz.Shutdown();
        linear.Shutdown();
        motion.Shutdown();
        taa.Shutdown();
        overlay.Shutdown();
        for (const VkImage image : images) {
            context.DestroyOwnedTexture(image);
        }
        context.Shutdown();
    }

    NriOwnedTexture2D Image(VkFormat format, std::uint32_t usage, std::uint32_t mips, std::uint32_t width = kWidth,
                            std::uint32_t height = kHeight) {
        NriOwnedTexture2D texture;
        if (!context.CreateOwnedTexture2D({width, height, format, usage, mips, 1, VK_SAMPLE_COUNT_1_BIT, false},
                                          texture)) {
            Fail("an owned texture failed");
        }
        images.push_back(texture.image);
        return texture;
    }

    NriEffectGraphTransientImageBinding Output(EffectResource resource, std::uint32_t mips) {
        NriEffectGraphTransientImageBinding binding;
        binding.resource = resource;
        binding.texture = Image(VK_FORMAT_R32_SFLOAT, kUsage, mips);
        binding.format = VK_FORMAT_R32_SFLOAT;
        binding.width = kWidth;
        binding.height = kHeight;
        binding.mipCount = mips;
        binding.layerCount = 1;
        binding.sampleCount = 1;
        binding.usage = kUsage;
        binding.slotIndex = 0;
        return binding;
    }
    NriEffectGraphTransientImageBinding Output(EffectResource resource, VkFormat format,
                                               ResourceStateTracker& tracker) {
        NriEffectGraphTransientImageBinding binding = Output(resource, 1);
        binding.texture = Image(format, kUsage, 1);
        binding.format = format;
        binding.stateTracker = &tracker;
        return binding;
    }
    static EffectPassBarrierPlan MotionPlan() {
        EffectPassBarrierPlan plan = Plan(EffectResource::MotionVectors);
        plan.outputs[1] = {
            EffectResource::ReactiveMask, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
        plan.outputCount = 2;
        plan.managedOutputCount = 2;
        plan.shaderReadableOutputCount = 2;
        plan.graphTransitionsPerExecution = 4;
        return plan;
    }
    bool ConfigureColorChain() {
        return linear.Configure(linearOutput) &&
               motion.Configure(motionOutput, reactiveOutput, sceneDepth, materialGuide, rigidMotionGuide);
    }
    void RecordColorChain() {
        if (!ConfigureColorChain()) {
            Fail("an unchanged configuration was refused");
        }
        if (!linear.Execute(VK_NULL_HANDLE, 0, sceneColor.image, sceneColor.format, kWidth, kHeight,
                            Frelk::Wexor::SceneColorEncoding::Srgb, linearPlan)) {
            Fail("the linear scene colour pass refused to record: " + linear.UnavailableReason());
        }
        if (!motion.Execute(VK_NULL_HANDLE, 0, view, camera, Frelk::Wexor::DepthConvention::Perspective, motionPlan,
                            Frelk::Wexor::PicaSurfaceCoordinates::QuarterTurn)) {
            Fail("the motion vector pass refused to record");
        }
    }
    // One frame of a new serial: the unchanged Configure, TAA, then one overlay run.
    void RecordAntiAliasing() {
        ++serial;
        if (!taa.Configure(kOutputWidth, kOutputHeight)) {
            Fail("an unchanged TAA configuration was refused");
        }
        if (!taa.Execute(VK_NULL_HANDLE, 0, serial, taaColor, VK_FORMAT_R16G16B16A16_SFLOAT, taaMotion,
                         VK_FORMAT_R16G16B16A16_SFLOAT, kOutputWidth, kOutputHeight, true, 0.9f, 1.0f, 0.25f,
                         Frelk::Wexor::SceneColorEncoding::Linear, taaPlan)) {
            Fail("the TAA pass refused to record");
        }
        if (!overlay.Execute(0, serial, overlayInputs)) {
            Fail("the native UI overlay refused to record: " + overlay.UnavailableReason());
        }
    }
    NriEffectGraphTransientImageBinding AoOutput() {
        NriEffectGraphTransientImageBinding binding = Output(EffectResource::AmbientOcclusion, 1);
        binding.stateTracker = &aoTracker;
        return binding;
    }
    NriEffectGraphTransientImageBinding HiZOutput() {
        const std::uint32_t mips = Frelk::Wexor::ResolveHiZMipCount(kWidth, kHeight);
        NriEffectGraphTransientImageBinding binding = Output(EffectResource::HiZPyramid, mips);
        hizTrackers.resize(mips);
        binding.mipStateTrackers = hizTrackers.data();
        binding.mipStateTrackerCount = mips;
        return binding;
    }

    void Wrap() {
        if (!context.WrapFrameCommandBuffer(0, commandBuffer)) {
            Fail("wrapping the frame command buffer failed");
        }
    }
    void RecordAo() {
        if (!ao.Execute(0, camera, true, settings, aoPlan, Frelk::Wexor::PicaSurfaceCoordinates::QuarterTurn)) {
            Fail("the ambient-occlusion pass refused to record");
        }
    }
    void RecordHiZ() {
        if (!hiz.Execute(VK_NULL_HANDLE, 0, camera.nearPlane, camera.farPlane, Frelk::Wexor::DepthConvention::Linear,
                         hizPlan)) {
            Fail("the Hi-Z pass refused to record");
        }
    }
    // The recording device restarts its command buffer every 1024 recordings; the context wraps it again,
    // as the frame cycle does at every frame start.
    void Recorded() {
        RecordingDevice::Recorded();
        Wrap();
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Times the recording with a steady clock per iteration and prints it against the target.
template <class Record>
void Measure(benchmark::State& state, Record record) {
    Rig& rig = TheRig();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        record(rig);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rig.Recorded();
    }
    const double microseconds = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["record_us"] = microseconds;
    state.counters["target_us"] = kTargetMicroseconds;
    state.counters["frame_percent"] = 100.0 * microseconds / kFrameMicroseconds;
}

// The barriers each Execute emitted, so a run shows the passes recorded their whole work.
void CountTransitions(benchmark::State& state, const Frelk::Wexor::EffectPassBarrierExecution& execution) {
    state.counters["graph_transitions"] = static_cast<double>(execution.EmittedGraphTransitionCount());
    state.counters["private_transitions"] = static_cast<double>(execution.EmittedPrivateTransitionCount());
}

void BM_AmbientOcclusionExecute800x480(benchmark::State& state) {
    Measure(state, [](Rig& rig) { rig.RecordAo(); });
    CountTransitions(state, TheRig().ao.LastBarrierExecution());
}
BENCHMARK(BM_AmbientOcclusionExecute800x480);

void BM_HiZDepthPyramidExecute800x480(benchmark::State& state) {
    Measure(state, [](Rig& rig) { rig.RecordHiZ(); });
    state.counters["mips"] = TheRig().hiz.MipCount();
    CountTransitions(state, TheRig().hiz.LastBarrierExecution());
}
BENCHMARK(BM_HiZDepthPyramidExecute800x480);

// One frame's share: the occlusion then the pyramid, as the display graph records them.
void BM_AmbientOcclusionAndHiZPerFrame800x480(benchmark::State& state) {
    Measure(state, [](Rig& rig) {
        rig.RecordAo();
        rig.RecordHiZ();
    });
}
BENCHMARK(BM_AmbientOcclusionAndHiZPerFrame800x480);

void BM_HiZReflectionExecute1280x720(benchmark::State& state) {
    const Frelk::Wexor::HiZWaterUniforms water = TheRig().WaterBlock();
    Measure(state, [&](Rig& rig) { rig.RecordReflections(water, false); });
    CountTransitions(state, TheRig().reflections.LastBarrierExecution());
}
BENCHMARK(BM_HiZReflectionExecute1280x720);

void BM_HiZWaterUniforms64Bodies(benchmark::State& state) {
    Measure(state, [](Rig& rig) { benchmark::DoNotOptimize(rig.WaterBlock()); });
}
BENCHMARK(BM_HiZWaterUniforms64Bodies);

// The frame share of the Hi-Z path: the pyramid, the water block and the reflections without a map copy.
void BM_HiZPyramidAndReflectionsPerFrame(benchmark::State& state) {
    Measure(state, [](Rig& rig) {
        rig.RecordHiZ();
        rig.RecordReflections(rig.WaterBlock(), false);
    });
}
BENCHMARK(BM_HiZPyramidAndReflectionsPerFrame);

// For reference: the same frame when the water map changed and its 4 MiB are copied into the slot.
void BM_HiZPyramidAndReflectionsWithMapCopy(benchmark::State& state) {
    Measure(state, [](Rig& rig) {
        rig.RecordHiZ();
        rig.RecordReflections(rig.WaterBlock(), true);
    });
    state.counters["map_copies"] = TheRig().reflections.MapUploadsForTesting();
}
BENCHMARK(BM_HiZPyramidAndReflectionsWithMapCopy);

// The colour chain's frame share: both unchanged Configures, then the linear pass and the motion vectors.
void BM_LinearSceneColorAndMotionVectorsPerFrame800x480(benchmark::State& state) {
    Measure(state, [](Rig& rig) { rig.RecordColorChain(); });
    state.counters["target_us"] = kColorChainTargetMicroseconds;
    CountTransitions(state, TheRig().motion.LastBarrierExecution());
}
BENCHMARK(BM_LinearSceneColorAndMotionVectorsPerFrame800x480);

// The anti-aliasing end's frame share at 1,280 x 720: TAA's unchanged Configure and Execute, one overlay run.
void BM_TemporalAaAndUiOverlayPerFrame1280x720(benchmark::State& state) {
    Measure(state, [](Rig& rig) { rig.RecordAntiAliasing(); });
    state.counters["target_us"] = kColorChainTargetMicroseconds;
    state.counters["history_used"] = TheRig().taa.HistoryUsedLastExecute() ? 1.0 : 0.0;
    CountTransitions(state, TheRig().taa.LastBarrierExecution());
}
BENCHMARK(BM_TemporalAaAndUiOverlayPerFrame1280x720);

// An unchanged Configure of the motion pass, the costlier of the two (two bindings and three inputs).
void BM_UnchangedMotionConfigure(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.motion.Configure(rig.motionOutput, rig.reactiveOutput, rig.sceneDepth,
                                                      rig.materialGuide, rig.rigidMotionGuide));
    }
}
BENCHMARK(BM_UnchangedMotionConfigure);

// What an unchanged Configure is measured against: one comparison of two bindings' image, extent and tracker.
void BM_BindingComparison(benchmark::State& state) {
    Rig& rig = TheRig();
    NriEffectGraphTransientImageBinding other = rig.motionOutput;
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        const bool same = other.texture.image == rig.motionOutput.texture.image &&
                          other.width == rig.motionOutput.width && other.height == rig.motionOutput.height &&
                          other.stateTracker == rig.motionOutput.stateTracker;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_BindingComparison);

}  // namespace
