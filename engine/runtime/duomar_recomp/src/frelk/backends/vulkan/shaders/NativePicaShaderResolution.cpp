#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

namespace Frelk {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Developer switches are on only for the exact value "1".
bool SwitchOn(const char* name) {
    return Environment(name) == "1";
}

const char* StageName(Renderer::SpirvStage stage) {
    switch (stage) {
        case Renderer::SpirvStage::Vertex:
            return "vertex";
        case Renderer::SpirvStage::Fragment:
            return "fragment";
        default:
            return "compute";
    }
}

std::uint64_t WriteFailures(const Renderer::SpirvCache& cache) {
    return cache.Stats().write_failed;
}

}  // namespace

std::filesystem::path VulkanShaderCacheDirectory() {
    const std::string configured = Environment("KESTROWE_RENDERER_CACHE_DIR");
    if (!configured.empty()) {
        std::filesystem::path directory(configured);
        if (!directory.has_root_directory()) {
            throw std::runtime_error("KESTROWE_RENDERER_CACHE_DIR must be absolute");
        }
        return directory;
    }
    char* preferences = SDL_GetPrefPath(nullptr, "wexor_native_vulkan");
    if (preferences == nullptr) {
        return {};
    }
    std::filesystem::path directory = std::filesystem::path(preferences) / "shader_cache";
    SDL_free(preferences);
    return directory;
}

void NativePicaShaderResolution::Configure(const std::filesystem::path& cacheDirectory, const Quiesce& quiesce,
                                           const std::function<void()>& configurePassCompiler) {
    spirvCache_.Configure(cacheDirectory, Renderer::ShadercCompilerContract());
    if (configurePassCompiler) {
        configurePassCompiler();
    }
    cacheReportDone_ = false;
    if (!spirvCache_.Enabled()) {
        spdlog::warn("SPIR-V disk reuse disabled: cache directory or compiler identity unavailable");
    }
    aotPack_.Clear();
    effectiveInventory_.Clear();
    pipelineInventory_.Clear();
    pipelineManifest_.Clear();
    prewarmProfiles_.clear();
    if (quiesce) {
        quiesce();
    }
    ResetRun();
    strict_ = SwitchOn("WEXOR_PICA_AOT_SHADER_STRICT");
    prewarm_ = SwitchOn("WEXOR_PICA_PIPELINE_PREWARM");

    const std::string packPath = Environment("WEXOR_PICA_AOT_SHADER_PACK");
    if (!packPath.empty()) {
        std::string error;
        if (!aotPack_.Load(packPath, &error)) {
            throw std::runtime_error("could not load native PICA AOT shader pack: " + error);
        }
        spdlog::info("Native PICA AOT shader pack loaded: {} entries, schema {}, {}", aotPack_.EntryCount(),
                     aotPack_.DescriptorSchemaVersion(), aotPack_.Path().string());
    } else if (strict_) {
        throw std::runtime_error("WEXOR_PICA_AOT_SHADER_STRICT requires WEXOR_PICA_AOT_SHADER_PACK");
    }
    ConfigureRecords();
    if (prewarm_ && !(pipelineManifest_.Loaded() && aotPack_.Loaded())) {
        throw std::runtime_error(
            "WEXOR_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack");
    }
}

void NativePicaShaderResolution::ResetRun() {
    {
        const std::lock_guard lock(uniqueMutex_);
        uniqueHits_.clear();
        uniqueMisses_.clear();
    }
    aotHits_.store(0);
    aotMisses_.store(0);
    builtInFragmentHits_.store(0);
    builtInVertexHits_.store(0);
    resolutionReportDone_ = false;
    prewarmReportDone_ = false;
    prewarmCreated_ = 0;
    prewarmReused_ = 0;
    prewarmSkipped_ = 0;
}

void NativePicaShaderResolution::ConfigureRecords() {
    std::string error;
    if (const std::string path = Environment("WEXOR_PICA_EFFECTIVE_SHADER_INVENTORY"); !path.empty()) {
        if (!effectiveInventory_.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA shader inventory: " + error);
        }
        spdlog::info("Native PICA effective shader inventory enabled: {}", effectiveInventory_.Path().string());
    }
    if (const std::string path = Environment("WEXOR_PICA_VARIANT_REQUESTS"); !path.empty()) {
        if (!variantRequests_.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA variant requests: " + error);
        }
        spdlog::info("Native PICA variant request recording enabled: {}", path);
    }
    if (const std::string path = Environment("WEXOR_PICA_PIPELINE_INVENTORY"); !path.empty()) {
        if (!pipelineInventory_.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA pipeline inventory: " + error);
        }
        spdlog::info("Native PICA pipeline inventory enabled: {}", pipelineInventory_.Path().string());
    }
    if (const std::string path = Environment("WEXOR_PICA_PIPELINE_MANIFEST"); !path.empty()) {
        if (!pipelineManifest_.Load(path, &error)) {
            throw std::runtime_error("could not load native PICA pipeline manifest: " + error);
        }
        if (aotPack_.Loaded() && pipelineManifest_.DescriptorSchemaVersion() != aotPack_.DescriptorSchemaVersion()) {
            throw std::runtime_error(
                "native PICA pipeline manifest and AOT shader pack use different descriptor schemas");
        }
        spdlog::info("Native PICA pipeline manifest loaded: {} entries, schema {}, {}", pipelineManifest_.EntryCount(),
                     pipelineManifest_.DescriptorSchemaVersion(), pipelineManifest_.Path().string());
    }
}

