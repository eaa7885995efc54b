/*
 * Finds SPIR-V for a pass shader by trying the cheapest sources first: built-in artifacts,
 * artifact lists added at run time, an optional ahead-of-time callback, and last a disk-backed
 * cache that compiles on demand. One cache object exists per define set, created when that set
 * first misses. Configure sets the directory these caches receive, so it belongs before the first
 * Resolve that may need to compile.
 */
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"

namespace Frelk::Renderer {
namespace {

// Order matters: the same defines in another sequence do not match, nor does a list that is a
// prefix of the other.
bool SameDefines(std::span<const PassShaderDefineView> artifact, const PassShaderDefines& wanted) {
    return std::equal(artifact.begin(), artifact.end(), wanted.begin(), wanted.end(),
                      [](const PassShaderDefineView& a, const std::pair<std::string, std::string>& b) {
                          return a.first == b.first && a.second == b.second;
                      });
}

// Names the options and every define with its length, so that no two define lists share a key.
std::string DefineSetKey(const PassShaderDefines& defines) {
    // A define A with value 12 appends "/1:A/2:12".
    std::string key = "/pass-vulkan1.2/performance/main/v1";
    for (const auto& [name, value] : defines) {
        key += "/" + std::to_string(name.size()) + ":" + name + "/" + std::to_string(value.size()) + ":" + value;
    }
    return key;
}

}  // namespace

std::span<const std::uint32_t> FindPassShaderArtifact(std::span<const PassShaderArtifact> artifacts,
                                                      std::string_view source, SpirvStage stage,
                                                      const PassShaderDefines& defines, unsigned variant) {
    for (const PassShaderArtifact& artifact : artifacts) {
        // The short comparisons run before the source text is compared. An entry whose words do
        // not look like a SPIR-V module is passed over, and the search goes on to later entries.
        if (artifact.variant == variant && artifact.stage == stage && artifact.source == source &&
            SameDefines(artifact.defines, defines) && LooksLikeSpirvModule(artifact.spirv)) {
            return artifact.spirv;
        }
    }
    return {};
}

void CachedPassShaderCompiler::Configure(std::filesystem::path directory) {
    directory_ = std::move(directory);
    // Existing caches were set up with the previous directory, so they are dropped along with
    // their statistics. Added artifact lists stay registered.
    caches_.clear();
    artifact_hits = 0;
    aot_hits = 0;
}

bool CachedPassShaderCompiler::Enabled() const {
    return !directory_.empty() && !ShadercCompilerContract().empty();
}

SpirvCacheStats CachedPassShaderCompiler::Stats() const {
    SpirvCacheStats sum;
    // Requests answered by an artifact or by the callback never reach a cache, so they are missing
    // from this sum and are counted in artifact_hits and aot_hits instead.
    for (const auto& [key, cache] : caches_) {
        const SpirvCacheStats one = cache.Stats();
        sum.requests += one.requests;
        sum.hits += one.hits;
        sum.misses += one.misses;
        sum.rejected += one.rejected;
        sum.compiled += one.compiled;
        sum.compile_failed += one.compile_failed;
        sum.writes += one.writes;
        sum.write_failed += one.write_failed;
        sum.compile_ns += one.compile_ns;
        sum.read_ns += one.read_ns;
        sum.write_ns += one.write_ns;
    }
    return sum;
}

void CachedPassShaderCompiler::AddArtifacts(std::span<const PassShaderArtifact> artifacts) {
    // A list is recognised by its start address, so adding the same array twice has no effect.
    // Only a view is kept, hence the array must outlive its use here.
    const bool known = std::any_of(added_.begin(), added_.end(), [&](const std::span<const PassShaderArtifact>& s) {
        return s.data() == artifacts.data();
    });
    if (!artifacts.empty() && !known) {
        added_.push_back(artifacts);
    }
}

std::vector<std::uint32_t> CachedPassShaderCompiler::Resolve(std::string_view source, SpirvStage stage,
                                                             const char* name, const PassShaderDefines& defines) {
    std::span<const std::uint32_t> artifact = FindBuiltinPassShaderSpirv(source, stage, defines, 2);
    for (auto added = added_.begin(); artifact.empty() && added != added_.end(); ++added) {
        artifact = FindPassShaderArtifact(*added, source, stage, defines, 2);
    }
    if (!artifact.empty()) {
        ++artifact_hits;
        return {artifact.begin(), artifact.end()};
    }
    // The callback receives just source and stage and could not tell two define sets apart, so it
    // is asked only when there are no defines.
    if (aot_source && defines.empty()) {
        if (const auto words = aot_source(source, stage); !words.empty()) {
            ++aot_hits;
            return {words.begin(), words.end()};
        }
    }
    const char* label = name == nullptr ? "" : name;
    std::fprintf(stderr, "KESTROWE_PASS_ARTIFACT_MISS name=%s stage=%d defines=%zu\n", label, static_cast<int>(stage),
                 defines.size());
    const std::string key = DefineSetKey(defines);
    auto [found, created] = caches_.try_emplace(key);
    if (created) {
        const std::string& contract = ShadercCompilerContract();
        // All caches share one directory, so the define key is joined to the compiler contract to
        // tell their results apart. Without a contract the cache gets an empty string, not the
        // bare key.
        found->second.Configure(directory_, contract.empty() ? std::string() : contract + key);
    }
    return found->second.Resolve(source, stage, [&] { return CompilePassShaderSpirv(source, stage, label, defines); });
}

}  // namespace Frelk::Renderer
