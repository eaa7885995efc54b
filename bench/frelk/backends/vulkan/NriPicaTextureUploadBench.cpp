// Uploading 1 MiB of texels (a 512 x 512 RGBA8 level) on a texture miss through the NRI PICA texture upload
// pass (placement plan, packing into the slot's mapped staging buffer, the two barriers and the recorded
// copy), against a memcpy of the same 1 MiB, in the same run on lavapipe. The pass should take at most three
// times the copy; both print MB/s. Each upload starts a new frame on its slot, so the staging buffer starts
// empty again. Command buffers are never submitted. Runs on lavapipe (set VK_ICD_FILENAMES when the machine
// has another driver).
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using nri_bench::Fail;

constexpr std::uint32_t kEdge = 512;
constexpr std::size_t kBytes = std::size_t{kEdge} * kEdge * 4;

std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> bytes(kBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 9));
    }
    return bytes;
}

struct Rig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    Frelk::Wexor::NriPicaTextureUploadPass pass;
    Frelk::Wexor::NriOwnedTexture2D texture;

    Rig() : RecordingDevice("frelk_vulkan_texture_upload_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false) ||
            !context.WrapFrameCommandBuffer(0, commandBuffer)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        if (!pass.Initialize(context, 64ull << 20)) {
            Fail("the texture upload pass is unavailable: " + pass.UnavailableReason());
        }
        if (!context.CreateOwnedTexture2D(kEdge, kEdge, VK_FORMAT_R8G8B8A8_UNORM, texture)) {
            Fail("the texture was not created");
        }
    }
    ~Rig() {
        vkDeviceWaitIdle(device);
        pass.Shutdown();
        context.Shutdown();
    }
};

// Google Benchmark's own rate picks its unit; the counter keeps both cases in MB/s.
void ReportThroughput(benchmark::State& state) {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(kBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void BM_MemcpyOfOneMebibyte(benchmark::State& state) {
    const std::vector<std::uint8_t> source = Pattern();
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    ReportThroughput(state);
}
BENCHMARK(BM_MemcpyOfOneMebibyte);

void BM_NriTextureUploadOfOneMebibyte(benchmark::State& state) {
    Rig& rig = TheRig();
    const std::vector<std::uint8_t> texels = Pattern();
    Frelk::Wexor::NriPicaTextureUploadDesc desc;
    desc.image = rig.texture.image;
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.width = kEdge;
    desc.height = kEdge;
    desc.mipCount = 1;
    desc.data = texels.data();
    desc.dataSize = texels.size();
    std::uint64_t serial = 0;
    for (auto _ : state) {
        desc.frameSerial = serial++;
        if (!rig.pass.Execute(desc)) {
            Fail("an upload was refused");
        }
        rig.Recorded();
    }
    ReportThroughput(state);
}
BENCHMARK(BM_NriTextureUploadOfOneMebibyte);

}  // namespace
