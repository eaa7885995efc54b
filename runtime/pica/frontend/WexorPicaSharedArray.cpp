// The process-wide mutation-identity counter.

#include "runtime/pica/frontend/WexorPicaSharedArray.h"

#include <algorithm>
#include <atomic>

namespace WexorNativeGame {

namespace {

// Identities are reserved a block at a time per thread, so a shader upload pays for one atomic update per
// block instead of one per word. With one thread taking identities the values are those of a plain
// counter; with several, each value is still handed out once.
constexpr std::uint64_t kIdentityBlock = 256;

std::atomic<std::uint64_t> counter{1};
thread_local std::uint64_t next = 0;
thread_local std::uint64_t end = 0;

void ReserveBlock() {
    next = counter.fetch_add(kIdentityBlock, std::memory_order_relaxed);
    end = next + kIdentityBlock;
}

}  // namespace

std::uint64_t NextMutationIdentity() {
    if (next == end) {
        ReserveBlock();
    }
    return next++;
}

std::uint64_t NextMutationIdentities(std::uint64_t count) {
    std::uint64_t last = 0;
    while (count > 0) {
        if (next == end) {
            ReserveBlock();
        }
        const std::uint64_t taken = std::min(count, end - next);
        next += taken;
        count -= taken;
        last = next - 1;
    }
    return last;
}

}  // namespace WexorNativeGame
