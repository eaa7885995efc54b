// Where the renderer's cache files go, the pipeline cache file format over small limits, the NRI cache's
// store decision and the shutdown statistics lines.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "frelk/backends/vulkan/RendererCacheFiles.h"
#include "frelk/wexor/shaders/CacheFileWriter.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Frelk::RendererDuomar::LoadPipelineCacheData;
using Frelk::RendererDuomar::StorePipelineCacheData;
using Frelk::RendererDuomar::VulkanPipelineCacheHeader;
using wexor::test::vulkan::ScopedEnvironment;

// The made-up device identity that the stores and loads here share. A file loads only when the
// identity in its header equals the one passed in, so the rejection cases alter the file and keep
// this constant.
const VulkanPipelineCacheHeader kDevice{
    1, 0x10005, 0x1234, 0x0801, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

// Reads the raw bytes, whitespace included. A file that cannot be opened gives an empty vector,
// the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the
// bytes can be read back on the next line. The parent folder must already exist.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RendererCacheFilesTest, PathsFollowTheCacheDirectory) {
    ScopedEnvironment environment;
    environment.Set("KESTROWE_RENDERER_CACHE_DIR", "/var/cache/wexor");
    // The flag picks the file name only: false is the Vulkan pipeline cache, true the NRI one,
    // both in the same folder.
    EXPECT_EQ(Frelk::VulkanPipelineCachePath(false), fs::path("/var/cache/wexor/pipeline_cache.bin"));
    EXPECT_EQ(Frelk::VulkanPipelineCachePath(true), fs::path("/var/cache/wexor/nri_pipeline_cache.bin"));
    EXPECT_EQ(Frelk::DlssFeatureRecordPath(), fs::path("/var/cache/wexor/dlss_feature.txt"));

    environment.Set("KESTROWE_RENDERER_CACHE_DIR", "cache/wexor");
    try {
        // A relative directory must throw while the path is being built, not fall back to another
        // folder.
        Frelk::VulkanPipelineCachePath(false);
        ADD_FAILURE() << "a relative cache directory was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "KESTROWE_RENDERER_CACHE_DIR must be absolute");
    }

    // Without the variable and without a preference folder there are no files, and stores fail.
    environment.Set("KESTROWE_RENDERER_CACHE_DIR", std::nullopt);
    // Both variables go, because either could still lead to a preference folder.
    environment.Set("HOME", std::nullopt);
    environment.Set("XDG_DATA_HOME", std::nullopt);
    EXPECT_TRUE(Frelk::VulkanPipelineCachePath(false).empty());
    EXPECT_TRUE(Frelk::VulkanPipelineCachePath(true).empty());
    EXPECT_TRUE(Frelk::DlssFeatureRecordPath().empty());
    std::string error;
    const std::vector<std::uint8_t> payload(8, 1);
    // The 8 byte payload is well under the limit of 64, so the empty path alone causes the
    // refusal.
    EXPECT_FALSE(StorePipelineCacheData(Frelk::VulkanPipelineCachePath(false), kDevice, payload, &error, 64));
    EXPECT_EQ(error, "invalid pipeline cache path or size");
}

TEST(RendererCacheFilesTest, APipelineCacheFileLoadsOnlyIntactOnTheDeviceThatWroteIt) {
    const vuri_test::TempDir folder;
    // The folder "nested" does not exist yet, so the store has to create it.
    const fs::path file = folder.Path() / "nested" / "pipeline_cache.bin";
    const std::vector<std::uint8_t> payload{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 42};
    std::string error = "stale";
    // The limit is inclusive: 16 bytes pass a limit of 16. The old text in error must be cleared
    // by a success.
    ASSERT_TRUE(StorePipelineCacheData(file, kDevice, payload, &error, payload.size()));
    EXPECT_TRUE(error.empty());
    const std::vector<std::uint8_t> good = ReadBytes(file);
    // The header takes 56 bytes, so this file has 72. As the edits below show, the magic is at 0,
    // the format version at 4, the device identity at 8 to 39, the payload size at 40, the
    // checksum at 48 and the payload from 56.
    ASSERT_EQ(good.size(), 56 + payload.size());
    EXPECT_EQ(std::string(good.begin(), good.begin() + 4), "PVXW");
    EXPECT_EQ(good[4], 2);

    // Starts non-empty to show that a load replaces the old content instead of appending to it.
    std::vector<std::uint8_t> loaded{1};
    EXPECT_TRUE(LoadPipelineCacheData(file, kDevice, loaded, payload.size()));
    EXPECT_EQ(loaded, payload);
    EXPECT_FALSE(LoadPipelineCacheData(file, kDevice, loaded, payload.size() - 1));  // above the limit
    EXPECT_TRUE(loaded.empty());

    // Flips bits in a copy of the good file, so each case built with it differs in a single byte.
    // Offset 60, for example, is payload byte 4, which turns from 5 into 21.
    const auto edited = [&](std::size_t offset, std::uint8_t bit) {
        std::vector<std::uint8_t> bytes = good;
        bytes[offset] ^= bit;
        return bytes;
    };
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);  // the size field says one byte less than the file holds
    std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 56);
    // With its size field set to 0, the header agrees with a file that ends right after it.
    // Otherwise the size mismatch alone would be enough to reject it.
    std::fill(headerOnly.begin() + 40, headerOnly.begin() + 48, 0);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } rejected[] = {
        {"magic", edited(0, 0x20)},
        {"format version", edited(4, 0x01)},
        {"header version", edited(8, 0x02)},
        {"vendor", edited(12, 0x01)},
        {"device", edited(16, 0x01)},
        {"driver version", edited(20, 0x01)},
        {"uuid", edited(39, 0x80)},
        {"size field", edited(40, 0x01)},
        {"checksum", edited(48, 0x01)},
        {"payload byte", edited(60, 0x10)},
        {"longer file", longer},
        {"header only", headerOnly},
        {"empty file", {}},
    };
    for (const auto& c : rejected) {
        WriteBytes(file, c.bytes);
        // The longest of these files has 73 bytes, so the limit of 1024 plays no part and the
        // content decides.
        EXPECT_FALSE(LoadPipelineCacheData(file, kDevice, loaded, 1024)) << c.name;
        EXPECT_TRUE(loaded.empty()) << c.name;
    }
    EXPECT_FALSE(LoadPipelineCacheData(folder.Path() / "missing.bin", kDevice, loaded, 1024));
}

