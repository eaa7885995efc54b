// What the interop context costs every frame: re-wrapping the slot's command buffer, 50 cached texture-view
// lookups and a 16-transition barrier batch. The whole should stay under 0.5% of a 60 Hz frame: 83 us per
// iteration. Runs on lavapipe (set VK_ICD_FILENAMES when the machine has another driver).
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NriBenchSupport.h"

namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriInteropContext;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::NriTextureTransitionDesc;
using Frelk::Wexor::ResourceAccess;

constexpr std::uint32_t kTextures = 16;
constexpr std::uint32_t kViewLookups = 50;
using nri_bench::Fail;

// The recording device with the interop context over it and the owned textures the frame works on.
struct Rig : nri_bench::RecordingDevice {
    NriInteropContext context;
    std::array<NriOwnedTexture2D, kTextures> textures{};

    Rig() : RecordingDevice("frelk_nri_bench") {
        if (!context.Initialize(instance, physicalDevice, device, 0, true, false, false, false, nullptr, false)) {
            Fail("the interop context refused the device: " + context.UnavailableReason());
        }
        for (NriOwnedTexture2D& texture : textures) {
            if (!context.CreateOwnedTexture2D(64, 64, VK_FORMAT_R32_UINT, texture, 1, true)) {
                Fail("an owned texture failed");
            }
        }
    }

    ~Rig() { context.Shutdown(); }
};

void BM_InteropPerFrameWork(benchmark::State& state) {
    static Rig rig;
    std::array<NriTextureTransitionDesc, kTextures> batch{};
    bool sampled = false;
    for (auto _ : state) {
        if (!rig.context.WrapFrameCommandBuffer(0, rig.commandBuffer)) {
            Fail("re-wrapping the frame command buffer failed");
        }
        for (std::uint32_t i = 0; i < kViewLookups; ++i) {
            benchmark::DoNotOptimize(
                NriInteropAccess::TextureView(rig.context, rig.textures[i % kTextures].image, (i & 1) != 0));
        }
        // Every transition changes the access, so none is dropped from the batch.
        const ResourceAccess before = sampled ? ResourceAccess::ShaderRead : ResourceAccess::ComputeStorage;
        const ResourceAccess after = sampled ? ResourceAccess::ComputeStorage : ResourceAccess::ShaderRead;
        sampled = !sampled;
        for (std::uint32_t i = 0; i < kTextures; ++i) {
            const VkImage image = rig.textures[i].image;
            batch[i] = {image, {reinterpret_cast<std::uint64_t>(image), {before, 0}, {after, 0}}};
        }
        if (!NriInteropAccess::CmdTextureBarriers(rig.context, 0, batch.data(), kTextures)) {
            Fail("the barrier batch was refused");
        }
        rig.Recorded();
    }
}
BENCHMARK(BM_InteropPerFrameWork);

}  // namespace
