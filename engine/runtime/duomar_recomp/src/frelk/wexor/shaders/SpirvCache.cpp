#include "frelk/wexor/shaders/SpirvCache.h"

#include <chrono>

namespace Frelk::Renderer {

void SpirvCache::Configure(std::filesystem::path directory, std::string identity) {
    const std::lock_guard lock(mutex_);
    statistics_ = {};
    statistics_.directory = std::move(directory);
    statistics_.identity = std::move(identity);
}

std::vector<std::uint32_t> SpirvCache::Resolve(std::string_view, SpirvStage, const Compile& compile) {
    {
        const std::lock_guard lock(mutex_);
        ++statistics_.requests;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    };
    try {
        std::vector<std::uint32_t> words = compile();
        const std::lock_guard lock(mutex_);
        ++statistics_.compiled;
        statistics_.compileNanoseconds += elapsed();
        return words;
    } catch (...) {
        const std::lock_guard lock(mutex_);
        ++statistics_.compileFailed;
        statistics_.compileNanoseconds += elapsed();
        throw;
    }
}

SpirvCacheStatistics SpirvCache::Statistics() const {
    const std::lock_guard lock(mutex_);
    return statistics_;
}

}  // namespace Frelk::Renderer
