#pragma once
// The SPIR-V cache in front of run-time GLSL compilation. This build keeps nothing on disk: every
// request compiles through the given routine, and the cache counts requests, compilations, failures and
// compile time. Configure names the directory and compiler identity the stored entries would be keyed by
// and clears the counters and the last error. All members take the cache's own mutex, so the render
// thread and the preparation workers may resolve at the same time; a compile failure propagates to the
// caller after it was counted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk::Renderer {

struct SpirvCacheStatistics {
    std::filesystem::path directory;
    std::string identity;
    std::string lastError;
    std::uint64_t requests = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t rejected = 0;
    std::uint64_t compiled = 0;
    std::uint64_t compileFailed = 0;
    std::uint64_t writes = 0;
    std::uint64_t writeFailed = 0;
    std::uint64_t compileNanoseconds = 0;
    std::uint64_t readNanoseconds = 0;
    std::uint64_t writeNanoseconds = 0;

    // Disk reuse needs both a directory and a compiler identity.
    bool Enabled() const { return !directory.empty() && !identity.empty(); }
};

class SpirvCache {
public:
    using Compile = std::function<std::vector<std::uint32_t>()>;

    void Configure(std::filesystem::path directory, std::string identity);
    std::vector<std::uint32_t> Resolve(std::string_view glsl, SpirvStage stage, const Compile& compile);
    SpirvCacheStatistics Statistics() const;

private:
    mutable std::mutex mutex_;
    SpirvCacheStatistics statistics_;
};

}  // namespace Frelk::Renderer
