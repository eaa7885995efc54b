/*
 * Asks for large pages on a buffer's address range and builds byte vectors on top of that. The
 * copy goes through the reserving function, so the advice comes before the first write.
 */
#include "platform/LargePageAdvice.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wexor::platform {

void AdviseLargePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || size < kLargePageAdviceMinimum) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // madvise needs a page-aligned start, so the range shrinks inwards: with 4 KiB pages, 0x10010
    // plus 0x400000 bytes becomes 0x11000 to 0x410000.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    if (end > first) {
        // Advice only: a refusal (no large pages on this system) leaves the buffer as it was.
        static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE));
    }
#else
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}

std::vector<std::uint8_t> ReserveAdvisedBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    // The size is still 0 here, so the range comes from the capacity.
    AdviseLargePages(bytes.data(), bytes.capacity());
    return bytes;
}

std::vector<std::uint8_t> AdvisedCopyOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> copy = ReserveAdvisedBytes(bytes.size());
    // The bytes fit the reserved capacity, so assign does not reallocate and lose the advised
    // storage.
    copy.assign(bytes.begin(), bytes.end());
    return copy;
}

}  // namespace wexor::platform
