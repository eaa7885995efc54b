// libFuzzer entry over the room shadow shell decoder. Built only into the fuzzer target.
#include <cstddef>
#include <cstdint>

#include "tests/frelk/wexor/shadows/support/RoomShadowShellFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    room_shadow_fuzz::RunRoomShadowShellInput(data, size);
    return 0;
}
