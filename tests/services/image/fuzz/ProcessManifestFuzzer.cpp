// libFuzzer entry for the process manifest parser: any input must come back as a manifest or an error,
// never as a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/services/image/NativeA32ProcessImageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    (void)WexorNativeGame::LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>(data, size), &error);
    return 0;
}
