// One frame of the surface lighting atlas: Prepare with 256 requests whose pipelines already exist,
// recording only (the command buffer is never submitted), on the first Vulkan device (lavapipe here; set
// VK_ICD_FILENAMES when the machine has another driver). Each frame takes a new serial, so the slot's
// descriptor sets are recycled as in the renderer. The figure should stay under 5% of a 60 Hz frame; the
// run prints its share.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPass.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using namespace Frelk::RendererDuomar;
using nri_bench::Fail;

// Builds one synthetic scene, in which a small vertex program, a uniform buffer and a vertex
// buffer are shared by 256 draw records, and times how long the pass takes to record it. The
// records and vertex bindings are filled once and reused; between frames only the serial and the
// refilled requests change. An untimed frame must come first, so that the measured loop finds the
// pipeline ready.
constexpr std::uint32_t kRequests = 256;
constexpr std::uint32_t kVertices = 512;
// About 16,666,667 ns, so the 5% target is about 833,333 ns per frame.
constexpr double kFrameNanoseconds = 1e9 / 60.0;

// A vertex shader of the generated form: declarations, then main, with the hook offsets of its layout.
constexpr const char* kVertexShader = R"(#version 450
layout(location=0) in vec4 pica_input0;
layout(location=1) in vec4 pica_input1;
layout(location=0) out vec4 pica_primary_color;
layout(set=0,binding=0,std140) uniform PicaVertexUniforms {
    uint b;
    int flip_viewport;
    uvec4 i[4];
    vec4 f[96];
} uniforms;
void main() {
    pica_primary_color = pica_input1;
    gl_Position = pica_input0 + uniforms.f[0];
}
)";

PicaSceneShaderProgram VertexProgram() {
    PicaSceneShaderProgram program;
    program.identity = 77;
    program.source = kVertexShader;
    const std::string_view text = program.source;
    PicaVertexShaderHookLayout& layout = program.vertexHookLayout;
    layout.tag = kPicaVertexHookLayoutTag;
    layout.source_size = text.size();
    // The program section is empty: its begin and end both sit where main starts, which is also
    // where the declarations stop.
    layout.declarations_end = layout.program_begin = layout.program_end = text.find("void main()");
    // Adding 2 skips the brace and the newline after it, so the body starts at its first
    // statement. A shader with other spacing there would need another offset.
    layout.main_begin = text.find('{', layout.program_end) + 2;
    // The last closing brace followed by a newline is main's own, so the body ends just before it.
    // The uniform block's brace is followed by its instance name and cannot match.
    layout.main_end = text.rfind("}\n");
    if (!program.VertexHooksAvailable()) Fail("the benchmark's hook layout does not fit its shader");
    return program;
}

// Plain handles with no destructor, so copies are harmless and the benchmark must destroy the
// buffer and free the memory itself.
struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

Buffer MakeBuffer(const nri_bench::RecordingDevice& vulkan, VkDeviceSize size, VkBufferUsageFlags usage) {
    Buffer result;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    if (vkCreateBuffer(vulkan.device, &info, nullptr, &result.buffer) != VK_SUCCESS) Fail("vkCreateBuffer");
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(vulkan.device, result.buffer, &requirements);
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    // Takes the lowest memory type the buffer allows, host-visible or not, since the contents are
    // never written or mapped. The loop ends because Vulkan guarantees at least one set bit.
    while ((requirements.memoryTypeBits & (1u << allocation.memoryTypeIndex)) == 0)
        ++allocation.memoryTypeIndex;
    if (vkAllocateMemory(vulkan.device, &allocation, nullptr, &result.memory) != VK_SUCCESS) Fail("vkAllocateMemory");
    vkBindBufferMemory(vulkan.device, result.buffer, result.memory, 0);
    return result;
}

