// The process-wide mutation-identity counter.

#include "runtime/pica/frontend/WexorPicaSharedArray.h"

#include <atomic>

namespace WexorNativeGame {

std::uint64_t NextMutationIdentity() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace WexorNativeGame
