// Framebuffers of the OpenGL rendering API: creation, storage, copies, resolves, clears and read-back.
#include <GL/glew.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/gfx_opengl/OpenGLStateCodes.h"

namespace Frelk {

namespace {

// Framebuffer 2 serves as the resolve target of scaled copies when it can hold the resolved source.
constexpr std::size_t kResolveFramebuffer = 2;

}  // namespace

// Returns both the read and the draw binding to the current target after a helper has used others.
// An index outside the list falls back to the window, name 0.
void GfxRenderingAPIOGL::BindCurrentFramebuffer() const {
    const GLuint name = current_framebuffer < framebuffers.size() ? framebuffers[current_framebuffer].framebuffer : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, name);
}

// Creates the names with one-pixel storage and attaches nothing yet; the framebuffer becomes
// usable after UpdateFramebufferParameters or its colour-format variant. The returned id is an
// index into `framebuffers`. Appending may move the list, so references to its entries do not
// survive this call.
int GfxRenderingAPIOGL::CreateFramebuffer() {
    FramebufferOGL fb;
    glGenTextures(1, &fb.color_texture);
    glBindTexture(GL_TEXTURE_2D, fb.color_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The unit's binding changed behind the cache.
    if (active_texture_unit < kTextureUnits) {
        bound_textures[active_texture_unit] = fb.color_texture;
    }
    GLuint renderbuffers[2] = {};
    glGenRenderbuffers(2, renderbuffers);
    fb.color_msaa_renderbuffer = renderbuffers[0];
    fb.depth_renderbuffer = renderbuffers[1];
    glBindRenderbuffer(GL_RENDERBUFFER, fb.depth_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
    glGenFramebuffers(1, &fb.framebuffer);
    framebuffers.push_back(fb);
    return static_cast<int>(framebuffers.size() - 1);
}

// Works on the framebuffer bound to GL_FRAMEBUFFER, which the caller must have bound. It compares
// the request with the old fb.has_depth_buffer, so it has to run before the caller stores the new
// value.
void GfxRenderingAPIOGL::AttachDepth(FramebufferOGL& fb, std::uint32_t width, std::uint32_t height, std::uint32_t msaa,
                                     bool has_depth_buffer, bool rebuild) {
    if (!has_depth_buffer) {
        if (fb.has_depth_buffer) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        return;
    }
    // Storage is also rebuilt when depth is newly requested, because a resize without depth leaves
    // the renderbuffer at its old size. A target grown to 320 × 240 without depth may still have a
    // 1 × 1 depth buffer when depth is asked for later.
    if (rebuild || !fb.has_depth_buffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, fb.depth_renderbuffer);
        if (msaa > 1) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(msaa), GL_DEPTH24_STENCIL8,
                                             static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                                  static_cast<GLsizei>(height));
        }
    }
    // Renewing a renderbuffer's storage keeps its attachment, so attaching is needed only when
    // there was none.
    if (!fb.has_depth_buffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fb.depth_renderbuffer);
    }
}

