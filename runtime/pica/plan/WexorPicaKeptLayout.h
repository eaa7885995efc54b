#pragma once

// The geometry layout a draw's last plan had and the identity it gave (see WexorPicaGeometryContract.h),
// kept with the draw from one frame to the next: the draw at the same place mostly has the same layout
// again, and a layout byte-equal to the kept one has its identity, without hashing it or looking it up among
// the layouts of the frame.

#include <array>
#include <cstddef>
#include <cstdint>

namespace WexorNativeGame {

// Room for the layout of a plan with up to 16 bindings (11 + 16 x 16 + 16 x 6 + 12 bytes).
inline constexpr std::size_t kWexorPicaKeptLayoutBytes = 384;

struct WexorPicaKeptLayout {
    std::uint16_t size = 0;  // 0: nothing kept
    std::uint64_t identity = 0;
    std::array<std::uint8_t, kWexorPicaKeptLayoutBytes> bytes;
};

}  // namespace WexorNativeGame
