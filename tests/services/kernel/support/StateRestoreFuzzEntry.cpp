// libFuzzer entry over the three state restores: the first byte picks guest memory, guest process or
// console services; the rest is the MessagePack document. Built only into the fuzzer target.

#include <cstddef>
#include <cstdint>

#include "tests/guest/process/support/StateRestoreFuzzDriver.h"
#include "tests/services/kernel/support/HostStateFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 3 == 2) {
        host_state_fuzz::RunHostStateInput(data + 1, size - 1);
    } else {
        state_fuzz::RunStateRestoreInput(data, size);  // reads the first byte's low bit itself
    }
    return 0;
}
