#include "tests/pica/support/SlowFragmentDraw.h"

#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

SlowFragmentDraw BuildSlowFragmentDraw() {
    using namespace WexorNativeGame;
    PicaRegisterStateBuilder r;
    r.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    r.SetTextureEnabled(0, true).SetTextureEnabled(1, true);
    r.SetBits(0x080, 10, 1, 1);
    r.Set(0x0A8, 0x8000u | 3u << 6).Set(0x0A9, 0x38000400).Set(0x0AA, 0x30000280).Set(0x0AB, 0x3D003A00);
    r.Set(0x0AC, 2u | 0u << 3 | 7u << 7 | 128u << 11 | 0x3Cu << 19).Set(0x0AD, 0xE0C08000);
    // Lighting configuration 0: the shadow factor on, shadowing the primary colour, bump mode 1 (normal
    // map) from texture unit 1 (bits 22-23) and the shadow from unit 3, the procedural texture (bits 24-25).
    r.Set(0x08F, 1).Set(0x1C2, 1).Set(0x1C3, 0x0001u | 1u << 16 | 1u << 28 | 1u << 22 | 3u << 24).Set(0x1C6, 0);
    r.Set(0x1C4, 0).Set(0x1D9, 0x10);
    r.Set(0x0C0, 0x00300603).Set(0x0C2, 0x00010004);
    r.Set(0x0E0, 0x10005).Set(0x104, 0x4041);
    SlowFragmentDraw draw{std::make_unique<WexorPicaDrawPacket>(r.Packet()), {}};
    DecodeWexorPicaDrawState(*draw.packet, draw.decoded);
    return draw;
}

}  // namespace wexor::test
