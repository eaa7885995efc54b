/*
 * Names the files kept in the shader cache directory, turns run statistics into log lines ending
 * in a newline, and stores the NRI pipeline cache under a size limit. The formatters return text
 * and leave the writing to their caller. The store step returns an outcome that carries a ready
 * log line for each of its three endings, so a caller can log it without looking at the result
 * first.
 */
#include "frelk/backends/vulkan/RendererCacheFiles.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <system_error>

#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"

namespace Frelk {
namespace {

// An empty cache directory gives an empty path, not a bare file name that would resolve against
// the working directory.
std::filesystem::path InCacheDirectory(std::string_view name) {
    const std::filesystem::path directory = VulkanShaderCacheDirectory();
    return directory.empty() ? std::filesystem::path() : directory / name;
}

}  // namespace

std::filesystem::path VulkanPipelineCachePath(bool nri) {
    return InCacheDirectory(nri ? RendererDuomar::kNriPipelineCacheFilename
                                : RendererDuomar::kVulkanPipelineCacheFilename);
}

std::filesystem::path DlssFeatureRecordPath() {
    return InCacheDirectory("dlss_feature.txt");
}

// The counters follow the prefix as compact JSON on a single line. The default nlohmann object
// sorts its keys, so they come out alphabetically and not in the order written here.
std::string FormatNriPipelineStatisticsLine(const Wexor::NriPicaPipelineStatistics& statistics) {
    const nlohmann::json counters = {
        {"initial_cache_bytes", statistics.initialCacheBytes},
        {"creation_attempts", statistics.creationAttempts},
        {"created", statistics.created},
        {"owned_reuses", statistics.ownedReuses},
        {"creation_failures", statistics.creationFailures},
        {"library_fallbacks", statistics.libraryFallbacks},
        {"creation_nanoseconds", statistics.creationNanoseconds},
    };
    return "KESTROWE_NRI_PIPELINE_CACHE " + counters.dump() + "\n";
}

std::string FormatNativePicaRunTotals(const NativePicaRunTotals& totals) {
    std::string text = fmt::format("KESTROWE_PICA_VULKAN_PIPELINES created={}\n", totals.pipelinesCreated);
    text += fmt::format("KESTROWE_PICA_VULKAN_SHADER_PAIRS created={}\n", totals.shaderPairsCreated);
    const NativePicaRunTotals::GpuCopySampler& s = totals.gpuCopySampler;
    // This line is left out when no resolution was counted. The raw copy and deferred copy lines
    // further down are written even when their counters are all zero.
    if (s.resolutions != 0) {
        text += fmt::format(
            "KESTROWE_GPU_COPY_SAMPLER resolutions={} producer={} gpu_bound={} gpu_bytes={} gpu_pixels={} "
            "native_pixels={} regions={} producer_restores={} fallback_unknown={} fallback_uncaptured={} "
            "fallback_layout={} fallback_mips={} resolve_ms={:.3f} bind_ms={:.3f}\n",
            s.resolutions, s.producer, s.gpuBound, s.gpuBytes, s.gpuPixels, s.nativePixels, s.regions,
            s.producerRestores, s.fallbackUnknown, s.fallbackUncaptured, s.fallbackLayout, s.fallbackMips, s.resolveMs,
            s.bindMs);
    }
    // The compared byte count decides whether the line appears; the mismatch count has no say.
    if (totals.encodeDiffBytes != 0) {
        text += fmt::format("KESTROWE_RAW_COPY_ENCODE_DIFF bytes={} mismatches={}\n", totals.encodeDiffBytes,
                            totals.encodeDiffMismatches);
    }
    const NativePicaRunTotals::RawCopy& r = totals.rawCopy;
    text += fmt::format(
        "KESTROWE_RAW_COPY copies={} spans={} invalidated_textures={} readback_bytes={} writeback_bytes={} "
        "readback_ms={:.3f} encode_ms={:.3f} invalidate_ms={:.3f} span_ms={:.3f} commit_ms={:.3f} total_ms={:.3f}\n",
        r.copies, r.spans, r.invalidatedTextures, r.readbackBytes, r.writebackBytes, r.readbackMs, r.encodeMs,
        r.invalidateMs, r.spanMs, r.commitMs, r.totalMs);
    const NativePicaRunTotals::DeferredCopy& d = totals.deferredCopy;
    text += fmt::format("KESTROWE_DEFERRED_COPY deferred={} materializations={} prefix_waits={} peak_producers={}\n",
                        d.deferred, d.materializations, d.prefixWaits, d.peakProducers);
    return text;
}

NriPipelineCacheStoreOutcome StoreNriPipelineCache(const std::filesystem::path& path,
                                                   const RendererDuomar::VulkanPipelineCacheHeader& header,
                                                   std::span<const std::uint8_t> bytes) {
    NriPipelineCacheStoreOutcome outcome;
    // The size test comes before any write. Data of exactly the limit still goes on to be stored.
    if (bytes.size() > RendererDuomar::kNriPipelineCacheLimit) {
        // Dropping the data also removes an earlier file at this path, so the next run does not
        // load a cache older than the one just refused. Removal is best effort: its error is
        // ignored, and the outcome is Dropped whether or not a file was there.
        std::error_code ignored;
        if (!path.empty()) {
            std::filesystem::remove(path, ignored);
        }
        outcome.result = NriPipelineCacheStoreOutcome::Result::Dropped;
        outcome.line = fmt::format("KESTROWE_NRI_PIPELINE_CACHE_STORE result=dropped bytes={} limit={}\n", bytes.size(),
                                   RendererDuomar::kNriPipelineCacheLimit);
        return outcome;
    }
    // A successful store leaves the result at the default value of the outcome; the dropped and
    // failed branches are the ones that set it.
    if (RendererDuomar::StorePipelineCacheData(path, header, bytes, &outcome.error,
                                               RendererDuomar::kNriPipelineCacheLimit)) {
        outcome.line = fmt::format("KESTROWE_NRI_PIPELINE_CACHE_STORE result=stored bytes={}\n", bytes.size());
    } else {
        outcome.result = NriPipelineCacheStoreOutcome::Result::Failed;
        // The error text comes from the store call above, which was handed a pointer to the
        // outcome's own field.
        outcome.line = fmt::format("KESTROWE_NRI_PIPELINE_CACHE_STORE result=failed bytes={} error={}\n", bytes.size(),
                                   outcome.error);
    }
    return outcome;
}

}  // namespace Frelk
