// Combiner programs of the OpenGL rendering API: creation from the templates, the pool, attribute binding and
// the per-program uniforms.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/gfx_opengl/OpenGLShaderGeneration.h"

namespace Frelk {

// Turns a pair of combiner ids into a linked OpenGL program and feeds that program its vertex
// attributes and uniforms. A pair is looked up in the pool first, and on a miss it is built from
// generated shader text, linked, recorded with its attribute and uniform locations, and made
// current. Two pointers carry the shared state: current_shader_program is what the uniform setters
// write to, while attribute_program is the one whose vertex arrays are enabled and which GL has in
// use. The setters act on the program in use, so a program has to be loaded before its uniforms
// are set.
const std::array<const char*, kOpenGLUniformCount> kOpenGLUniformNames = {
    "frame_count",
    "noise_scale",
    "prim_depth",
    "texture_width",
    "texture_height",
    "texture_filtering",
    "wexor_shadow2d_texture_bias",
    "wexor_shadow2d_orthographic",
    "wexor_shadow2d_invert",
    "wexor_pica_fog_lut",
    "wexor_pica_fog_flip",
    "wexor_pica_alpha_test_enabled",
    "wexor_pica_alpha_test_func",
    "wexor_pica_alpha_test_ref",
    "uWexorModelViewProjection",
};

namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The buffer has at least one byte, because a shader without a log reports length 0 and GL
    // still needs room for the terminator. Returning through c_str() cuts the string at the first
    // NUL, so the terminator and any unused tail are not part of the result.
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.c_str();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.c_str();
}

// Never returns a failed shader: a compile error prints the heading and the log and ends the
// process, so callers use the result unchecked.
GLuint CompileOrAbort(GLenum stage, const std::string& text, const char* heading) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(shader, 1, &source, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        std::fputs(heading, stderr);
        std::fprintf(stderr, "%s\n", ShaderLog(shader).c_str());
        std::abort();
    }
    return shader;
}

}  // namespace

// The text depends on srgb_mode and texture_filter as they are now. The pool key holds just the
// two ids, so a pooled program keeps the text it was built with until it is built again.
std::string GfxRenderingAPIOGL::BuildFsShader(const CCFeatures& features) const {
    OpenGLShaderOptions options;
    options.srgb_mode = srgb_mode;
    options.texture_filter = static_cast<int>(texture_filter);
    return BuildOpenGLFragmentShader(features, options);
}

// Describes the interleaved vertex stream to GL. glVertexAttribPointer records the buffer bound to
// GL_ARRAY_BUFFER at the time of the call, so the vertex buffer must already be bound here.
void GfxRenderingAPIOGL::PointAttributes(const ShaderProgram& program) const {
    std::size_t offset = 0;
    // Sizes and offsets are counted in floats and turned into bytes by the factor 4. With
    // attributes of 4 and 2 floats, float_count is 6, the stride is 24 bytes and the second
    // attribute starts at byte 16, even if the first has location -1.
    const GLsizei stride = static_cast<GLsizei>(program.float_count) * 4;
    for (std::size_t i = 0; i < program.attribute_count; ++i) {
        const GLint location = program.attribute_locations[i];
        if (location >= 0) {
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), program.attribute_sizes[i], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset * 4));
        }
        // The stream holds every attribute the template declared, whether the linker kept it or not.
        offset += program.attribute_sizes[i];
    }
}

void GfxRenderingAPIOGL::SetUniforms(ShaderProgram* program) const {
    // GL ignores a write to location -1, so programs that lack one of these uniforms need no test.
    glUniform1i(program->uniforms[kUniformFrameCount], static_cast<GLint>(frame_count));
    glUniform1f(program->uniforms[kUniformNoiseScale], noise_scale);
}

void GfxRenderingAPIOGL::UnloadShader(ShaderProgram* program) {
    // Only the program whose arrays are enabled has anything to undo; for any other program, or
    // null, this does nothing.
    if (program == nullptr || program != attribute_program) {
        return;
    }
    for (std::size_t i = 0; i < program->attribute_count; ++i) {
        if (program->attribute_locations[i] >= 0) {
            glDisableVertexAttribArray(static_cast<GLuint>(program->attribute_locations[i]));
        }
    }
    // Clearing the pointer makes the next LoadShader install its program afresh, even if it is the
    // same one.
    attribute_program = nullptr;
}

// Switching programs does not disable the arrays of the one before. UnloadShader does that, and it
// must run while the old program is still attribute_program, or arrays the new program does not
// use stay enabled.
void GfxRenderingAPIOGL::LoadShader(ShaderProgram* program) {
    // Null is recorded too, which makes the setters that test for it return false instead of
    // writing to the previous program.
    current_shader_program = program;
    if (program == nullptr) {
        return;
    }
    if (program != attribute_program) {
        glUseProgram(program->program);
        PointAttributes(*program);
        attribute_program = program;
    }
    // Runs even when the program was already in use, because the frame count and noise scale may
    // have changed since its last load.
    SetUniforms(program);
}