void PrepareWithCachedPipelines(benchmark::State& state) {
    nri_bench::RecordingDevice vulkan("surface lighting bench");
    // Declared before the pass, which is given its address, so it is destroyed after the pass.
    Frelk::Renderer::CachedPassShaderCompiler compiler;
    PicaSurfaceLightingPass pass;
    if (!pass.Initialize(vulkan.physicalDevice, vulkan.device, &compiler, false, VK_NULL_HANDLE)) Fail("Initialize");
    const PicaSceneShaderProgram program = VertexProgram();
    PicaResolvedVertexLayout layout;
    layout.identity = 5;
    layout.bindings = {{0, 32, 0}};
    // Two four-component inputs at offsets 0 and 16 fill the 32-byte stride and match the shader's
    // two vec4 inputs.
    layout.attributes = {{0, 0, 0, 3, 4, 0}, {1, 0, 16, 3, 4, 0}};
    const Buffer uniforms = MakeBuffer(vulkan, 4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    const Buffer vertices =
        MakeBuffer(vulkan, VkDeviceSize{kRequests} * kVertices * 32, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    std::vector<PicaResolvedDrawRecord> records(kRequests);
    std::vector<PicaSceneVertexBufferBinding> bindings;
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        PicaResolvedDrawRecord& record = records[i];
        record.drawId = i + 1;
        record.domain = 1;
        record.canonicalVertexProgram = &program;
        record.vertexLayout = &layout;
        record.uniformBuffer = reinterpret_cast<PicaSceneBufferHandle>(uniforms.buffer);
        record.uniformBufferSize = 4096;
        // The std140 size of the shader's uniform block: 16 bytes for the two scalars with
        // padding, 64 for i[4] and 1,536 for f[96].
        record.vertexUniformRange = {0, 1616};
        record.vertexBuffer = reinterpret_cast<PicaSceneBufferHandle>(vertices.buffer);
        record.vertexBufferSize = VkDeviceSize{kRequests} * kVertices * 32;
        // Draw i uses entry i of the bindings, so exactly one entry must be pushed per record, in
        // the same order.
        record.firstVertexBinding = i;
        record.vertexBindingCount = 1;
        // Each draw gets its own 16,384-byte slice (512 x 32). Draw 1 starts at 16,384, and draw
        // 255 ends at 4,194,304, the size of the buffer.
        bindings.push_back({0, VkDeviceSize{i} * kVertices * 32, VkDeviceSize{kVertices} * 32, 32});
    }
    // The view only points into the vectors, so it is filled after the last push_back, which could
    // have moved the bindings.
    PicaResolvedDrawStreamView stream;
    stream.draws = records.data();
    stream.drawCount = records.size();
    stream.vertexBindings = bindings.data();
    stream.vertexBindingCount = bindings.size();
    std::vector<PicaSurfaceLightingRequest> requests(kRequests);
    const std::array<float, 3> shadow{0.0f, 0.0f, 1.0f};
    std::uint64_t serial = 1;
    const auto frame = [&] {
        stream.frameId = serial;
        for (std::uint32_t i = 0; i < kRequests; ++i) {
            // The first value repeats the drawId of record i, and the serial equals the stream's
            // frameId. Refilling also clears what the previous frame left in the request.
            requests[i] = {i + 1, kVertices, 0, false, serial, 0, false};
        }
        pass.Prepare(vulkan.commandBuffer, static_cast<std::uint32_t>(serial), serial, stream, requests, shadow);
        ++serial;
    };
    frame();  // makes the pipeline
    if (!requests.back().rendered) Fail("the benchmark's requests were not drawn");
    double total = 0.0;
    for (auto _ : state) {
        // A fresh command buffer per frame: the slot's sets are rewritten, so earlier recordings must end.
        vulkan.Restart();
        // The clock starts after the restart, so the figure covers refilling the requests and
        // Prepare but not resetting the command buffer.
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Average time per iteration against the frame: 500,000 ns would give 3%.
    state.counters["frame_share_percent"] = 100.0 * total * 1e9 / kFrameNanoseconds / state.iterations();
    // The pass and the buffers go while the device still exists, because the device object is
    // declared first and destroyed last. No wait is needed, as nothing was submitted.
    pass.Shutdown();
    for (const Buffer& buffer : {uniforms, vertices}) {
        vkDestroyBuffer(vulkan.device, buffer.buffer, nullptr);
        vkFreeMemory(vulkan.device, buffer.memory, nullptr);
    }
}
BENCHMARK(PrepareWithCachedPipelines)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
