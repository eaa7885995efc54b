// Textures and samplers of the OpenGL rendering API.
#include <GL/glew.h>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/gfx_opengl/OpenGLStateCodes.h"

namespace Frelk {

namespace {

// Creates, selects and fills textures and sets how they are sampled, while keeping a table of size
// and filtering indexed by GL texture name. Uploads and sampler calls act on the texture bound to
// the active unit, so a texture must be selected first. Selecting one also notes its id per tile,
// and that id leads later calls to the table entry to update. The active unit and the bindings are
// cached to skip repeated GL calls, so code that changes them directly must restore them or update
// the cache.
bool ValidUnit(int unit) {
    return unit >= 0 && unit < GfxRenderingAPIOGL::kTextureUnits;
}

}  // namespace

void GfxRenderingAPIOGL::ActivateTextureUnit(int unit) {
    if (active_texture_unit != unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        active_texture_unit = static_cast<std::uint8_t>(unit);
    }
}

void GfxRenderingAPIOGL::GrowTextures(std::uint32_t id) {
    // GL names serve as indexes, so name 7 needs 8 entries. The table only grows, and existing
    // entries are kept.
    if (textures.size() < static_cast<std::size_t>(id) + 1) {
        textures.resize(static_cast<std::size_t>(id) + 1);
    }
}

unsigned int GfxRenderingAPIOGL::NewTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    GrowTextures(id);
    // Until its first upload a texture samples white, as on the other backends: an OpenGL texture without an
    // image is incomplete and samples black, which would darken every combiner that multiplies by it. One
    // white texel under a filter that needs no mipmaps makes it complete; the first upload replaces it. The
    // unit's binding is put back, so the bound-texture cache stays true.
    static constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
    // This reads the binding of the active unit, which is the same unit the two bind calls here
    // affect.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kWhite);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The entry matches the one white texel, so a draw before the first upload reports a size of 1
    // by 1.
    textures[id].width = 1;
    textures[id].height = 1;
    return id;
}

void GfxRenderingAPIOGL::DeleteTexture(unsigned int texture_id) {
    glDeleteTextures(1, &texture_id);
}

void GfxRenderingAPIOGL::SelectTexture(int tile, unsigned int texture_id) {
    if (!ValidUnit(tile)) {
        return;
    }
    ActivateTextureUnit(tile);
    // bound_textures mirrors what GL has on the unit, while current_texture_ids and current_tile
    // below say which table entry later uploads and sampler calls belong to.
    if (bound_textures[tile] != texture_id) {
        glBindTexture(GL_TEXTURE_2D, texture_id);
        bound_textures[tile] = texture_id;
    }
    current_texture_ids[tile] = texture_id;
    current_tile = static_cast<std::uint8_t>(tile);
}

void GfxRenderingAPIOGL::SelectTextureFb(int fb_id) {
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    const std::uint32_t id = framebuffers[static_cast<std::size_t>(fb_id)].color_texture;
    // The colour texture's name may lie beyond the table, so an entry is made for it; without one
    // its filtering could not be recorded.
    GrowTextures(id);
    SelectTexture(0, id);
}

void GfxRenderingAPIOGL::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    // An empty size leaves the present image in place, which for a new texture is the white texel.
    if (width == 0 || height == 0) {
        return;
    }
    // Replaces level 0 of whatever is bound to the active unit, normally the texture chosen by the
    // last SelectTexture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba32_buf);
    const std::uint32_t id = current_texture_ids[current_tile];
    if (id >= textures.size()) {
        return;  // not a texture of ours: nothing to record it in
    }
    textures[id].width = static_cast<std::uint16_t>(width);
    textures[id].height = static_cast<std::uint16_t>(height);
}

bool GfxRenderingAPIOGL::UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf, unsigned int width,
                                               unsigned int height) {
    // Level 0 belongs to UploadTexture, which also records the size. The smaller levels go to GL
    // alone, so the table keeps the size of the base image.
    if (level == 0 || width == 0 || height == 0 || rgba32_buf == nullptr) {
        return false;
    }
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba32_buf);
    return true;
}

void GfxRenderingAPIOGL::SetSamplerParameters(int tile, bool linear_filter, unsigned int cms, unsigned int cmt) {
    if (!ValidUnit(tile)) {
        return;
    }
    ActivateTextureUnit(tile);
    // Linear filtering needs both the tile's request and the API-wide mode; if either is missing,
    // GL samples the nearest texel.
    const GLint filter = linear_filter && texture_filter == FilteringMode::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const std::uint32_t id = current_texture_ids[tile];
    if (id < textures.size()) {
        // Records the request, not the GL filter chosen above. With linear_filter true under
        // another mode, GL uses GL_NEAREST but the entry is 0, and SetPerDrawUniforms passes that
        // 0 to the shader.
        textures[id].filtering = linear_filter ? 0 : 1;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(OpenGLWrapFromCombinerClamp(cms)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(OpenGLWrapFromCombinerClamp(cmt)));
}

bool GfxRenderingAPIOGL::SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) {
    if (!ValidUnit(tile)) {
        return false;
    }
    ActivateTextureUnit(tile);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(OpenGLNativeFilter(state.min_filter)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(OpenGLNativeMagFilter(state.mag_filter)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(OpenGLNativeWrap(state.wrap_s)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(OpenGLNativeWrap(state.wrap_t)));
    // Levels 0 to max_level are the ones GL may sample and the ones that must exist for a
    // mipmapped filter to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(state.max_level));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, state.lod_bias);
    const std::uint32_t id = current_texture_ids[tile];
    if (id < textures.size()) {
        // The entry is 1 whatever filters the state asks for; the real choice is carried by the GL
        // parameters set above.
        textures[id].filtering = 1;
    }
    return true;
}

}  // namespace Frelk
