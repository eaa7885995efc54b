// libFuzzer entry over the texture-pack file names and material descriptors. Built only into the
// fuzzer target.
#include <cstddef>
#include <cstdint>

#include "tests/frelk/wexor/texture_packs/support/TexturePackFilesFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    texture_pack_fuzz::RunTexturePackFileInput(data, size);
    return 0;
}