void GfxRenderingAPIOGL::ClearShaderCache() {
    // Both pointers lead into the pool; a later draw or unload must not reach an erased program.
    UnloadShader(attribute_program);
    attribute_program = nullptr;
    current_shader_program = nullptr;
    shader_program_pool.clear();
}

// Null means the pair has no pooled program. That includes refused pairs, which are never added to
// the pool.
ShaderProgram* GfxRenderingAPIOGL::LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) {
    const auto found = shader_program_pool.find({shader_id0, shader_id1});
    return found == shader_program_pool.end() ? nullptr : &found->second;
}

void GfxRenderingAPIOGL::ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) {
    *num_inputs = program->input_count;
    used_textures[0] = program->used_textures[0];
    used_textures[1] = program->used_textures[1];
}

// Builds, pools and loads the program of a pair. Returns null for a refused combiner; compile and
// link errors end the process instead.
ShaderProgram* GfxRenderingAPIOGL::CreateAndLoadNewShader(unsigned long long shader_id0,
                                                          unsigned long long shader_id1) {
    CCFeatures features;
    gfx_cc_get_features(shader_id0, shader_id1, &features);
    const ProgramKey key{shader_id0, shader_id1};
    if (OpenGLRefusesCombiner(features)) {
        // insert reports true only the first time a key is added, so a pair that is refused again
        // on later calls is logged once.
        if (refused_programs.insert(key).second) {
            spdlog::error(
                "OpenGL backend: combiner {:#x}:{:#x} names inputs 5 to 7, which have no shader text; "
                "its draws are skipped",
                shader_id0, shader_id1);
        }
        current_shader_program = nullptr;
        return nullptr;
    }

    const std::string fragment_text = BuildFsShader(features);
    const OpenGLVertexShader vertex = BuildOpenGLVertexShader(features);

    const GLuint vertex_shader = CompileOrAbort(GL_VERTEX_SHADER, vertex.text, "");
    const GLuint fragment_shader =
        CompileOrAbort(GL_FRAGMENT_SHADER, fragment_text, "Fragment shader compilation failed\n");
    const GLuint program_object = glCreateProgram();
    glAttachShader(program_object, vertex_shader);
    glAttachShader(program_object, fragment_shader);
    glLinkProgram(program_object);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_object, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // Without this check every location would be -1 and every draw of the pair would silently vanish.
        std::fputs("Shader program link failed\n", stderr);
        std::fprintf(stderr, "%s\n", ProgramLog(program_object).c_str());
        std::abort();
    }

    ShaderProgram& program = shader_program_pool[key];
    // Building a pair again reuses its pool entry. Attributes are appended through attribute_count
    // and the fog table has an uploaded flag, so old values must be wiped before the entry is
    // filled.
    program = ShaderProgram{};
    program.program = program_object;
    const std::vector<OpenGLAttribute> attributes = OpenGLAttributes(features);
    for (const OpenGLAttribute& attribute : attributes) {
        const std::size_t i = program.attribute_count++;
        // The location is -1 when the linker dropped the attribute. The entry and its size are
        // kept anyway, because PointAttributes needs the size to step over those floats.
        program.attribute_locations[i] = glGetAttribLocation(program_object, attribute.name.c_str());
        program.attribute_sizes[i] = attribute.floats;
    }
    program.input_count = static_cast<std::uint8_t>(features.num_inputs);
    for (int t = 0; t < 2; ++t) {
        program.used_textures[t] = features.used_textures[t];
        program.used_masks[t] = features.used_masks[t];
        program.used_blend[t] = features.used_blend[t];
    }
    program.float_count = static_cast<std::uint8_t>(vertex.float_count);
    for (std::size_t u = 0; u < kOpenGLUniformCount; ++u) {
        // Locations are stored by position in kOpenGLUniformNames, and the setters read them
        // through the kUniform constants. The order of the names must therefore match those
        // constants, or values go to the wrong uniforms.
        program.uniforms[u] = glGetUniformLocation(program_object, kOpenGLUniformNames[u]);
    }

    current_shader_program = &program;
    if (&program != attribute_program) {
        glUseProgram(program.program);
        PointAttributes(program);
        attribute_program = &program;
    }
    // glUniform1i writes to the program in use, so this must come after glUseProgram above.
    // Sampler units are part of the program object's state and survive program switches, which is
    // why they are set once here and not in LoadShader.
    const auto sampler = [&](const char* name, GLint unit) {
        glUniform1i(glGetUniformLocation(program_object, name), unit);
    };
    SetUniforms(&program);
    if (features.used_textures[0]) {
        sampler("uTex0", 0);
    }
    if (features.used_textures[1]) {
        sampler("uTex1", 1);
    }
    if (features.shader_id == kOpenGLThirdTextureMode) {
        sampler("uWexorPicaTex2", 2);
    }
    if (features.used_masks[0]) {
        sampler("uTexMask0", 2);
    }
    if (features.used_masks[1]) {
        sampler("uTexMask1", 3);
    }
    if (features.used_blend[0]) {
        sampler("uTexBlend0", 4);
    }
    if (features.used_blend[1]) {
        sampler("uTexBlend1", 5);
    }
    if (features.shader_id == kOpenGLShadowCoordinateMode) {
        sampler("uWexorShadow2d", kShadow2dUnit);
    }
    // The shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program object.
    glDeleteShader(vertex_shader);
    glDeleteShader(fragment_shader);
    return &program;
}

