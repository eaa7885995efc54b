#pragma once
// Runs the work items of one placement step on short-lived threads, the caller taking item 0. Every
// item runs even when another throws or a thread cannot start (the caller then runs that item itself);
// the first exception is rethrown once every thread has been joined. No pool, no state between calls.
#include <cstddef>
#include <functional>

namespace Frelk::Wexor {

void RunGrassParallelWork(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace Frelk::Wexor
