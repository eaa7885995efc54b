#pragma once
// How the Vulkan backend finds the SPIR-V of a GLSL text, and the statistics of a run. A generated PICA
// shader is looked up, in this order, among the built-in fragment artifacts (fragment stages only), in
// the optional ahead-of-time pack, and only then compiled: through the built-in pass pack, the SPIR-V
// cache and shaderc. Every resolution answers its own copy of the words.
//
// Configure reads the environment once per backend start-up and throws std::runtime_error for a
// configuration the run cannot honour; a throw leaves the state configured up to the failing step.
// Resolve and Compile may run on the render thread and the preparation workers at the same time: the
// counters are atomic and the distinct hit and miss sets share one mutex. In strict mode an AOT miss
// throws std::runtime_error after it was counted and logged. Finish prints each report at most once per
// configuration.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frelk/wexor/shaders/PicaAotShaderPack.h"
#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "frelk/wexor/shaders/SpirvCache.h"

namespace Frelk {

// The SPIR-V cache directory: KESTROWE_RENDERER_CACHE_DIR when set and not empty (it must be absolute,
// else std::runtime_error), otherwise "shader_cache" below SDL's preference path of the application, or
// empty when SDL has none.
std::filesystem::path VulkanShaderCacheDirectory();

// Figures of the pass-shader compiler for the end-of-run report.
struct PassShaderCompilerFigures {
    std::uint64_t builtInHits = 0;
    std::uint64_t titleHits = 0;
    std::uint64_t requests = 0;
    std::uint64_t hits = 0;
    std::uint64_t compiled = 0;
    std::uint64_t compileFailed = 0;
    std::uint64_t writes = 0;
    std::uint64_t writeFailed = 0;
    std::uint64_t compileNanoseconds = 0;
    bool enabled = false;
};

// What the rest of the backend contributes to the end-of-run report.
struct NativePicaReportInputs {
    PassShaderCompilerFigures passCompiler;
    std::size_t canonicalPrograms = 0;
    std::size_t instrumentedPrograms = 0;
    std::size_t uberPrograms = 0;
    bool preparationQueue = false;  // the hybrid preparation report is printed only with a queue
    std::size_t pendingPreparation = 0;
    std::uint64_t pipelineTasks = 0;
    std::uint64_t pipelinesCreated = 0;
    std::uint64_t pipelineCompletions = 0;
    std::uint64_t successfulUberBuilds = 0;
};

// What the pipeline prewarm did in this configuration: entries that made a pipeline, found one, or were
// skipped, and the settings profiles prewarmed.
struct NativePicaPrewarmCounts {
    std::uint64_t created = 0;
    std::uint64_t reused = 0;
    std::uint64_t skipped = 0;
    std::size_t profiles = 0;
};

struct NativePicaResolutionCounts {
    std::uint64_t aotHits = 0;
    std::uint64_t aotMisses = 0;
    std::uint64_t builtInFragmentHits = 0;
    std::uint64_t builtInVertexHits = 0;
    std::size_t uniqueHits = 0;
    std::size_t uniqueMisses = 0;
};

class NativePicaShaderResolution {
public:
    // Runs after the cache is configured and before the counters are reset, so no preparation worker
    // is still resolving: the backend joins its start-up workers and drains its preparation queue.
    using Quiesce = std::function<void()>;

    // `configurePassCompiler` runs right after the SPIR-V cache is configured: the pass-shader compiler
    // belongs to the interop context, which configures it with the same directory.
    void Configure(const std::filesystem::path& cacheDirectory, const Quiesce& quiesce,
                   const std::function<void()>& configurePassCompiler = {});
    // The SPIR-V of a generated native PICA shader, in the order above: the built-in artifacts, the AOT
    // pack, then compilation. `vertex` is true exactly for vertex shaders.
    std::vector<std::uint32_t> Resolve(std::string_view source, Wexor::PicaAotShaderStage stage, bool vertex,
                                       const char* name);
    // The SPIR-V of a vertex or fragment GLSL text, compiled as below; a compile failure throws
    // std::runtime_error.
    std::vector<std::uint32_t> Compile(const std::string& glsl, bool vertex, const char* name);
    // The same for any stage: the built-in pass pack (variant 1, no defines), the SPIR-V cache, shaderc.
    std::vector<std::uint32_t> Compile(std::string_view glsl, Renderer::SpirvStage stage, const char* name);
    // The pass compiler's source of title shaders: NRI fragment shaders of the AOT pack, counted as hits.
    std::span<const std::uint32_t> PassShaderSource(std::string_view glsl, Renderer::SpirvStage stage);
    void CountBuiltInVertexHit() { builtInVertexHits_.fetch_add(1); }
    void Finish(const NativePicaReportInputs& inputs);

