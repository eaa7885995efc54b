// The Vulkan pipeline cache file on lavapipe: what one run stores the next run on the same cache
// directory loads, and a file that is too short, from another device or damaged counts as absent and
// is replaced by a good one at shutdown.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PipelineCacheFile.h"
#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::VulkanPipelineCacheHeader;
using testing::ElementsAre;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The device header a stored file carries (bytes 8 to 39).
VulkanPipelineCacheHeader HeaderOf(const std::vector<std::uint8_t>& file) {
    const auto u32 = [&](std::size_t offset) {
        return std::uint32_t{file[offset]} | std::uint32_t{file[offset + 1]} << 8 |
               std::uint32_t{file[offset + 2]} << 16 | std::uint32_t{file[offset + 3]} << 24;
    };
    VulkanPipelineCacheHeader header{u32(8), u32(12), u32(16), u32(20), {}};
    std::copy(file.begin() + 24, file.begin() + 40, header.pipelineCacheUuid.begin());
    return header;
}

class PipelineCacheFilesTest : public VulkanBackendTest {
protected:
    std::filesystem::path CacheFile() const {
        return std::filesystem::path(lavapipe_->CacheDirectory()) / "pipeline_cache.bin";
    }
    // One Init and Shutdown; the pipeline cache lines it logged.
    std::vector<std::string> Run() {
        const LogCapture log;
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        vulkan.Init();
        vulkan.Shutdown();
        return log.LinesContaining("pipeline cache:");
    }
};

TEST_F(PipelineCacheFilesTest, ASecondRunLoadsWhatTheFirstStored) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pipeline_cache_reuse");
    ASSERT_FALSE(std::filesystem::exists(CacheFile()));
    const std::vector<std::string> first = Run();
    const std::uintmax_t size = std::filesystem::file_size(CacheFile());
    ASSERT_GT(size, Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes);
    const std::string stored = std::to_string(size - Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes);
    EXPECT_THAT(first, ElementsAre("info WEXOR Vulkan pipeline cache: new",
                                   "info WEXOR Vulkan pipeline cache: stored " + stored + " bytes"));
    const std::vector<std::string> second = Run();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "info WEXOR Vulkan pipeline cache: loaded (" + stored + " bytes)");
}

TEST_F(PipelineCacheFilesTest, ShortForeignAndDamagedFilesCountAsAbsentAndAreReplaced) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pipeline_cache_rejects");
    Run();
    const std::vector<std::uint8_t> good = ReadBytes(CacheFile());
    ASSERT_GT(good.size(), 57u);
    const VulkanPipelineCacheHeader device = HeaderOf(good);

    std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 56);
    std::fill(headerOnly.begin() + 40, headerOnly.begin() + 48, 0);  // payload size 0
    std::vector<std::uint8_t> foreign = good;
    foreign[12] ^= 0x01;  // another vendor
    std::vector<std::uint8_t> flipped = good;
    flipped[48] ^= 0x80;  // a checksum bit
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"56-byte file", headerOnly}, {"foreign device", foreign}, {"flipped checksum", flipped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(CacheFile(), c.bytes);
        const std::vector<std::string> lines = Run();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "info WEXOR Vulkan pipeline cache: new");
        std::vector<std::uint8_t> payload;
        EXPECT_TRUE(Frelk::RendererDuomar::LoadPipelineCacheData(CacheFile(), device, payload,
                                                                 Frelk::RendererDuomar::kVulkanPipelineCacheLimit));
    }
}

// Shutdown prints the bridge's statistics line and then the native PICA run totals, the last of its
// summaries; this build's bridge gives no cache blob, so no NRI store line follows them.
TEST_F(PipelineCacheFilesTest, ShutdownPrintsTheBridgeStatisticsAndThenTheRunTotals) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pipeline_cache_statistics");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    Frelk::NativePicaRunTotals totals;
    totals.pipelinesCreated = 3;
    totals.shaderPairsCreated = 2;
    totals.gpuCopySampler.resolutions = 5;
    totals.encodeDiffBytes = 64;
    totals.encodeDiffMismatches = 1;
    totals.rawCopy.copies = 4;
    totals.deferredCopy.peakProducers = 6;
    Frelk::VulkanBackendProbe::SetNativePicaTotals(vulkan, totals);
    StderrCapture capture;
    const LogCapture log;
    vulkan.Shutdown();
    std::string statistics = Frelk::FormatNriPipelineStatisticsLine({});
    statistics.pop_back();  // the captured lines come without their newline
    // Earlier shutdown steps print their own summaries first.
    const std::vector<std::string> lines = capture.Lines("KESTROWE_");
    const auto first = std::find(lines.begin(), lines.end(), statistics);
    EXPECT_THAT(std::vector<std::string>(first, lines.end()),
                ElementsAre(statistics, "KESTROWE_PICA_VULKAN_PIPELINES created=3",
                            "KESTROWE_PICA_VULKAN_SHADER_PAIRS created=2",
                            testing::StartsWith("KESTROWE_GPU_COPY_SAMPLER resolutions=5 "),
                            "KESTROWE_RAW_COPY_ENCODE_DIFF bytes=64 mismatches=1",
                            testing::StartsWith("KESTROWE_RAW_COPY copies=4 "),
                            "KESTROWE_DEFERRED_COPY deferred=0 materializations=0 prefix_waits=0 peak_producers=6"));
    EXPECT_THAT(log.LinesContaining("pipeline cache:"),
                ElementsAre(testing::StartsWith("info WEXOR Vulkan pipeline cache: stored ")));
}

}  // namespace
}  // namespace wexor::test::vulkan
