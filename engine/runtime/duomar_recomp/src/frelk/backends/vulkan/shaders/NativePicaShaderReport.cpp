// The end-of-run report of the shader resolution: cache and compiler figures, the shader records of the
// run, prewarming, resolution and the hybrid preparation, each printed at most once.
#include <spdlog/spdlog.h>

#include <cstdio>

#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

namespace Frelk {
namespace {

double Milliseconds(std::uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1.0e6;
}

unsigned long long Wide(std::uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// Writes a record and reports it: the log line and the trace on success, a warning on failure.
template <typename Record>
void FinishRecord(Record& record, const char* written, const char* trace, const char* failed) {
    if (!record.Enabled()) {
        return;
    }
    std::string error;
    if (record.Finish(&error)) {
        spdlog::info(fmt::runtime(written), record.EntryCount(), record.Path().string());
        std::fprintf(stderr, trace, record.EntryCount(), record.Path().string().c_str());
    } else {
        spdlog::warn(fmt::runtime(failed), error);
    }
}

}  // namespace

void NativePicaShaderResolution::Finish(const NativePicaReportInputs& inputs) {
    PrintCacheReport(inputs.passCompiler);
    FinishInventories();
    if (prewarm_ && !prewarmReportDone_) {
        spdlog::info("Native PICA pipeline prewarm: {} created, {} reused, {} skipped", prewarmCreated_, prewarmReused_,
                     prewarmSkipped_);
        std::fprintf(stderr, "WEXOR_PICA_PIPELINE_PREWARM created=%llu reused=%llu skipped=%llu profiles=%zu\n",
                     Wide(prewarmCreated_), Wide(prewarmReused_), Wide(prewarmSkipped_), prewarmProfiles_.size());
        prewarmReportDone_ = true;
    }
    PrintResolutionReport(inputs);
    PrintHybridReport(inputs);
}

void NativePicaShaderResolution::PrintCacheReport(const PassShaderCompilerFigures& pass) {
    const Renderer::SpirvCacheStats cache = spirvCache_.Stats();
    if (cacheReportDone_ ||
        (cache.requests == 0 && pass.requests == 0 && pass.builtInHits == 0 && !aotPack_.Loaded())) {
        return;
    }
    std::fprintf(stderr, "KESTROWE_BUILTIN_PASS_ARTIFACTS hits=%llu title_hits=%llu\n", Wide(pass.builtInHits),
                 Wide(pass.titleHits));
    std::fprintf(stderr,
                 "KESTROWE_PASS_SHADER_CACHE requests=%llu hits=%llu compiled=%llu compile_failed=%llu writes=%llu "
                 "write_failed=%llu compile_ms=%.3f enabled=%d\n",
                 Wide(pass.requests), Wide(pass.hits), Wide(pass.compiled), Wide(pass.compileFailed), Wide(pass.writes),
                 Wide(pass.writeFailed), Milliseconds(pass.compileNanoseconds), pass.enabled ? 1 : 0);
    std::fprintf(stderr,
                 "KESTROWE_SPIRV_CACHE requests=%llu hits=%llu misses=%llu rejected=%llu compiled=%llu "
                 "compile_failed=%llu writes=%llu write_failed=%llu compile_ms=%.3f read_ms=%.3f write_ms=%.3f "
                 "enabled=%d\n",
                 Wide(cache.requests), Wide(cache.hits), Wide(cache.misses), Wide(cache.rejected), Wide(cache.compiled),
                 Wide(cache.compile_failed), Wide(cache.writes), Wide(cache.write_failed),
                 Milliseconds(cache.compile_ns), Milliseconds(cache.read_ns), Milliseconds(cache.write_ns),
                 spirvCache_.Enabled() ? 1 : 0);
    const Renderer::ShadercAudit audit = Renderer::ShadercCompilationAudit();
    std::fprintf(stderr, "KESTROWE_SHADERC_AUDIT calls=%llu compile_ms=%.3f\n", Wide(audit.calls),
                 Milliseconds(audit.nanoseconds));
    cacheReportDone_ = true;
}

void NativePicaShaderResolution::FinishInventories() {
    FinishRecord(effectiveInventory_, "Native PICA effective shader inventory wrote {} modules to {}",
                 "WEXOR_PICA_EFFECTIVE_SHADER_INVENTORY modules=%zu path=%s\n",
                 "Native PICA shader inventory was not written: {}");
    FinishRecord(pipelineInventory_, "Native PICA pipeline inventory wrote {} pipelines to {}",
                 "WEXOR_PICA_PIPELINE_INVENTORY pipelines=%zu path=%s\n",
                 "Native PICA pipeline inventory was not written: {}");
}

void NativePicaShaderResolution::PrintResolutionReport(const NativePicaReportInputs& inputs) {
    const NativePicaResolutionCounts counts = Counts();
    if (resolutionReportDone_ || (counts.builtInVertexHits == 0 && counts.builtInFragmentHits == 0 &&
                                  !aotPack_.Loaded() && counts.aotHits == 0 && counts.aotMisses == 0)) {
        return;
    }
    spdlog::info("Native PICA AOT shader resolution: {} hits, {} misses", counts.aotHits, counts.aotMisses);
    std::fprintf(stderr,
                 "WEXOR_PICA_AOT_SHADER_RESOLUTION hits=%llu misses=%llu strict=%u entries=%zu unique_hits=%zu "
                 "unique_misses=%zu\n",
                 Wide(counts.aotHits), Wide(counts.aotMisses), strict_ ? 1u : 0u, aotPack_.EntryCount(),
                 counts.uniqueHits, counts.uniqueMisses);
    resolutionReportDone_ = true;
    const std::size_t modules = RendererDuomar::NativeFragmentArtifacts().size() +
                                Wexor::TemporalFragmentArtifacts().size() + Wexor::ToonFragmentArtifacts().size();
    std::fprintf(stderr, "KESTROWE_NATIVE_FRAGMENT_ARTIFACTS hits=%llu modules=%zu\n", Wide(counts.builtInFragmentHits),
                 modules);
    std::fprintf(stderr, "KESTROWE_NATIVE_VERTEX_ARTIFACTS hits=%llu\n", Wide(counts.builtInVertexHits));
    std::fprintf(stderr, "KESTROWE_NATIVE_PROGRAM_OWNERS canonical=%zu instrumented=%zu uber=%zu\n",
                 inputs.canonicalPrograms, inputs.instrumentedPrograms, inputs.uberPrograms);
}

void NativePicaShaderResolution::PrintHybridReport(const NativePicaReportInputs& inputs) {
    if (!inputs.preparationQueue || hybridReportDone_) {
        return;
    }
    hybridReportDone_ = true;
    // The draw counts, times and unavailability reasons belong to the draw submission; until it counts
    // them they are reported as zero.
    std::fprintf(stderr,
                 "KESTROWE_HYBRID_PREPARATION specialized_draws=0 uber_draws=0 completed_draws=0 complete_ms=0.000 "
                 "max_complete_ms=0.000 program_tasks=0 uber_programs=%llu uber_unavailable=0/0/0/0/0/0 "
                 "pipeline_tasks=%llu pipeline_created=%llu pipeline_completions=%llu pending=%zu "
                 "uber_acquire_ms=0.000 max_uber_acquire_ms=0.000 uber_effects=surface:0,pbr:0,relief:0,toon:0\n",
                 Wide(inputs.successfulUberBuilds), Wide(inputs.pipelineTasks), Wide(inputs.pipelinesCreated),
                 Wide(inputs.pipelineCompletions), inputs.pendingPreparation);
}

}  // namespace Frelk
