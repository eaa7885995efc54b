// The texture capture's memo of the last mip chain size answers as the size computed afresh, over walks
// that change one register at a time, so that every field the size depends on is seen to change alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/submission/WexorPicaMipChainSizeMemo.h"

namespace {

using namespace WexorNativeGame;

TEST(PicaMipChainSizeMemo, AnswersAsTheSizeComputedAfresh) {
    // Edges at and around the 8-texel clamp and a non-power of two; sized formats of different texel
    // widths and values past the table; shadow 2D; level caps that bind, do not, and wrap (0xFF).
    const std::uint16_t edges[] = {0, 1, 8, 9, 16, 64, 100, 1024};
    const std::uint8_t formats[] = {0, 1, 3, 7, 10, 12, 13, 14, 0xFF};
    const std::uint8_t types[] = {0, 1, 2, 5, 6};
    const std::uint8_t caps[] = {0, 1, 2, 3, 7, 8, 0xFF};
    std::mt19937 random(312);
    const auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };

    WexorPicaMipChainSizeMemo memo;
    WexorPicaTextureState texture;
    texture.enabled = true;
    for (int i = 0; i < 20000; ++i) {
        // One register changes, or none: the memo sees each field differ alone from its last question.
        switch (random() % 10) {
            case 0:
                texture.width = pick(edges);
                break;
            case 1:
                texture.height = pick(edges);
                break;
            case 2:
                texture.format = static_cast<WexorPicaTextureFormat>(pick(formats));
                break;
            case 3:
                texture.type = static_cast<WexorPicaTextureType>(pick(types));
                break;
            case 4:
                texture.max_mip_level = pick(caps);
                break;
            case 5:
                // Fields the size does not read.
                texture.physical_address = static_cast<std::uint32_t>(random());
                texture.min_mip_level = pick(caps);
                texture.enabled = random() % 2 != 0;
                break;
            default:
                break;
        }
        ASSERT_EQ(memo.Size(texture), WexorPicaTextureMipChainByteSize(texture))
            << "step " << i << ": " << texture.width << "x" << texture.height << ", format " << int(texture.format)
            << ", type " << int(texture.type) << ", cap " << int(texture.max_mip_level);
    }
}

}  // namespace
