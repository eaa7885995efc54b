// What a pipeline costs once its four library parts are cached (normalising the dynamic values, building
// the four keys, finding the parts, a link made free by an injected no-op) against one monolithic creation
// of the same create info on lavapipe, in the same run. The cache hit should stay under 5% of the
// monolithic creation; the share is printed at exit and kept as a counter on the monolithic benchmark.
// Run with VK_ICD_FILENAMES naming lavapipe when the machine has another driver.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>
#include <shaderc/shaderc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NriBenchSupport.h"
#include "platform/nri/GraphicsPipelineLibraries.h"

namespace {

using kestrowe_nri::GraphicsPipelineLibraries;
using kestrowe_nri::ProgramBytes;

// Times a pipeline request that finds its parts already cached against vkCreateGraphicsPipelines
// on the same create info. TheRig builds the device, shader modules, layout and create info once.
// The cache hit benchmark sends that info through GraphicsPipelineLibraries with fake create and
// destroy functions, while the other creates and destroys real pipelines. Each leaves its
// nanoseconds per iteration in a global. The monolithic benchmark reads both for its counter, so
// the cache hit one has to run before it, and shareAtExit prints them when the program ends.
const char* kVertexShader = R"(#version 450
layout(location = 0) out vec2 uv;
void main() {
    uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(push_constant) uniform Constants { vec4 tint; } constants;
void main() { color = vec4(uv, 0.5, 1.0) * constants.tint; }
)";

using nri_bench::Fail;

std::vector<std::uint32_t> Compile(const char* source, shaderc_shader_kind kind, const char* name) {
    return nri_bench::CompileGlsl(source, kind, name, shaderc_env_version_vulkan_1_3);
}

// Value initialisation zeroes the whole struct, so pNext and the fields a caller leaves alone are
// null, zero or false, and just sType needs setting.
template <typename T>
T Struct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

// Hands out distinct non-null handles and keeps nothing, so parts and links cost nothing and every call
// after the first is a pure cache hit.
std::uint64_t fakeHandles = 0;

// The counter is raised before use, so the first handle is 1 and not VK_NULL_HANDLE. A call for
// three pipelines after that hands out 2, 3 and 4.
VkResult VKAPI_CALL FakeCreate(VkDevice, VkPipelineCache, std::uint32_t count, const VkGraphicsPipelineCreateInfo*,
                               const VkAllocationCallbacks*, VkPipeline* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = reinterpret_cast<VkPipeline>(++fakeHandles);
    }
    return VK_SUCCESS;
}

// Does nothing because the handles from FakeCreate name no real pipelines; they must not reach the
// driver's vkDestroyPipeline.
void VKAPI_CALL FakeDestroy(VkDevice, VkPipeline, const VkAllocationCallbacks*) {}

// A Vulkan 1.3 device with dynamic rendering, a pipeline layout with a push-constant range, the two
// shader modules, and the create info both benchmarks use: one colour attachment, a vertex and a fragment
// stage, dynamic viewport, scissor and blend constants, depth test on.
struct Rig {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // The two word vectors own the SPIR-V that programs points into, so they may not be resized or
    // reassigned once the constructor has set programs.
    std::vector<std::uint32_t> vertexWords;
    std::vector<std::uint32_t> fragmentWords;
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    ProgramBytes programs[2]{};

    // From here on the create info is spread over structs that point at one another. They are
    // members, not locals, because info is used long after WireCreateInfo returns. A copy of the
    // Rig would still point into the original.
    VkPipelineShaderStageCreateInfo stages[2]{};
    // Stays empty because the vertex shader derives its position from the vertex index. Index 0
    // gives uv (0, 0) and position (-1, -1), index 1 gives (2, 0) and (3, -1), index 2 gives (0,
    // 2) and (-1, 3): one triangle that covers the whole viewport.
    VkPipelineVertexInputStateCreateInfo vertexInput =
        Struct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineInputAssemblyStateCreateInfo inputAssembly =
        Struct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    VkPipelineViewportStateCreateInfo viewport =
        Struct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    VkPipelineRasterizationStateCreateInfo rasterization =
        Struct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    VkPipelineMultisampleStateCreateInfo multisample =
        Struct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    VkPipelineDepthStencilStateCreateInfo depthStencil =
        Struct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    VkPipelineColorBlendAttachmentState blend{};
    VkPipelineColorBlendStateCreateInfo colorBlend =
        Struct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    VkDynamicState dynamicStates[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                       VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dynamic =
        Struct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    VkFormat colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    VkPipelineRenderingCreateInfo rendering =
        Struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    VkGraphicsPipelineCreateInfo info =
        Struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);

