// The Shadow2D depth-encode pass of the OpenGL rendering API: depth written into an R32UI target as
// (depth24 << 8) | 255, and the binding of such a target for mode -3 programs.
#include <GL/glew.h>

#include <cstdio>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"

namespace Frelk {

namespace {

// Renders triangles into an R32UI framebuffer so that each texel holds packed depth, and later
// binds that texture for shadow lookups. The small encode program must be created first, then a
// pass is started, drawn and ended. Starting a pass takes GL away from the combiner programs and
// clears attribute_program, so the next combiner load installs its program again. Failures are
// reported as false or 0 and do not end the process.
constexpr const char* kEncodeVertexText =
    "\n#version 130\nattribute vec4 aVtxPos;\nvoid main() {\n"
    "    gl_Position = aVtxPos;\n}\n";
// Window depth is clamped, scaled to 24 bits and placed above a low byte of 255. Depth 0.0 gives
// 0x000000FF, and depth 1.0 gives 16777215, which becomes 0xFFFFFFFF.
constexpr const char* kEncodeFragmentText =
    "\n#version 130\nout uint vOutShadow;\nvoid main() {\n"
    "    uint depth24 = uint(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);\n"
    "    vOutShadow = (depth24 << 8) | 255u;\n}\n";

// Returns 0 on failure after deleting the shader, so the caller has nothing to release for it.
GLuint CompileEncodeShader(GLenum stage, const char* text) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "WEXOR Shadow2D shader compilation failed\n%s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool GfxRenderingAPIOGL::EnsureWexorShadow2dDepthEncodeProgram() {
    // The program is created once. After a failed attempt the stored id is still 0, so the next
    // call compiles and links again.
    if (shadow2d_encode_program != 0) {
        return shadow2d_encode_position >= 0;
    }
    const GLuint vertex = CompileEncodeShader(GL_VERTEX_SHADER, kEncodeVertexText);
    if (vertex == 0) {
        return false;
    }
    const GLuint fragment = CompileEncodeShader(GL_FRAGMENT_SHADER, kEncodeFragmentText);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Both shaders can be released whether or not the link worked, because the program holds them
    // until it is deleted itself.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "WEXOR Shadow2D depth encode program link failed\n%s\n", log);
        glDeleteProgram(program);
        return false;
    }
    shadow2d_encode_program = program;
    shadow2d_encode_position = glGetAttribLocation(program, "aVtxPos");
    return shadow2d_encode_position >= 0;
}

bool GfxRenderingAPIOGL::BindWexorShadow2dTexture(int fb_id, unsigned int unit) {
    // Id 0 and negative ids are refused, and so is every unit but kShadow2dUnit, the one the
    // combiner programs point their shadow sampler at.
    if (unit != static_cast<unsigned int>(kShadow2dUnit) || fb_id <= 0 || !ValidFramebuffer(fb_id)) {
        return false;
    }
    const FramebufferOGL& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    if (!fb.is_r32ui || fb.color_texture == 0) {
        return false;
    }
    ActivateTextureUnit(kShadow2dUnit);
    glBindTexture(GL_TEXTURE_2D, fb.color_texture);
    // Integer textures cannot be filtered. With a linear or mipmapped filter the texture would
    // count as incomplete and the lookups would not return the stored depth.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

bool GfxRenderingAPIOGL::StartWexorShadow2dDepthEncodePass(int fb_id, unsigned int clear_value) {
    if (fb_id <= 0 || !ValidFramebuffer(fb_id) || shadow2d_encode_program == 0) {
        return false;
    }
    const FramebufferOGL& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    if (!fb.is_r32ui || fb.width == 0 || fb.height == 0) {
        return false;
    }
    // Disables the combiner's arrays and forgets its program. Otherwise LoadShader could take that
    // program for the one in use and skip glUseProgram, leaving the encode program active.
    UnloadShader(attribute_program);
    glUseProgram(shadow2d_encode_program);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.framebuffer);
    current_framebuffer = static_cast<std::size_t>(fb_id);
    glViewport(0, 0, static_cast<GLsizei>(fb.width), static_cast<GLsizei>(fb.height));
    // The scissor test also limits clears, so it has to be off for the clears below to cover the
    // whole target.
    SetScissorEnabled(false);
    SetBlendEnabled(false);
    glEnable(GL_DEPTH_TEST);
    // Depth writes must be on before the clear, because glClear leaves the depth buffer alone
    // while the mask is off.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    // The state above was set by direct GL calls, so the remembered values are brought into line
    // with it.
    last_depth_test = 1;
    last_depth_mask = 1;
    last_zmode_decal = 0;
    glDisable(GL_POLYGON_OFFSET_FILL);
    const GLuint clear[4] = {clear_value, 0, 0, 0};
    // An integer colour target needs the unsigned integer clear; glClear with its float colour is
    // undefined there. R32UI keeps only the first of the four values.
    glClearBufferuiv(GL_COLOR, 0, clear);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

bool GfxRenderingAPIOGL::DrawWexorShadow2dDepthEncodedTriangles(float* buffer, unsigned long buffer_length,
                                                                unsigned long triangle_count) {
    // The length counts floats: 3 vertices of 4 floats make 12 per triangle. Two triangles need
    // exactly 24 floats and are drawn as 6 vertices, 16 bytes apart.
    if (shadow2d_encode_program == 0 || shadow2d_encode_position < 0 || buffer_length != triangle_count * 12) {
        return false;
    }
    // Only the encode program's position is pointed here; the combiner programs re-point on their next load.
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer);
    bound_array_buffer = stream_buffer;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer_length * sizeof(float)), buffer, GL_STREAM_DRAW);
    const GLuint position = static_cast<GLuint>(shadow2d_encode_position);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangle_count * 3));
    // Combiner loads enable their own locations and do not turn this one off, so it must not stay
    // enabled.
    glDisableVertexAttribArray(position);
    return true;
}

void GfxRenderingAPIOGL::EndWexorShadow2dDepthEncodePass() {
    BindCurrentFramebuffer();
}

}  // namespace Frelk
