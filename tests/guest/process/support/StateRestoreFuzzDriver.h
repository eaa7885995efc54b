#pragma once

// One fuzz input against the guest state restores: the first byte picks the memory or the process
// document, the rest is decoded as MessagePack. A restore must accept the document or reject it without
// any change; a violation aborts, so the fuzzer and the tests see it.

#include <cstddef>
#include <cstdint>

namespace state_fuzz {

void RunStateRestoreInput(const std::uint8_t* data, std::size_t size);

}  // namespace state_fuzz