TEST(RendererCacheFilesTest, StoresRefuseEmptyOrOversizedPayloadsAndKeepTheOldFile) {
    const vuri_test::TempDir folder;
    const fs::path file = folder.Path() / "pipeline_cache.bin";
    const std::vector<std::uint8_t> payload(32, 7);
    // The error pointer may be null. This file is the one the refused stores below must leave
    // untouched.
    ASSERT_TRUE(StorePipelineCacheData(file, kDevice, payload, nullptr, 32));
    const std::vector<std::uint8_t> before = ReadBytes(file);
    std::string error;
    // 33 bytes against a limit of 32. Size and path share one check, hence the same message as for
    // an empty path.
    EXPECT_FALSE(StorePipelineCacheData(file, kDevice, std::vector<std::uint8_t>(33, 1), &error, 32));
    EXPECT_EQ(error, "invalid pipeline cache path or size");
    EXPECT_FALSE(StorePipelineCacheData(file, kDevice, {}, &error, 32));
    EXPECT_EQ(ReadBytes(file), before);
    // A folder in the target's place: the rename fails, the temporary goes.
    const fs::path blocked = folder.Path() / "blocked";
    fs::create_directories(blocked / "inside");
    // Path and size are valid here, so the failure comes from the writing step and not from the
    // check at the start.
    EXPECT_FALSE(StorePipelineCacheData(blocked, kDevice, payload, &error, 32));
    EXPECT_FALSE(error.empty());
    // The writer tests for an empty path itself and has its own message, apart from the one the
    // store gives.
    EXPECT_FALSE(Frelk::Renderer::WriteCacheFileAtomically({}, {}, payload, &error));
    EXPECT_EQ(error, "empty cache path");
    std::size_t entries = 0;
    // The iterator does not descend, so the folder "inside" is not counted.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // the good file and the folder: no temporary left behind
}

TEST(RendererCacheFilesTest, TheNriCacheIsStoredUpToItsLimitAndDroppedAbove) {
    const vuri_test::TempDir folder;
    const fs::path file = folder.Path() / "nri_pipeline_cache.bin";
    const std::vector<std::uint8_t> payload(100, 3);
    // No limit is passed here: the function applies kNriPipelineCacheLimit itself. The file
    // written now is also the stale one that the dropped store must remove.
    Frelk::NriPipelineCacheStoreOutcome stored = Frelk::StoreNriPipelineCache(file, kDevice, payload);
    EXPECT_EQ(stored.result, Frelk::NriPipelineCacheStoreOutcome::Result::Stored);
    EXPECT_EQ(stored.line, "KESTROWE_NRI_PIPELINE_CACHE_STORE result=stored bytes=100\n");

    Frelk::NriPipelineCacheStoreOutcome failed = Frelk::StoreNriPipelineCache({}, kDevice, payload);
    EXPECT_EQ(failed.result, Frelk::NriPipelineCacheStoreOutcome::Result::Failed);
    EXPECT_EQ(failed.line,
              "KESTROWE_NRI_PIPELINE_CACHE_STORE result=failed bytes=100 error=invalid pipeline cache path or size\n");

    // One byte over the limit is dropped without writing, and the stale file goes. The span only has
    // to claim the size: nothing reads it.
    const std::span<const std::uint8_t> over(payload.data(), Frelk::RendererDuomar::kNriPipelineCacheLimit + 1);
    // The vector holds 100 bytes while the span claims 536870913, so the size has to be compared
    // before a checksum or a write touches the data.
    Frelk::NriPipelineCacheStoreOutcome dropped = Frelk::StoreNriPipelineCache(file, kDevice, over);
    EXPECT_EQ(dropped.result, Frelk::NriPipelineCacheStoreOutcome::Result::Dropped);
    EXPECT_EQ(dropped.line, "KESTROWE_NRI_PIPELINE_CACHE_STORE result=dropped bytes=536870913 limit=536870912\n");
    EXPECT_FALSE(fs::exists(file));
}