std::vector<std::uint32_t> NativePicaShaderResolution::Resolve(std::string_view source, Wexor::PicaAotShaderStage stage,
                                                               bool vertex, const char* name) {
    const bool fragmentStage =
        stage == Wexor::PicaAotShaderStage::Fragment || stage == Wexor::PicaAotShaderStage::NriFragment;
    const Wexor::PicaAotShaderSourceIdentity identity = Wexor::IdentifyPicaAotShaderSource(source);
    if (!vertex && fragmentStage) {
        const std::span<const std::uint32_t> builtIn =
            Wexor::FindPicaBuiltInFragmentSpirv(identity, stage == Wexor::PicaAotShaderStage::NriFragment);
        if (!builtIn.empty()) {
            builtInFragmentHits_.fetch_add(1);
            return {builtIn.begin(), builtIn.end()};
        }
        const std::string_view stageName = Wexor::PicaAotShaderStageName(stage);
        std::fprintf(stderr, "KESTROWE_FRAGMENT_ARTIFACT_MISS stage=%.*s source=%llu bytes=%zu\n",
                     static_cast<int>(stageName.size()), stageName.data(),
                     static_cast<unsigned long long>(identity.source_id), source.size());
    }
    if (aotPack_.Loaded()) {
        const std::span<const std::uint32_t> packed = aotPack_.Find(stage, identity);
        if (!packed.empty()) {
            RecordAotHit(stage, identity.source_id);
            return {packed.begin(), packed.end()};
        }
        aotMisses_.fetch_add(1);
        bool first = false;
        {
            const std::lock_guard lock(uniqueMutex_);
            first = uniqueMisses_.emplace(static_cast<std::uint32_t>(stage), identity.source_id).second;
        }
        if (first) {
            spdlog::warn("Native PICA AOT shader miss: stage={}, source={}, name={}",
                         Wexor::PicaAotShaderStageName(stage), Wexor::FormatPicaAotShaderId(identity.source_id), name);
        }
        if (strict_) {
            throw std::runtime_error(std::string("native PICA AOT shader pack has no ") +
                                     Wexor::PicaAotShaderStageName(stage) + " module for " +
                                     Wexor::FormatPicaAotShaderId(identity.source_id));
        }
    }
    return Compile(std::string(source), vertex, name);
}

void NativePicaShaderResolution::RecordAotHit(Wexor::PicaAotShaderStage stage, std::uint64_t sourceId) {
    aotHits_.fetch_add(1);
    const std::lock_guard lock(uniqueMutex_);
    uniqueHits_.emplace(static_cast<std::uint32_t>(stage), sourceId);
}

std::vector<std::uint32_t> NativePicaShaderResolution::Compile(const std::string& glsl, bool vertex, const char* name) {
    return Compile(glsl, vertex ? Renderer::SpirvStage::Vertex : Renderer::SpirvStage::Fragment, name);
}

std::vector<std::uint32_t> NativePicaShaderResolution::Compile(std::string_view glsl, Renderer::SpirvStage stage,
                                                               const char* name) {
    const bool traced = effectiveInventory_.Enabled();
    const std::span<const std::uint32_t> builtIn = Renderer::FindBuiltinPassShaderSpirv(glsl, stage, {}, 1);
    if (!builtIn.empty()) {
        if (traced) {
            std::fprintf(stderr, "KESTROWE_COMPAT_SHADER_ARTIFACT name=%s\n", name);
        }
        return {builtIn.begin(), builtIn.end()};
    }
    const std::uint64_t failuresBefore = WriteFailures(spirvCache_);
    std::vector<std::uint32_t> words = spirvCache_.Resolve(glsl, stage, [&] {
        if (traced) {
            std::fprintf(stderr, "KESTROWE_RUNTIME_SHADER_COMPILE stage=%s name=%s\n", StageName(stage), name);
        }
        return Renderer::CompileShadercSpirv(glsl, stage, name);
    });
    if (failuresBefore == 0) {
        if (WriteFailures(spirvCache_) != 0) {
            spdlog::warn("Shader cache persistence unavailable; rendering continues: {}", spirvCache_.LastError());
        }
    }
    return words;
}

std::span<const std::uint32_t> NativePicaShaderResolution::PassShaderSource(std::string_view glsl,
                                                                            Renderer::SpirvStage stage) {
    if (stage != Renderer::SpirvStage::Fragment || !aotPack_.Loaded()) {
        return {};
    }
    const Wexor::PicaAotShaderSourceIdentity identity = Wexor::IdentifyPicaAotShaderSource(glsl);
    const std::span<const std::uint32_t> words = aotPack_.Find(Wexor::PicaAotShaderStage::NriFragment, identity);
    if (!words.empty()) {
        RecordAotHit(Wexor::PicaAotShaderStage::NriFragment, identity.source_id);
    }
    return words;
}

NativePicaResolutionCounts NativePicaShaderResolution::Counts() const {
    NativePicaResolutionCounts counts{aotHits_.load(), aotMisses_.load(), builtInFragmentHits_.load(),
                                      builtInVertexHits_.load()};
    const std::lock_guard lock(uniqueMutex_);
    counts.uniqueHits = uniqueHits_.size();
    counts.uniqueMisses = uniqueMisses_.size();
    return counts;
}

}  // namespace Frelk