    bool Strict() const { return strict_; }
    bool Prewarm() const { return prewarm_; }
    // False when the profile was prewarmed already; otherwise remembers it. Render thread only.
    bool AddPrewarmProfile(std::uint64_t key) { return prewarmProfiles_.insert(key).second; }
    void CountPrewarmCreated() { ++prewarmCreated_; }
    void CountPrewarmReused() { ++prewarmReused_; }
    void CountPrewarmSkipped() { ++prewarmSkipped_; }
    NativePicaPrewarmCounts PrewarmCounts() const {
        return {prewarmCreated_, prewarmReused_, prewarmSkipped_, prewarmProfiles_.size()};
    }
    const Wexor::PicaAotShaderPack& AotPack() const { return aotPack_; }
    const Wexor::PicaEffectiveShaderInventory& EffectiveShaderInventory() const { return effectiveInventory_; }
    // Render thread only, like the inventories' other users.
    Wexor::PicaEffectiveShaderInventory& EffectiveShaderInventory() { return effectiveInventory_; }
    Wexor::PicaGraphicsPipelineInventory& PipelineInventory() { return pipelineInventory_; }
    // Closed unless WEXOR_PICA_VARIANT_REQUESTS named a file; the draw submission observes every draw.
    Wexor::PicaVariantRequestRecorder& VariantRequests() { return variantRequests_; }
    const Wexor::PicaGraphicsPipelineManifest& PipelineManifest() const { return pipelineManifest_; }
    Renderer::SpirvCacheStats CacheStatistics() const { return spirvCache_.Stats(); }
    NativePicaResolutionCounts Counts() const;

private:
    using StageAndSource = std::pair<std::uint32_t, std::uint64_t>;

    void ResetRun();
    void ConfigureRecords();
    void RecordAotHit(Wexor::PicaAotShaderStage stage, std::uint64_t sourceId);
    void PrintCacheReport(const PassShaderCompilerFigures& passCompiler);
    void FinishInventories();
    void PrintResolutionReport(const NativePicaReportInputs& inputs);
    void PrintHybridReport(const NativePicaReportInputs& inputs);

    Wexor::PicaAotShaderPack aotPack_;
    Renderer::SpirvCache spirvCache_;
    Wexor::PicaEffectiveShaderInventory effectiveInventory_;
    Wexor::PicaVariantRequestRecorder variantRequests_;
    Wexor::PicaGraphicsPipelineInventory pipelineInventory_;
    Wexor::PicaGraphicsPipelineManifest pipelineManifest_;

    mutable std::mutex uniqueMutex_;
    std::set<StageAndSource> uniqueHits_;
    std::set<StageAndSource> uniqueMisses_;
    std::atomic<std::uint64_t> aotHits_{0};
    std::atomic<std::uint64_t> aotMisses_{0};
    std::atomic<std::uint64_t> builtInFragmentHits_{0};
    std::atomic<std::uint64_t> builtInVertexHits_{0};

    bool strict_ = false;
    bool prewarm_ = false;
    bool cacheReportDone_ = false;
    bool resolutionReportDone_ = false;
    bool prewarmReportDone_ = false;
    bool hybridReportDone_ = false;  // once per backend, never reset
    std::uint64_t prewarmCreated_ = 0;
    std::uint64_t prewarmReused_ = 0;
    std::uint64_t prewarmSkipped_ = 0;
    std::set<std::uint64_t> prewarmProfiles_;
};

}  // namespace Frelk
