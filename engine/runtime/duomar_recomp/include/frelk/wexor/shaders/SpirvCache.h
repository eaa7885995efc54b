#pragma once
// The SPIR-V disk cache in front of run-time GLSL compilation: one file per (compiler identity, stage,
// source text) below "<directory>/spirv-v2", named by two FNV-1a 64 hashes of the identity, stage and
// text. Resolve answers from a file that passes every check of SpirvCacheEntry.h, and otherwise compiles,
// checks the compiler's words with ValidWords and stores them for the next run. A missing file is a miss;
// a damaged, foreign or stale one is also counted as rejected and replaced by the compile's result. A
// store that fails is counted and its message kept as the last error; the compiled words are returned
// all the same. Without a directory or an identity nothing touches the disk and every request compiles.
//
// No SPIR-V is kept in memory: every request reads its file again. One mutex guards the configuration,
// the counters and the last error; files are read, compiles run and files are written outside it, so the
// render thread and the preparation workers may resolve at the same time (two of them resolving one entry
// both compile and both store; the atomic rename lets the last complete file win).
//
// Entries are trusted local artefacts: they are never fetched or shared, and their words reach the driver
// only after the size bound, the magic, the checksum and ValidWords.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shader_artifacts/SpirvStage.h"
#include "frelk/wexor/shaders/SpirvCacheEntry.h"

namespace Frelk::Renderer {

struct SpirvCacheStats {
    std::uint64_t requests = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t rejected = 0;
    std::uint64_t compiled = 0;
    std::uint64_t compile_failed = 0;
    std::uint64_t writes = 0;
    std::uint64_t write_failed = 0;
    std::uint64_t compile_ns = 0;
    std::uint64_t read_ns = 0;
    std::uint64_t write_ns = 0;
};

class SpirvCache {
public:
    using Compile = std::function<std::vector<std::uint32_t>()>;

    // directory/"spirv-v2", or no directory when `directory` is empty; zeroes the counters and the last
    // error.
    void Configure(std::filesystem::path directory, std::string identity);
    std::filesystem::path EntryPath(std::string_view source, SpirvStage stage) const;
    // Clears `words`, then reads and checks the entry; counts `rejected` for every file that exists but
    // is refused.
    bool Load(const std::filesystem::path& file, std::string_view source, SpirvStage stage,
              std::vector<std::uint32_t>& words);
    // Writes one entry atomically; false (with the last error set) above the size limit or when the write
    // fails.
    bool Store(const std::filesystem::path& file, std::string_view source, SpirvStage stage,
               const std::vector<std::uint32_t>& words);
    // Throws what `compile` throws, std::bad_function_call for an empty `compile`, and std::runtime_error
    // "compiler returned malformed SPIR-V" for words ValidWords refuses; each counted as compile_failed.
    std::vector<std::uint32_t> Resolve(std::string_view source, SpirvStage stage, const Compile& compile);

    SpirvCacheStats Stats() const;
    std::filesystem::path Directory() const;
    std::string Identity() const;
    std::string LastError() const;
    // Disk reuse needs both a directory and a compiler identity.
    bool Enabled() const;

private:
    mutable std::mutex mutex_;
    std::filesystem::path directory_;
    std::string identity_;
    std::string lastError_;
    SpirvCacheStats stats_;
};

}  // namespace Frelk::Renderer