    Rig() {
        // The order matters: modules need the device, programs needs the finished word vectors,
        // and WireCreateInfo copies the module and layout handles by value.
        CreateDevice();
        vertexWords = Compile(kVertexShader, shaderc_vertex_shader, "triangle.vert");
        fragmentWords = Compile(kFragmentShader, shaderc_fragment_shader, "tint.frag");
        vertexModule = CreateModule(vertexWords);
        fragmentModule = CreateModule(fragmentWords);
        programs[0] = {vertexWords.data(), vertexWords.size() * 4};
        programs[1] = {fragmentWords.data(), fragmentWords.size() * 4};
        // The 16 bytes are the vec4 tint, which the fragment shader alone reads.
        const VkPushConstantRange constants{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
        VkPipelineLayoutCreateInfo layoutInfo =
            Struct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &constants;
        if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS) {
            Fail("the pipeline layout failed");
        }
        WireCreateInfo();
        // Checked once up front, so a create info that the libraries do not take ends the run
        // here, before anything is timed.
        if (!GraphicsPipelineLibraries::Supported(info, programs)) {
            Fail("the pipeline libraries refuse the create info");
        }
    }

    // Real pipelines are destroyed by the benchmark that makes them. What remains are the layout
    // and modules, which have to go before the device, and the device before the instance.
    ~Rig() {
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyShaderModule(device, vertexModule, nullptr);
        vkDestroyShaderModule(device, fragmentModule, nullptr);
        vkDestroyDevice(device, nullptr);
        vkDestroyInstance(instance, nullptr);
    }

    void CreateDevice() {
        VkApplicationInfo application{
            VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, "nri_bench", 1, nullptr, 0, VK_API_VERSION_1_3};
        VkInstanceCreateInfo instanceInfo{
            VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, &application, 0, nullptr, 0, nullptr};
        std::uint32_t count = 1;
        if (vkCreateInstance(&instanceInfo, nullptr, &instance) != VK_SUCCESS ||
            vkEnumeratePhysicalDevices(instance, &count, &physicalDevice) < 0 || count == 0) {
            Fail("no Vulkan device");
        }
        // Dynamic rendering is part of Vulkan 1.3, so the feature bit is enough and the extension
        // list stays empty.
        VkPhysicalDeviceVulkan13Features features13 =
            Struct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
        features13.dynamicRendering = VK_TRUE;
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
        VkDeviceCreateInfo deviceInfo{
            VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features13, 0, 1, &queue, 0, nullptr, 0, nullptr, nullptr};
        if (vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device) != VK_SUCCESS) {
            Fail("the device lacks Vulkan 1.3 dynamic rendering");
        }
    }

    VkShaderModule CreateModule(const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo moduleInfo =
            Struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = words.size() * 4;
        moduleInfo.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
            Fail("a shader module failed");
        }
        return module;
    }

    void WireCreateInfo() {
        const VkShaderStageFlagBits stageBits[2] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
        const VkShaderModule modules[2] = {vertexModule, fragmentModule};
        for (int i = 0; i < 2; ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = stageBits[i];
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }
        inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // The counts must be set although the viewport and scissor are dynamic; for that same
        // reason their pointers may stay null.
        viewport.viewportCount = viewport.scissorCount = 1;
        rasterization.cullMode = VK_CULL_MODE_NONE;
        rasterization.lineWidth = 1.0f;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        depthStencil.depthTestEnable = VK_TRUE;
        depthStencil.depthWriteEnable = VK_TRUE;
        depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
        blend.blendEnable = VK_TRUE;
        // The source factor is the blend constant, which is dynamic state, so the zero
        // blendConstants left in colorBlend are not used.
        blend.srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_COLOR;
        blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.colorBlendOp = VK_BLEND_OP_ADD;
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        blend.alphaBlendOp = VK_BLEND_OP_ADD;
        blend.colorWriteMask = 0xF;
        colorBlend.attachmentCount = 1;
        colorBlend.pAttachments = &blend;
        dynamic.dynamicStateCount = 3;
        dynamic.pDynamicStates = dynamicStates;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &colorFormat;
        rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
        // With dynamic rendering the attachment formats come in through pNext, and renderPass
        // stays null.
        info.pNext = &rendering;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &inputAssembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &rasterization;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depthStencil;
        info.pColorBlendState = &colorBlend;
        info.pDynamicState = &dynamic;
        info.layout = layout;
        info.basePipelineIndex = -1;
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Nanoseconds per iteration of the latest run of each benchmark, for the share printed at exit.
double cacheHitNs = 0.0;
// Both values stay 0.0 until their benchmark has run, and the readers take 0.0 to mean not
// measured. The benchmark library may call a function several times with growing iteration counts,
// and each call overwrites its value.
double monolithicNs = 0.0;

// Reads the end time itself, so it has to be called right after the loop. 3,000,000 ns over 1,000
// iterations give 3,000; with no iterations it returns 0.0 instead of dividing by zero.
double NsPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State& state) {
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() == 0 ? 0.0 : elapsed.count() / static_cast<double>(state.iterations());
}