// Exactly the limit is kept: it passes both size checks and reaches the writer. The payload is a
// reserved, never-written mapping, so reading it for the checksum costs no memory, and the target lies
// under a regular file, so the writer fails before writing anything.
TEST(RendererCacheFilesTest, TheNriCacheAtExactlyItsLimitReachesTheWriter) {
    const std::size_t limit = Frelk::RendererDuomar::kNriPipelineCacheLimit;
    void* mapping = mmap(nullptr, limit, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null, so a null check would miss it.
    ASSERT_NE(mapping, MAP_FAILED);
    const vuri_test::TempDir folder;
    const fs::path notAFolder = folder.Path() / "file";
    WriteBytes(notAFolder, {1});
    const Frelk::NriPipelineCacheStoreOutcome outcome =
        Frelk::StoreNriPipelineCache(notAFolder / "nri_pipeline_cache.bin", kDevice,
                                     std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(mapping), limit));
    // The checks below use only the outcome and the small file, so the mapping can go first.
    munmap(mapping, limit);
    EXPECT_EQ(outcome.result, Frelk::NriPipelineCacheStoreOutcome::Result::Failed);
    EXPECT_FALSE(outcome.error.empty());
    // That message belongs to the size check. Any other one shows that a payload of exactly the
    // limit got past it.
    EXPECT_NE(outcome.error, "invalid pipeline cache path or size");
    // rfind with position 0 tests for a prefix; the error text after it is left open.
    EXPECT_EQ(outcome.line.rfind("KESTROWE_NRI_PIPELINE_CACHE_STORE result=failed bytes=536870912 error=", 0), 0u)
        << outcome.line;
    EXPECT_EQ(ReadBytes(notAFolder), std::vector<std::uint8_t>{1});
}

TEST(RendererCacheFilesTest, StatisticsLinesCarryEveryCounter) {
    // Distinct values reveal a swapped field: created prints the third, 3, and creation_attempts
    // the second, 2.
    const Frelk::Wexor::NriPicaPipelineStatistics statistics{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Frelk::FormatNriPipelineStatisticsLine(statistics),
              "KESTROWE_NRI_PIPELINE_CACHE {\"created\":3,\"creation_attempts\":2,\"creation_failures\":6,"
              "\"creation_nanoseconds\":5,\"initial_cache_bytes\":1,\"library_fallbacks\":7,\"owned_reuses\":4}\n");

    // All totals start at zero. The comparison covers the whole text, so it also proves that the
    // sampler and encode-diff lines are left out until they have something to report.
    Frelk::NativePicaRunTotals totals;
    EXPECT_EQ(Frelk::FormatNativePicaRunTotals(totals),
              "KESTROWE_PICA_VULKAN_PIPELINES created=0\n"
              "KESTROWE_PICA_VULKAN_SHADER_PAIRS created=0\n"
              "KESTROWE_RAW_COPY copies=0 spans=0 invalidated_textures=0 readback_bytes=0 writeback_bytes=0 "
              "readback_ms=0.000 encode_ms=0.000 invalidate_ms=0.000 span_ms=0.000 commit_ms=0.000 total_ms=0.000\n"
              "KESTROWE_DEFERRED_COPY deferred=0 materializations=0 prefix_waits=0 peak_producers=0\n");
    // Twelve counters followed by two times in milliseconds, which print with three decimals: 1.5
    // becomes 1.500 and 0.25 becomes 0.250.
    totals.gpuCopySampler = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1.5, 0.25};
    totals.encodeDiffBytes = 64;
    totals.encodeDiffMismatches = 2;
    const std::string text = Frelk::FormatNativePicaRunTotals(totals);
    // Searched for instead of compared whole, because the other lines are still part of the text.
    EXPECT_NE(text.find("KESTROWE_GPU_COPY_SAMPLER resolutions=1 producer=2 gpu_bound=3 gpu_bytes=4 gpu_pixels=5 "
                        "native_pixels=6 regions=7 producer_restores=8 fallback_unknown=9 fallback_uncaptured=10 "
                        "fallback_layout=11 fallback_mips=12 resolve_ms=1.500 bind_ms=0.250\n"),
              std::string::npos);
    EXPECT_NE(text.find("KESTROWE_RAW_COPY_ENCODE_DIFF bytes=64 mismatches=2\n"), std::string::npos);
}

}  // namespace