void GfxRenderingAPIOGL::UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height,
                                                     unsigned int msaa_level, bool opengl_invert_y, bool,
                                                     bool has_depth_buffer, bool) {
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    FramebufferOGL& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    glBindFramebuffer(GL_FRAMEBUFFER, fb.framebuffer);
    // Zero sizes are raised to 1, since an image without pixels cannot be attached to a complete
    // framebuffer.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    // The request is capped at what the driver offers, with 1 as the lowest cap: 8 samples with a
    // limit of 4 become 4. A level of 0 stays 0 and is handled like a single sample.
    const unsigned int msaa = std::min(msaa_level, static_cast<unsigned int>(std::max(max_msaa_level, 1)));
    // The window system owns the storage of framebuffer 0, so just the recorded size and flags
    // change for it.
    if (fb_id != 0) {
        const bool resized = width != fb.width || height != fb.height || msaa != fb.msaa_level;
        // An integer target has to be rebuilt even at the same size, because its texture still has
        // the R32UI format.
        if (resized || fb.is_r32ui) {
            if (msaa > 1) {
                glBindRenderbuffer(GL_RENDERBUFFER, fb.color_msaa_renderbuffer);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(msaa), GL_RGB8,
                                                 static_cast<GLsizei>(width), static_cast<GLsizei>(height));
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          fb.color_msaa_renderbuffer);
            } else {
                glBindTexture(GL_TEXTURE_2D, fb.color_texture);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                             GL_RGB, GL_UNSIGNED_BYTE, nullptr);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.color_texture, 0);
                // Binding the texture here bypassed the cache, so the active unit's entry is
                // corrected. Otherwise a later bind of the texture the cache still names could be
                // skipped.
                if (active_texture_unit < kTextureUnits) {
                    bound_textures[active_texture_unit] = fb.color_texture;
                }
            }
        }
        AttachDepth(fb, width, height, msaa, has_depth_buffer, resized);
    }
    // Stored last, because the tests above and AttachDepth compare the request with the previous
    // values.
    fb.width = width;
    fb.height = height;
    fb.has_depth_buffer = has_depth_buffer;
    fb.msaa_level = msaa;
    fb.invert_y = opengl_invert_y;
    fb.is_r32ui = false;
}