void BM_PipelineLibrariesCacheHit(benchmark::State& state) {
    Rig& rig = TheRig();
    // A fresh object for each call, so its cache starts empty and the part counts checked at the
    // end belong to this call alone.
    GraphicsPipelineLibraries libraries;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The first call creates the four parts; every later one finds them.
    if (libraries.Create(rig.device, FakeCreate, FakeDestroy, nullptr, VK_NULL_HANDLE, rig.info, rig.programs,
                         &pipeline) != VK_SUCCESS) {
        Fail("the first library creation failed");
    }
    // The clock starts after the filling call, so creating the parts is not in the figure.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const VkResult result = libraries.Create(rig.device, FakeCreate, FakeDestroy, nullptr, VK_NULL_HANDLE, rig.info,
                                                 rig.programs, &pipeline);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(pipeline);
    }
    cacheHitNs = NsPerIteration(start, state);
    const GraphicsPipelineLibraries::Statistics stats = libraries.Stats();
    for (std::size_t part = 0; part < GraphicsPipelineLibraries::kPartNum; ++part) {
        // Each part was created once by the filling call. A count of 2 or more would mean that the
        // loop missed the cache and timed something other than hits.
        if (stats.created[part] != 1) {
            Fail("a cache hit created a part");
        }
    }
    libraries.Clear(rig.device, FakeDestroy, nullptr);
}
BENCHMARK(BM_PipelineLibrariesCacheHit);

void BM_PipelineMonolithicCreation(benchmark::State& state) {
    Rig& rig = TheRig();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VkPipeline pipeline = VK_NULL_HANDLE;
        // No VkPipelineCache is passed, so no such object carries work over from one iteration to
        // the next.
        if (vkCreateGraphicsPipelines(rig.device, VK_NULL_HANDLE, 1, &rig.info, nullptr, &pipeline) != VK_SUCCESS) {
            Fail("the monolithic creation failed");
        }
        // Destruction lies inside the timed loop and counts towards the creation figure; it also
        // keeps pipelines from piling up.
        vkDestroyPipeline(rig.device, pipeline, nullptr);
    }
    monolithicNs = NsPerIteration(start, state);
    // Without an earlier cache hit run, as when a filter selects just this benchmark, the counter
    // is left out. It is a fraction: 3,000 ns against 100,000 ns gives 0.03.
    if (cacheHitNs > 0.0 && monolithicNs > 0.0) {
        state.counters["cache_hit_share"] = cacheHitNs / monolithicNs;
    }
}
BENCHMARK(BM_PipelineMonolithicCreation)->Unit(benchmark::kMicrosecond);

// The destructor of the global declared with this type runs at normal program exit, after the
// benchmarks. It prints a percentage, so 3,000 ns against 100,000 ns appears as 3.000%, and it
// prints nothing unless both were measured.
struct ShareAtExit {
    ~ShareAtExit() {
        if (cacheHitNs > 0.0 && monolithicNs > 0.0) {
            std::printf(
                "pipeline libraries: cache hit %.0f ns, monolithic creation %.0f ns, share %.3f%% (goal < 5%%)\n",
                cacheHitNs, monolithicNs, 100.0 * cacheHitNs / monolithicNs);
        }
    }
} shareAtExit;

}  // namespace
