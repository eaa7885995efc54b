// The vertex uniform record of a draw.

#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"

namespace WexorNativeGame {

WexorPicaVertexUniformState BuildWexorPicaVertexUniformState(const WexorPicaDrawPacket& packet) {
    const WexorPicaShaderState& shader = packet.vertex_shader;
    WexorPicaVertexUniformState state;
    for (std::size_t k = 0; k < shader.boolean_uniforms.size(); ++k) {
        state.b |= shader.boolean_uniforms[k] ? std::uint32_t{1} << k : 0u;
    }
    // Integer uniform k holds x in its lowest byte up to w in its highest.
    for (std::size_t k = 0; k < state.i.size(); ++k) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            state.i[k][lane] = (shader.integer_uniforms[k] >> (8 * lane)) & 0xFFu;
        }
    }
    state.f = shader.float_uniforms;
    return state;
}

}  // namespace WexorNativeGame
