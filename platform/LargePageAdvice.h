#pragma once
// Large byte buffers that are filled right after they are made (state documents: captured guest
// memory, its encoding, its decoding) pay more for faulting in their fresh pages one 4 KiB page at a
// time than for the copy that fills them. Where the system backs memory with large pages on request,
// such a buffer asks for them before its first write; elsewhere the advice does nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wexor::platform {

// Buffers below this size are left alone: the advice would cost a system call and gain no large page.
inline constexpr std::size_t kLargePageAdviceMinimum = std::size_t{4} << 20;

// Advises the system that the whole pages inside [data, data + size) are to be backed by large pages.
// Contents are unchanged; a range below the minimum, or advice the system refuses, is ignored.
void AdviseLargePages(void* data, std::size_t size);

// An empty vector whose capacity holds `size` bytes, its storage advised before anything is written.
std::vector<std::uint8_t> ReserveAdvisedBytes(std::size_t size);

// A copy of the bytes in storage advised before the copy writes it.
std::vector<std::uint8_t> AdvisedCopyOf(std::span<const std::uint8_t> bytes);

}  // namespace wexor::platform
