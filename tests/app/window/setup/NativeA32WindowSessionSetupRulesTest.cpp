// The setup's decisions that need no session: the GPU's physical regions of a manifest with VRAM, and the
// console DSP's audio format over the launch's buffering.

#include <gtest/gtest.h>

#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"

namespace {

using namespace WexorA32Window;
using WexorNativeGame::WexorPicaPhysicalMemoryRegion;

// Sets only the name, guest address and mapped size; the other fields of the region keep the
// values its type gives them.
WexorNativeGame::NativeA32ProcessSystemRegion Region(const char* name, std::uint32_t address, std::uint64_t size) {
    WexorNativeGame::NativeA32ProcessSystemRegion region;
    region.name = name;
    region.address = address;
    region.mapped_size = size;
    return region;
}

TEST(NativeA32WindowSetupRules, TheGpuSeesTheLinearHeapAndOnlyTheFirstRegionNamedExactlyDmrVram) {
    WexorNativeGame::NativeA32ProcessImageManifest manifest;
    manifest.linear_heap.base_address = 0x14000000;
    manifest.linear_heap.size = 0x100000;
    // The fields read physical address, guest address, size: the heap at guest 0x14000000 appears
    // to the GPU at physical 0x20000000. With no system region listed, no VRAM entry may follow
    // it.
    EXPECT_EQ(BuildNativePicaPhysicalRegions(manifest),
              (std::vector<WexorPicaPhysicalMemoryRegion>{{0x20000000, 0x14000000, 0x100000}}));

    // The first three names are near misses: the prefix is absent, an underscore trails, the case
    // differs. The last entry has the exact name but comes second, so its 0x1F800000 must not
    // appear.
    manifest.system_regions = {Region("vram", 0x1E000000, 0x1000), Region("dmr_vram_", 0x1E100000, 0x1000),
                               Region("DMR_VRAM", 0x1E200000, 0x1000), Region("dmr_vram", 0x1F000000, 0x600000),
                               Region("dmr_vram", 0x1F800000, 0x1000)};
    EXPECT_EQ(BuildNativePicaPhysicalRegions(manifest),
              (std::vector<WexorPicaPhysicalMemoryRegion>{{0x20000000, 0x14000000, 0x100000},
                                                          {0x18000000, 0x1F000000, 0x600000}}));
}

TEST(NativeA32WindowSetupRules, TheAudioOutputTakesTheDspFormatAndBuffersAtLeastATenthOfASecond) {
    // A tenth of a second at 32728 samples per second is 3272.8, rounded up to 3273. So 3272 is
    // still raised, 3273 is the first value kept, and 3274 and 9000 pass through. Zero and
    // negative requests are raised to the same floor.
    const struct {
        std::int32_t desired;
        std::int32_t expected;
    } cases[] = {{2480, 3273}, {0, 3273}, {-5, 3273}, {3272, 3273}, {3273, 3273}, {3274, 3274}, {9000, 9000}};
    for (const auto& test : cases) {
        Vuri::AudioSettings launch;
        launch.DesiredBuffered = test.desired;
        launch.AudioChannels = Vuri::AudioChannelsSetting::Matrix51;
        const Vuri::AudioSettings audio = WithConsoleDspAudioFormat(launch);
        EXPECT_EQ(audio.SampleRate, 32728) << test.desired;
        EXPECT_EQ(audio.SampleLength, 160) << test.desired;
        EXPECT_EQ(audio.DesiredBuffered, test.expected) << test.desired;
        EXPECT_EQ(audio.AudioChannels, launch.AudioChannels) << test.desired;  // the user's channels stay
    }
}

}  // namespace