// Codes below 256 other than R32Uint take the ordinary path, which allocates RGB8 colour. R32Uint
// gets an integer texture of its own, and other codes are refused.
bool GfxRenderingAPIOGL::UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width, unsigned int height,
                                                                    unsigned int msaa_level, bool opengl_invert_y,
                                                                    bool render_target, bool has_depth_buffer,
                                                                    bool can_extract_depth,
                                                                    GfxFramebufferColorFormat format) {
    const unsigned int code = static_cast<unsigned int>(format);
    if (code < 256 && format != GfxFramebufferColorFormat::R32Uint) {
        UpdateFramebufferParameters(fb_id, width, height, msaa_level, opengl_invert_y, render_target, has_depth_buffer,
                                    can_extract_depth);
        return true;
    }
    // An integer target must be a single-sampled render target with its own framebuffer; the
    // window cannot change its format. A refusal here leaves GL and the recorded state untouched.
    if (format != GfxFramebufferColorFormat::R32Uint || !render_target || msaa_level >= 2 || fb_id == 0 ||
        !ValidFramebuffer(fb_id)) {
        return false;
    }
    FramebufferOGL& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    glBindFramebuffer(GL_FRAMEBUFFER, fb.framebuffer);
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    const bool resized = width != fb.width || height != fb.height;
    // Besides a new size, an earlier multisampled or RGB8 setup forces a rebuild. With several
    // samples, the colour attachment was the renderbuffer and not this texture.
    if (resized || fb.msaa_level != 1 || !fb.is_r32ui) {
        glBindTexture(GL_TEXTURE_2D, fb.color_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        // An integer texture cannot be filtered; without nearest filters it is incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.color_texture, 0);
        if (active_texture_unit < kTextureUnits) {
            bound_textures[active_texture_unit] = fb.color_texture;
        }
    }
    // Depth storage left over from a multisampled setup must be replaced even at the same size:
    // attachments with different sample counts make the framebuffer incomplete.
    AttachDepth(fb, width, height, 1, has_depth_buffer, resized || fb.msaa_level != 1);
    fb.width = width;
    fb.height = height;
    fb.has_depth_buffer = has_depth_buffer;
    fb.msaa_level = 1;
    fb.invert_y = opengl_invert_y;
    fb.is_r32ui = true;
    // The check applies to the framebuffer bound at the top of this path. The new parameters are
    // already recorded by then, so false means the target exists in this form but cannot be drawn
    // to.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// One framebuffer and texture are made on first use and kept. They are resized only when the
// requested size differs from the last, so copies from sources of equal size reuse the storage.
// The draw binding may change here, so callers bind what they need afterwards.
std::uint32_t GfxRenderingAPIOGL::ResolveScratch(std::uint32_t width, std::uint32_t height) {
    if (resolve_framebuffer == 0) {
        glGenFramebuffers(1, &resolve_framebuffer);
        glGenTextures(1, &resolve_texture);
    }
    if (resolve_width != width || resolve_height != height) {
        glBindTexture(GL_TEXTURE_2D, resolve_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
        if (active_texture_unit < kTextureUnits) {
            bound_textures[active_texture_unit] = resolve_texture;
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_texture, 0);
        resolve_width = width;
        resolve_height = height;
    }
    return resolve_framebuffer;
}

// Copies colour between two framebuffers, scaling where the rectangles differ. The source
// rectangle is converted to GL rows and mirrored if the two targets disagree on direction; a
// multisampled source of another size goes through a resolve first. The destination rectangle is
// used as given. The current framebuffer is bound again at the end, and the scissor test ends
// enabled.
void GfxRenderingAPIOGL::CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1,
                                         int dst_x0, int dst_y0, int dst_x1, int dst_y1) {
    if (!ValidFramebuffer(fb_dst_id) || !ValidFramebuffer(fb_src_id)) {
        return;
    }
    const FramebufferOGL& src = framebuffers[static_cast<std::size_t>(fb_src_id)];
    const FramebufferOGL& dst = framebuffers[static_cast<std::size_t>(fb_dst_id)];
    // Counts the rows from the other end, as GL numbers them from the bottom. With a height of
    // 240, rows 10 to 50 become 190 to 230; the two ends trade places so that y0 stays the
    // smaller.
    if (!src.invert_y) {
        const int height = static_cast<int>(src.height);
        const int y0 = height - src_y1;
        const int y1 = height - src_y0;
        src_y0 = y0;
        src_y1 = y1;
    }
    // A blit whose source rows run backwards mirrors the image, which turns it upright for a
    // target of the opposite direction.
    if (src.invert_y != dst.invert_y) {
        std::swap(src_y0, src_y1);
    }
    // The scissor box also clips blits, so a box left from drawing would cut off part of the copy.
    SetScissorEnabled(false);

    GLuint read_name = src.framebuffer;
    bool read_back_buffer = fb_src_id == 0;
    // A multisampled source can only be blitted unscaled: resolve it first, then scale from the resolve.
    if (src.msaa_level > 1 && (src.width != dst.width || src.height != dst.height)) {
        GLuint resolve_name = 0;
        bool resolve_is_default = false;
        // The resolve target must have exactly the source's size, because a multisampled blit
        // cannot scale. The window is tried first, then framebuffer 2, then the scratch target,
        // and the one chosen has its colour overwritten. An integer framebuffer 2 is skipped,
        // since GL rejects a blit from normalised to integer colour.
        if (framebuffers[0].width == src.width && framebuffers[0].height == src.height) {
            resolve_is_default = true;
        } else if (framebuffers.size() > kResolveFramebuffer && framebuffers[kResolveFramebuffer].msaa_level <= 1 &&
                   !framebuffers[kResolveFramebuffer].is_r32ui &&
                   framebuffers[kResolveFramebuffer].width == src.width &&
                   framebuffers[kResolveFramebuffer].height == src.height) {
            resolve_name = framebuffers[kResolveFramebuffer].framebuffer;
        } else {
            resolve_name = ResolveScratch(src.width, src.height);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_name);
        glDrawBuffer(resolve_is_default ? GL_BACK : GL_COLOR_ATTACHMENT0);
        const GLint w = static_cast<GLint>(src.width);
        const GLint h = static_cast<GLint>(src.height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // From here on the single-sampled resolve is the source. It has the same size and row
        // order, so the rectangle computed above still fits.
        read_name = resolve_name;
        read_back_buffer = resolve_is_default;
    }

    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_name);
    // The default framebuffer has no colour attachments and must name GL_BACK, while the others
    // must name attachment 0. The choice belongs to the bound framebuffer, so it has to follow the
    // bind.
    glReadBuffer(read_back_buffer ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.framebuffer);
    glDrawBuffer(fb_dst_id == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(src_x0, src_y0, src_x1, src_y1, dst_x0, dst_y0, dst_x1, dst_y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindCurrentFramebuffer();
    glReadBuffer(current_framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    SetScissorEnabled(true);
}

// Blits the whole source onto the whole target. For a multisampled source GL demands rectangles of
// equal size, so both framebuffers need the same dimensions; CopyFramebuffer handles the scaled
// case.
void GfxRenderingAPIOGL::ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) {
    if (!ValidFramebuffer(fb_id_target) || !ValidFramebuffer(fb_id_source)) {
        return;
    }
    const FramebufferOGL& src = framebuffers[static_cast<std::size_t>(fb_id_source)];
    const FramebufferOGL& dst = framebuffers[static_cast<std::size_t>(fb_id_target)];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.framebuffer);
    SetScissorEnabled(false);
    glBlitFramebuffer(0, 0, static_cast<GLint>(src.width), static_cast<GLint>(src.height), 0, 0,
                      static_cast<GLint>(dst.width), static_cast<GLint>(dst.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindCurrentFramebuffer();
    SetScissorEnabled(true);
}

// glClear obeys both the scissor box and the depth write mask. The box is switched off and the
// mask opened first; otherwise the clear could miss pixels or leave depth as it was.
void GfxRenderingAPIOGL::ClearFramebuffer(bool color, bool depth) {
    SetScissorEnabled(false);
    glDepthMask(GL_TRUE);
    const std::array<float, 4>& clear = ClearColor();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
    // Puts back the mask requested through SetDepthTestAndMask. If that request has not been
    // applied yet, PrepareTriangleDraw still sees the difference and sends it.
    glDepthMask(depth_mask ? GL_TRUE : GL_FALSE);
    SetScissorEnabled(true);
}

// Limits the clear to a rectangle by borrowing the scissor box, as glClear takes no rectangle of
// its own. The previous box and the enabled state are read from GL and put back, so drawing goes
// on with its own scissor.
void GfxRenderingAPIOGL::ClearDepthRegion(int x, int y, int width, int height) {
    const GLboolean scissor_was_on = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // Goes through the cached setter so that scissor_enabled stays true to GL; a direct glEnable
    // would let a later SetScissorEnabled skip a call it needs.
    SetScissorEnabled(true);
    glScissor(x, y, width, height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(depth_mask ? GL_TRUE : GL_FALSE);
    glScissor(box[0], box[1], box[2], box[3]);
    if (scissor_was_on == GL_FALSE) {
        SetScissorEnabled(false);
    }
}

// Reads RGBA bytes and packs each pixel into 16 bits. rgba16_buf must have room for width × height
// values, without gaps between rows. An invalid id or an empty size returns with the buffer
// untouched.
void GfxRenderingAPIOGL::ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height,
                                              unsigned short* rgba16_buf) {
    if (!ValidFramebuffer(fb_id) || width == 0 || height == 0) {
        return;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[static_cast<std::size_t>(fb_id)].framebuffer);
    glReadBuffer(fb_id == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    for (unsigned int row = 0; row < height; ++row) {
        // GL delivers the bottom row first, while the output starts at the top. With a height of
        // 4, output row 0 comes from GL row 3 and output row 3 from GL row 0.
        const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(height - 1 - row) * width * 4;
        unsigned short* out = rgba16_buf + static_cast<std::size_t>(row) * width;
        for (unsigned int x = 0; x < width; ++x, in += 4) {
            out[x] = PackRgba5551(in[0], in[1], in[2], in[3]);
        }
    }
    BindCurrentFramebuffer();
    glReadBuffer(current_framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
}

// Grows the one-row depth target and never shrinks it. `count` must not exceed the driver's
// renderbuffer limit, which GetPixelDepth ensures through its batch size. The scratch framebuffer
// stays bound afterwards, so the caller has to bind its own.
void GfxRenderingAPIOGL::EnsurePixelDepthCapacity(std::size_t count) {
    if (count <= pixel_depth_capacity) {
        return;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, pixel_depth_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(count), 1);
    glBindFramebuffer(GL_FRAMEBUFFER, pixel_depth_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pixel_depth_renderbuffer);
    pixel_depth_capacity = count;
}

// Looks up the depth at a set of points and returns it under the same coordinates. One point of a
// single-sampled target is read directly. Otherwise each point is blitted into its own pixel of a
// scratch row, and the row is read back in one call. An invalid framebuffer or an empty set gives
// an empty map.
GfxPixelDepthMap GfxRenderingAPIOGL::GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) {
    GfxPixelDepthMap depths;
    if (!ValidFramebuffer(fb_id) || coordinates.empty()) {
        return depths;
    }
    const FramebufferOGL& fb = framebuffers[static_cast<std::size_t>(fb_id)];
    // Turns a point's y into a GL row, counting from the other end when the target is inverted: at
    // a height of 240, y = 10 becomes row 230. The cast then drops the fraction.
    const auto pixel_y = [&fb](float y) {
        return static_cast<GLint>(fb.invert_y ? static_cast<float>(fb.height) - y : y);
    };
    // A multisampled framebuffer cannot be read with glReadPixels, so even one point of it takes
    // the blit path below.
    if (coordinates.size() == 1 && fb.msaa_level < 2) {
        const auto& point = *coordinates.begin();
        GLuint value = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.framebuffer);
        glReadPixels(static_cast<GLint>(point.first), pixel_y(point.second), 1, 1, GL_DEPTH_STENCIL,
                     GL_UNSIGNED_INT_24_8, &value);
        depths[point] = DepthStencilToDepth16(value);
        BindCurrentFramebuffer();
        return depths;
    }
    // The scratch row cannot be wider than a renderbuffer may be: more points go in batches of that width.
    const std::size_t batch = std::min(coordinates.size(), static_cast<std::size_t>(max_renderbuffer_size));
    EnsurePixelDepthCapacity(batch);
    // An active scissor box would clip these blits as well, and a clipped slot would keep the
    // depth of an earlier query.
    SetScissorEnabled(false);
    std::vector<GLuint> values(batch);
    std::vector<std::pair<float, float>> points(coordinates.begin(), coordinates.end());
    for (std::size_t first = 0; first < points.size(); first += batch) {
        const std::size_t count = std::min(batch, points.size() - first);
        // Bound again for each batch, because the read-back at the end of the previous one leaves
        // the scratch framebuffer as the read source.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pixel_depth_framebuffer);
        for (std::size_t i = 0; i < count; ++i) {
            const GLint x = static_cast<GLint>(points[first + i].first);
            const GLint y = pixel_y(points[first + i].second);
            const GLint slot = static_cast<GLint>(i);
            // Point i lands in column i of the scratch row. The one-pixel rectangles on both sides
            // have equal size, as a multisampled source requires, and GL accepts only nearest
            // filtering for depth and stencil.
            glBlitFramebuffer(x, y, x + 1, y + 1, slot, 0, slot + 1, 1, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                              GL_NEAREST);
        }
        // One read per batch makes the CPU wait for the GPU once instead of once per point.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pixel_depth_framebuffer);
        glReadPixels(0, 0, static_cast<GLsizei>(count), 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, values.data());
        for (std::size_t i = 0; i < count; ++i) {
            // The slot order follows `points`, so values[i] belongs to points[first + i]. The
            // original coordinates serve as the key, not the converted pixel position.
            depths[points[first + i]] = DepthStencilToDepth16(values[i]);
        }
    }
    BindCurrentFramebuffer();
    return depths;
}

// Passes the colour texture's GL name in the bits of a pointer; null marks an invalid id. A
// multisampled framebuffer draws into its renderbuffer and not into this texture, so its image has
// to be resolved into a single-sampled framebuffer, whose texture can then be used.
void* GfxRenderingAPIOGL::GetFramebufferTextureId(int fb_id) {
    if (!ValidFramebuffer(fb_id)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(framebuffers[static_cast<std::size_t>(fb_id)].color_texture));
}

}  // namespace Frelk
