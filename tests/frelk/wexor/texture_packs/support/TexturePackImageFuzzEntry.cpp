// libFuzzer entry over replacement image bytes and pack.json texts. Built only into the fuzzer target.
#include <cstddef>
#include <cstdint>

#include "tests/frelk/wexor/texture_packs/support/TexturePackImageFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    texture_pack_fuzz::RunTexturePackImageInput(data, size);
    return 0;
}
