#pragma once

// The ways a draw packet can come to hold its shared blocks (the vertex float uniforms, the fog table, the
// fixed attribute values and the procedural tables) against the packet it was copied from, for the
// readers that take a block's identity as proof of its bytes: still shared, written after sharing, written
// with the bytes it had, given equal bytes in a storage of its own, moved from, and written in place by its
// only holder (the packet was moved from the original, so no copy is made and only the identity tells).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace wexor::test {

struct PicaSharedBlockEdit {
    std::string name;
    bool sole = false;  // applied to a packet moved from the original, the only holder of its storage
    std::function<void(WexorNativeGame::WexorPicaDrawPacket&)> edit;
};

// Gives every block values that are not all zero (so a moved-from block reads differently).
inline void FillPicaSharedBlocks(WexorNativeGame::WexorPicaDrawPacket& packet) {
    packet.vertex_shader.float_uniforms[1] = {0.5f, -2.0f, 3.0f, 1.0f};
    packet.fog_lut[5] = 0x00ABC123u;
    packet.default_attributes[1] = {1.0f, 0.25f, 0.0f, 1.0f};
    packet.proctex_luts.Mutable().noise[5] = 0x00000FFFu;
}

template <class Block>
void AddPicaSharedBlockEdits(
    std::vector<PicaSharedBlockEdit>& out, const std::string& name,
    WexorNativeGame::WexorPicaSharedBlock<Block>& (*block)(WexorNativeGame::WexorPicaDrawPacket&)) {
    // Byte 20 is in a value FillPicaSharedBlocks sets, in every block.
    const auto flip = [block](WexorNativeGame::WexorPicaDrawPacket& p) {
        reinterpret_cast<std::uint8_t*>(&block(p).Mutable())[20] ^= 0x10u;
    };
    out.push_back({name + " shared", false, [](WexorNativeGame::WexorPicaDrawPacket&) {}});
    out.push_back({name + " written after sharing", false, flip});
    out.push_back({name + " written with its bytes", false, [block](auto& p) { block(p).Mutable(); }});
    out.push_back({name + " equal in a storage of its own", false, [block](auto& p) {
                       const Block values = block(p).Get();
                       block(p) = WexorNativeGame::WexorPicaSharedBlock<Block>(values);
                   }});
    out.push_back({name + " moved from", false, [block](auto& p) {
                       const WexorNativeGame::WexorPicaSharedBlock<Block> taken = std::move(block(p));
                   }});
    out.push_back({name + " written in place by its only holder", true, flip});
    out.push_back(
        {name + " written with its bytes by its only holder", true, [block](auto& p) { block(p).Mutable(); }});
}

inline std::vector<PicaSharedBlockEdit> PicaSharedBlockEdits() {
    using WexorNativeGame::WexorPicaDrawPacket;
    std::vector<PicaSharedBlockEdit> edits;
    AddPicaSharedBlockEdits(
        edits, "float uniforms", +[](WexorPicaDrawPacket & p) -> auto& { return p.vertex_shader.float_uniforms; });
    AddPicaSharedBlockEdits(
        edits, "fog table", +[](WexorPicaDrawPacket & p) -> auto& { return p.fog_lut; });
    AddPicaSharedBlockEdits(
        edits, "fixed attributes", +[](WexorPicaDrawPacket & p) -> auto& { return p.default_attributes; });
    AddPicaSharedBlockEdits(
        edits, "procedural tables", +[](WexorPicaDrawPacket & p) -> auto& { return p.proctex_luts; });
    return edits;
}

}  // namespace wexor::test
