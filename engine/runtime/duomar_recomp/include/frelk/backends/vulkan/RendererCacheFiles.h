#pragma once
// Where the renderer keeps its cache files between runs and what it says about them at the end of a
// run. Every file lives in the shader cache directory (VulkanShaderCacheDirectory); when that is empty
// every path here is empty, so loads find nothing and stores fail as invalid paths.
// The statistics lines are the always-written shutdown summary of the pipeline bridge and of the native
// PICA path's run totals; they are built here as text so that the backend only prints them.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "frelk/backends/vulkan/PipelineCacheFile.h"
#include "frelk/backends/vulkan/RendererComponents.h"

namespace Frelk {

// The run totals the native PICA path keeps for the shutdown summary; they stay 0 until the native
// PICA pipelines, texture copies and raw copies of this build count them.
struct NativePicaRunTotals {
    std::uint64_t pipelinesCreated = 0;
    std::uint64_t shaderPairsCreated = 0;
    struct GpuCopySampler {
        std::uint64_t resolutions = 0, producer = 0, gpuBound = 0, gpuBytes = 0, gpuPixels = 0, nativePixels = 0,
                      regions = 0, producerRestores = 0, fallbackUnknown = 0, fallbackUncaptured = 0,
                      fallbackLayout = 0, fallbackMips = 0;
        double resolveMs = 0.0, bindMs = 0.0;
    } gpuCopySampler;
    std::uint64_t encodeDiffBytes = 0;
    std::uint64_t encodeDiffMismatches = 0;
    struct RawCopy {
        std::uint64_t copies = 0, spans = 0, invalidatedTextures = 0, readbackBytes = 0, writebackBytes = 0;
        double readbackMs = 0.0, encodeMs = 0.0, invalidateMs = 0.0, spanMs = 0.0, commitMs = 0.0, totalMs = 0.0;
    } rawCopy;
    struct DeferredCopy {
        std::uint64_t deferred = 0, materializations = 0, prefixWaits = 0, peakProducers = 0;
    } deferredCopy;
};

// "pipeline_cache.bin" (nri false) or "nri_pipeline_cache.bin" in the cache directory; empty without one.
std::filesystem::path VulkanPipelineCachePath(bool nri);
// "dlss_feature.txt" in the cache directory; empty without one.
std::filesystem::path DlssFeatureRecordPath();

// "KESTROWE_NRI_PIPELINE_CACHE " and the bridge's seven counters as one compact JSON object, newline-ended.
std::string FormatNriPipelineStatisticsLine(const Wexor::NriPicaPipelineStatistics& statistics);
// The native PICA totals, one line each; the sampler and encode-difference lines only when they counted.
std::string FormatNativePicaRunTotals(const NativePicaRunTotals& totals);

// What became of the NRI pipeline cache at shutdown, with the line the backend writes to standard error.
struct NriPipelineCacheStoreOutcome {
    enum class Result { Stored, Failed, Dropped } result = Result::Stored;
    std::string error;  // the store's reason when it failed
    std::string line;   // "KESTROWE_NRI_PIPELINE_CACHE_STORE ...", newline-ended
};

// Stores non-empty data up to the NRI limit; larger data is dropped and the old file removed, since it
// no longer matches what the bridge holds.
NriPipelineCacheStoreOutcome StoreNriPipelineCache(const std::filesystem::path& path,
                                                   const RendererDuomar::VulkanPipelineCacheHeader& header,
                                                   std::span<const std::uint8_t> bytes);

}  // namespace Frelk
