#pragma once
// The row scheduler of the reference's accumulation and filter: rows dealt out interleaved over 1 to 16
// worker threads (thread k takes rows k, k + threads, ...), or run in order on the calling thread when one
// thread is asked for. Each body call must write only what belongs to its row.
#include <cstdint>
#include <functional>

namespace Frelk::Renderer::DiffuseGi {

// threads 0 is read as 1, above 16 as 16. Every started thread is joined before the call returns. When a
// thread cannot be started the ones already running are joined and the std::system_error leaves the call;
// the rows are then only partly done and the caller must not use its outputs.
void ParallelRows(std::uint32_t rows, std::uint32_t threads, const std::function<void(std::uint32_t row)>& body);

}  // namespace Frelk::Renderer::DiffuseGi
