// The Vulkan pipeline cache file on lavapipe: what one run stores the next run on the same cache
// directory loads, and a file that is too short, from another device or damaged counts as absent and
// is replaced by a good one at shutdown.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// What the independent format reader says of a file, and its exit status.
std::pair<int, std::string> ReadWithPython(const std::filesystem::path& file) {
    const char* reader = std::getenv("WEXOR_TEST_PVXW_READER");
    if (reader == nullptr) {
        return {-1, "WEXOR_TEST_PVXW_READER is not set"};
    }
    const std::string command = "python3 '" + std::string(reader) + "' '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot start python3"};
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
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
    std::filesystem::path NriCacheFile() const {
        return std::filesystem::path(lavapipe_->CacheDirectory()) / Frelk::RendererDuomar::kNriPipelineCacheFilename;
    }
    // One Init and Shutdown; the Vulkan pipeline cache lines it logged, and the NRI bridge's in `nri`.
    std::vector<std::string> Run(std::vector<std::string>* nri = nullptr) {
        const LogCapture log;
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        vulkan.Init();
        vulkan.Shutdown();
        if (nri != nullptr) {
            *nri = log.LinesContaining("NRI PICA pipeline cache:");
        }
        return log.LinesContaining("Vulkan pipeline cache:");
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
    std::vector<std::string> nri;
    const std::vector<std::string> second = Run(&nri);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), "info WEXOR Vulkan pipeline cache: loaded (" + stored + " bytes)");

    // The NRI bridge's cache went to its own file, and the second start handed those bytes to NRI.
    const std::uintmax_t nriSize = std::filesystem::file_size(NriCacheFile());
    ASSERT_GT(nriSize, Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes);
    const std::string nriStored = std::to_string(nriSize - Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes);
    EXPECT_THAT(nri, ElementsAre("info NRI PICA pipeline cache: initialized=true, accepted " + nriStored + " bytes",
                                 "info NRI PICA pipeline cache: stored " + nriStored + " bytes"));
    // Both files, and the driver blobs inside them, as a reader written apart from the renderer sees them.
    for (const std::filesystem::path& file : {CacheFile(), NriCacheFile()}) {
        const auto [status, line] = ReadWithPython(file);
        EXPECT_EQ(status, 0) << file << ": " << line;
        EXPECT_THAT(line, testing::HasSubstr(" payload=" +
                                             std::to_string(std::filesystem::file_size(file) -
                                                            Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes) +
                                             " blob=vulkan"));
    }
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
// summaries, followed by the store line of the bridge's cache.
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
                            "KESTROWE_DEFERRED_COPY deferred=0 materializations=0 prefix_waits=0 peak_producers=6",
                            testing::StartsWith("KESTROWE_NRI_PIPELINE_CACHE_STORE result=stored bytes=")));
    EXPECT_THAT(log.LinesContaining("pipeline cache:"),
                ElementsAre(testing::StartsWith("info NRI PICA pipeline cache: stored "),
                            testing::StartsWith("info WEXOR Vulkan pipeline cache: stored ")));
}

}  // namespace
}  // namespace wexor::test::vulkan
