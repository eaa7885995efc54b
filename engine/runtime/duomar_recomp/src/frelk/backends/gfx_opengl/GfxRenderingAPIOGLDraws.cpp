// Fixed-function state and triangle draws of the OpenGL rendering API.
#include <GL/glew.h>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/gfx_opengl/OpenGLStateCodes.h"
#include "frelk/host/EngineValues.h"

namespace Frelk {

// Applies blend, cull, depth and decal state and issues the triangle draws, from a streamed buffer
// or from a cache of vertex buffers. Blend, scissor, depth and decal settings are compared with
// the last value sent, so a GL call that bypasses these methods must also update or invalidate the
// remembered value. Both draw paths first run PrepareTriangleDraw, then bind their buffer through
// BindArrayBufferForCurrentShader, which keeps the attribute pointers in step with it.
void GfxRenderingAPIOGL::SetBlendEnabled(bool enabled) {
    if (blend_enabled != static_cast<std::uint8_t>(enabled)) {
        enabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        blend_enabled = static_cast<std::uint8_t>(enabled);
    }
}

// The framebuffer copies and clears switch the scissor test through here as well, which keeps
// scissor_enabled equal to the real GL state.
void GfxRenderingAPIOGL::SetScissorEnabled(bool enabled) {
    if (scissor_enabled != static_cast<std::uint8_t>(enabled)) {
        enabled ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        scissor_enabled = static_cast<std::uint8_t>(enabled);
    }
}

// Equation, factors and constant are set on every call, even with blending off, because
// SetNativeBlendState may have left others behind. With source alpha 0.25, a source of 0.8 over
// 0.4 gives 0.2 + 0.3 = 0.5.
void GfxRenderingAPIOGL::SetUseAlpha(bool use_alpha) {
    SetBlendEnabled(use_alpha);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
}

bool GfxRenderingAPIOGL::SetNativeBlendState(const RendererDuomar::NativeBlendState& state) {
    // Bit 0 alone decides: 2 counts as off and 3 as on. Off also puts the standard alpha factors
    // back.
    if ((state.enabled & 1u) == 0) {
        SetUseAlpha(false);
        return true;
    }
    SetBlendEnabled(true);
    glBlendEquationSeparate(OpenGLBlendEquation(state.equation_rgb), OpenGLBlendEquation(state.equation_alpha));
    glBlendFuncSeparate(OpenGLBlendFactor(state.source_rgb), OpenGLBlendFactor(state.dest_rgb),
                        OpenGLBlendFactor(state.source_alpha), OpenGLBlendFactor(state.dest_alpha));
    glBlendColor(state.constant_color[0], state.constant_color[1], state.constant_color[2], state.constant_color[3]);
    return true;
}

bool GfxRenderingAPIOGL::SetNativeCullMode(RendererDuomar::NativeCullMode mode) {
    if (mode == RendererDuomar::NativeCullMode::None) {
        glDisable(GL_CULL_FACE);
        return true;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    const bool invert = current_framebuffer < framebuffers.size() && framebuffers[current_framebuffer].invert_y;
    // Flipping y mirrors the triangles and so reverses their winding. BackClockwiseFront gives
    // GL_CW on an upright target and GL_CCW on an inverted one; the other culling mode gives the
    // opposite. The result depends on the framebuffer current at this call, so the target has to
    // be chosen first.
    const bool counter_clockwise = invert == (mode == RendererDuomar::NativeCullMode::BackClockwiseFront);
    glFrontFace(counter_clockwise ? GL_CCW : GL_CW);
    return true;
}

void GfxRenderingAPIOGL::PrepareTriangleDraw() {
    // The depth function depends on the decal mode too: a decal switch under an unchanged pair must not keep
    // the other mode's function.
    const bool decal_changed = last_zmode_decal != static_cast<std::uint8_t>(zmode_decal);
    if (last_depth_test != static_cast<std::uint8_t>(depth_test) ||
        last_depth_mask != static_cast<std::uint8_t>(depth_mask) || (decal_changed && depth_test)) {
        last_depth_test = static_cast<std::uint8_t>(depth_test);
        last_depth_mask = static_cast<std::uint8_t>(depth_mask);
        // GL writes no depth while the depth test is disabled. A draw that wants writes without a
        // test therefore keeps the test enabled with GL_ALWAYS, which lets each fragment pass.
        if (depth_test || depth_mask) {
            glEnable(GL_DEPTH_TEST);
            glDepthMask(depth_mask ? GL_TRUE : GL_FALSE);
            glDepthFunc(depth_test ? (zmode_decal ? GL_LEQUAL : GL_LESS) : GL_ALWAYS);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }
    if (decal_changed) {
        last_zmode_decal = static_cast<std::uint8_t>(zmode_decal);
        if (zmode_decal) {
            const int mode = EngineCVarInteger(".ZFightingMode", 0);
            float factor = -2.0f;
            if (current_framebuffer < framebuffers.size() && (mode == 1 || mode == 2)) {
                const float height = static_cast<float>(framebuffers[current_framebuffer].height);
                // A negative factor pulls decals towards the viewer so that they win over the
                // surface beneath. Modes 1 and 2 grow it with the target's height: 240 rows give
                // -2 in mode 1, and 400 rows give -4 in mode 2.
                factor = -(height / (mode == 1 ? 120.0f : 100.0f));
            }
            glPolygonOffset(factor, -2.0f);
            glEnable(GL_POLYGON_OFFSET_FILL);
        } else {
            glPolygonOffset(0.0f, 0.0f);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
    SetPerDrawUniforms();
}

// An attribute pointer remembers the buffer that was bound when it was set, and binding another
// buffer does not move it. The pointers are therefore set again after each change, or the draw
// would still read the old buffer.
void GfxRenderingAPIOGL::BindArrayBufferForCurrentShader(std::uint32_t buffer) {
    if (bound_array_buffer == buffer) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bound_array_buffer = buffer;
    if (current_shader_program != nullptr) {
        PointAttributes(*current_shader_program);
    }
}

void GfxRenderingAPIOGL::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    if (current_shader_program == nullptr) {
        return;  // a refused combiner: nothing to draw with
    }
    PrepareTriangleDraw();
    BindArrayBufferForCurrentShader(stream_buffer);
    // buffer_length counts floats, not bytes. Two triangles with 9 floats per vertex are 54
    // floats, hence 216 bytes and 6 vertices. The storage is replaced with each draw, so earlier
    // draws still in flight keep their data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer_length * sizeof(float)), buffer, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangle_count * 3));
}

bool GfxRenderingAPIOGL::DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key,
                                             const float* buffer, unsigned long buffer_length,
                                             unsigned long triangle_count) {
    // Returns false before any GL call, so the caller knows that nothing was drawn. Key 0 means
    // the geometry has no identity to cache under.
    if (geometry_key == 0 || buffer == nullptr || buffer_length == 0 || triangle_count == 0 ||
        current_shader_program == nullptr) {
        return false;
    }
    auto entry = vertex_cache.find(geometry_key);
    if (entry == vertex_cache.end()) {
        // A full cache gives up the buffer with the oldest frame stamp, found by a linear scan,
        // before a new one is added. That keeps the entry count within kMaxCachedVertexBuffers.
        if (vertex_cache.size() >= kMaxCachedVertexBuffers) {
            auto oldest = vertex_cache.begin();
            for (auto it = vertex_cache.begin(); it != vertex_cache.end(); ++it) {
                if (it->second.last_used_frame < oldest->second.last_used_frame) {
                    oldest = it;
                }
            }
            // Deleting a bound buffer resets the GL binding to 0, and GL may hand out the same
            // name again. bound_array_buffer would then match the new buffer and the bind would be
            // skipped, so the stream buffer is bound first.
            if (oldest->second.buffer == bound_array_buffer) {
                BindArrayBufferForCurrentShader(stream_buffer);
            }
            glDeleteBuffers(1, &oldest->second.buffer);
            vertex_cache.erase(oldest);
        }
        CachedVertexBuffer fresh;
        glGenBuffers(1, &fresh.buffer);
        entry = vertex_cache.emplace(geometry_key, fresh).first;
    }
    PrepareTriangleDraw();
    CachedVertexBuffer& cached = entry->second;
    BindArrayBufferForCurrentShader(cached.buffer);
    // The floats themselves are not compared. New data under the same geometry key needs a new
    // content_key or different counts, otherwise the old vertices are drawn.
    if (cached.content_id != content_key || cached.float_count != buffer_length ||
        cached.triangle_count != triangle_count) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer_length * sizeof(float)), buffer, GL_STATIC_DRAW);
        cached.content_id = content_key;
        cached.float_count = buffer_length;
        cached.triangle_count = triangle_count;
    }
    cached.last_used_frame = frame_count;
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangle_count * 3));
    return true;
}

}  // namespace Frelk
