#pragma once
// Turns the GLSL of a renderer pass into SPIR-V through one object the backend owns and every pass uses:
// first a precompiled artifact matching the request exactly (the built-in pass pack, then the spans added
// at run time), then the optional ahead-of-time source callback (requests without defines only), then the
// pass compile through a SPIR-V cache kept per set of defines. Every request that reaches the cache prints
// a miss line on standard error.
// Promises: Resolve returns a fresh copy of the words or throws what the pass compile throws; the failure
// is counted by the define set's cache. No lock of its own: one thread at a time configures it and
// resolves through it; Stats reads each cache under that cache's mutex.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frelk/wexor/shader_artifacts/PassShaderArtifact.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "frelk/wexor/shaders/SpirvCache.h"

namespace Frelk::Renderer {

// Ordered (name, value) preprocessor definitions: the same pairs in another order are another request.
using PassShaderDefines = ShaderDefines;

// The first artifact with the variant and stage, byte-identical text and identical defines in order whose
// SPIR-V has at least five words and starts with the magic number; empty when none.
std::span<const std::uint32_t> FindPassShaderArtifact(std::span<const PassShaderArtifact> artifacts,
                                                      std::string_view source, SpirvStage stage,
                                                      const PassShaderDefines& defines, unsigned variant);

class CachedPassShaderCompiler {
public:
    using AotSource = std::function<std::span<const std::uint32_t>(std::string_view source, SpirvStage stage)>;

    // Stores the directory, drops every define set's cache and zeroes the hit counters; added artifacts
    // and the callback stay.
    void Configure(std::filesystem::path directory);
    // Whether compiled pass shaders can be reused across runs: a directory and a compiler contract.
    bool Enabled() const;
    // Appends a span searched after the earlier ones; empty spans and spans already added are ignored.
    void AddArtifacts(std::span<const PassShaderArtifact> artifacts);
    std::vector<std::uint32_t> Resolve(std::string_view source, SpirvStage stage, const char* name,
                                       const PassShaderDefines& defines);
    // The counters of every define set's cache, summed field by field.
    SpirvCacheStats Stats() const;
    const std::filesystem::path& Directory() const { return directory_; }

    AotSource aot_source;
    std::uint64_t artifact_hits = 0;
    std::uint64_t aot_hits = 0;

private:
    std::filesystem::path directory_;
    std::vector<std::span<const PassShaderArtifact>> added_;
    std::map<std::string, SpirvCache> caches_;  // by define-set key
};

}  // namespace Frelk::Renderer