// Needs a non-null current program that is in use, since the pointer is read without a test. It
// sends the values that may differ between draws: the primitive depth and the state of the two
// selected textures.
void GfxRenderingAPIOGL::SetPerDrawUniforms() {
    ShaderProgram* program = current_shader_program;
    glUniform1f(program->uniforms[kUniformPrimDepth], current_prim_depth);
    prim_depth_changed = false;
    if (!program->used_textures[0] && !program->used_textures[1]) {
        return;
    }
    GLint filtering[2] = {};
    GLint width[2] = {};
    GLint height[2] = {};
    for (int t = 0; t < 2; ++t) {
        const std::uint32_t id = current_texture_ids[t];
        // An id beyond the table yields a default entry instead of reading out of range.
        const TextureInfo info = id < textures.size() ? textures[id] : TextureInfo{};
        filtering[t] = info.filtering;
        width[t] = info.width;
        height[t] = info.height;
    }
    // Each of these uniforms is an array of two, filled in one call; element 0 belongs to tile 0
    // and element 1 to tile 1.
    glUniform1iv(program->uniforms[kUniformTextureFiltering], 2, filtering);
    glUniform1iv(program->uniforms[kUniformTextureWidth], 2, width);
    glUniform1iv(program->uniforms[kUniformTextureHeight], 2, height);
}

bool GfxRenderingAPIOGL::SetWexorNativeTransform(const float* matrix) {
    if (current_shader_program == nullptr || current_shader_program->uniforms[kUniformModelViewProjection] < 0) {
        return false;
    }
    // GL_TRUE makes GL transpose the matrix while loading, so the 16 floats are expected in
    // row-major order.
    glUniformMatrix4fv(current_shader_program->uniforms[kUniformModelViewProjection], 1, GL_TRUE, matrix);
    return true;
}

bool GfxRenderingAPIOGL::SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert) {
    // The location of the bias uniform doubles as the test for whether this program samples the
    // shadow map. False tells the caller that nothing was set.
    if (current_shader_program == nullptr || current_shader_program->uniforms[kUniformShadow2dTextureBias] < 0) {
        return false;
    }
    glUniform1i(current_shader_program->uniforms[kUniformShadow2dTextureBias], static_cast<GLint>(bias));
    glUniform1i(current_shader_program->uniforms[kUniformShadow2dOrthographic], orthographic ? 1 : 0);
    glUniform1i(current_shader_program->uniforms[kUniformShadow2dInvert], invert ? 1 : 0);
    return true;
}

bool GfxRenderingAPIOGL::SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length, bool flip,
                                                         unsigned long long lut_identity) {
    ShaderProgram* program = current_shader_program;
    // The upload below always reads 128 entries, so any other length is turned away before GL
    // touches the pointer.
    if (lut_length != 128 || lut == nullptr || program == nullptr || program->uniforms[kUniformPicaFogLut] < 0 ||
        program->uniforms[kUniformPicaFogFlip] < 0) {
        return false;
    }
    if (program->fog_lut_uploaded && program->fog_lut_identity == lut_identity) {
        return true;
    }
    glUniform1uiv(program->uniforms[kUniformPicaFogLut], 128, lut);
    glUniform1i(program->uniforms[kUniformPicaFogFlip], flip ? 1 : 0);
    // Uniform values live in the program object, so the identity of the uploaded table is
    // remembered per program; another program still needs its own upload.
    program->fog_lut_identity = lut_identity;
    program->fog_lut_uploaded = true;
    return true;
}

bool GfxRenderingAPIOGL::SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function,
                                                               unsigned char reference) {
    ShaderProgram* program = current_shader_program;
    // All three uniforms must exist and the function code must lie in 0 to 7; code 8 is refused
    // and leaves the earlier test state untouched.
    if (program == nullptr || program->uniforms[kUniformPicaAlphaTestEnabled] < 0 ||
        program->uniforms[kUniformPicaAlphaTestFunc] < 0 || program->uniforms[kUniformPicaAlphaTestRef] < 0 ||
        function > 7) {
        return false;
    }
    glUniform1i(program->uniforms[kUniformPicaAlphaTestEnabled], enabled ? 1 : 0);
    glUniform1i(program->uniforms[kUniformPicaAlphaTestFunc], static_cast<GLint>(function));
    glUniform1i(program->uniforms[kUniformPicaAlphaTestRef], reference);
    return true;
}

}  // namespace Frelk
