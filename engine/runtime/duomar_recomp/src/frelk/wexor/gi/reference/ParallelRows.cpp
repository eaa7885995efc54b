#include "frelk/wexor/gi/reference/ParallelRows.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

void ParallelRows(std::uint32_t rows, std::uint32_t threads, const std::function<void(std::uint32_t row)>& body) {
    const std::uint32_t workers = std::clamp(threads, 1u, 16u);
    if (workers == 1) {
        for (std::uint32_t row = 0; row < rows; ++row) {
            body(row);
        }
        return;
    }
    const auto work = [&](std::uint32_t first) {
        for (std::uint64_t row = first; row < rows; row += workers) {
            body(static_cast<std::uint32_t>(row));
        }
    };
    // jthreads, so that a failed start unwinds through joins of the threads already running instead of
    // terminating the process on a joinable std::thread.
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (std::uint32_t k = 0; k < workers; ++k) {
        pool.emplace_back(work, k);
    }
}

}  // namespace Frelk::Renderer::DiffuseGi
