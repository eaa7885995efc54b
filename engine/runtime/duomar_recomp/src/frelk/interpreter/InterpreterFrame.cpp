// The frame host's frame cycle and framebuffers.
#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

namespace {

// Primitive depth is a 15-bit value; the rendering API takes it as a fraction.
constexpr float kPrimitiveDepthScale = 32767.0f;

}  // namespace

// Keeps both the requested and the applied size. StartFrame scales again from the requested one,
// so repeated size changes do not build up rounding errors. With resize at 0 the framebuffer keeps
// its requested size whatever the render size is.
int Interpreter::CreateFrameBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t native_width,
                                   std::uint32_t native_height, std::uint8_t resize, bool aspect_correction_opt_out) {
    std::uint32_t applied_width = width;
    std::uint32_t applied_height = height;
    if (resize != 0) {
        applied_width = ScaleFramebufferExtent(cur_dimensions_.width, native_width, width);
        applied_height = ScaleFramebufferExtent(cur_dimensions_.height, native_height, height);
    }
    const int id = rapi_->CreateFramebuffer();
    rapi_->UpdateFramebufferParameters(id, applied_width, applied_height, 1, true, true, true, true);
    framebuffers_[id] = FBInfo{width,        height,        applied_width, applied_height,
                               native_width, native_height, resize != 0,   aspect_correction_opt_out};
    return id;
}

// Settles all sizes before any drawing: window, aspect ratio, created framebuffers, then the
// frame's own targets. Call it before Run or RunGuiOnly, which use the window size and
// rendering_to_game_framebuffer_ set here.
void Interpreter::StartFrame() {
    wapi_->GetDimensions(&window_width_, &window_height_, &window_x_, &window_y_);
    // A height of 0 would make the aspect ratio below divide by zero. With 1 instead, a 640 by 0
    // size gives a ratio of 640.
    if (cur_dimensions_.height == 0) {
        cur_dimensions_.height = 1;
    }
    cur_dimensions_.aspect_ratio =
        static_cast<float>(cur_dimensions_.width) / static_cast<float>(cur_dimensions_.height);

    const bool renderSizeChanged = cur_dimensions_.width != prev_dimensions_.width ||
                                   cur_dimensions_.height != prev_dimensions_.height ||
                                   native_dimensions_.width != prev_native_dimensions_.width ||
                                   native_dimensions_.height != prev_native_dimensions_.height;
    if (renderSizeChanged) {
        for (auto& [id, fb] : framebuffers_) {
            std::uint32_t width = fb.orig_width;
            std::uint32_t height = fb.orig_height;
            if (fb.resize) {
                width = ScaleFramebufferExtent(cur_dimensions_.width, fb.native_width, fb.orig_width);
                height = ScaleFramebufferExtent(cur_dimensions_.height, fb.native_height, fb.orig_height);
            }
            // Only framebuffers whose size really changes are reconfigured; those without resize
            // normally pass through untouched.
            if (width != fb.applied_width || height != fb.applied_height) {
                rapi_->UpdateFramebufferParameters(id, width, height, 1, true, true, true, true);
                fb.applied_width = width;
                fb.applied_height = height;
            }
        }
    }
    // Saved only after the comparison and the loop; any earlier and a size change would never be
    // noticed.
    prev_dimensions_ = cur_dimensions_;
    prev_native_dimensions_ = native_dimensions_;

    rendering_to_game_framebuffer_ = true;
    rapi_->UpdateFramebufferParameters(game_framebuffer_, cur_dimensions_.width, cur_dimensions_.height, msaa_level_,
                                       true, true, true, true);
    // The resolve target is needed only with multisampling. It has one sample per pixel and the
    // same size as the game framebuffer, and FinishFrameDrawing resolves into it.
    if (msaa_level_ > 1) {
        rapi_->UpdateFramebufferParameters(resolve_framebuffer_, cur_dimensions_.width, cur_dimensions_.height, 1,
                                           false, false, false, false);
    }
    fb_active_ = false;
}

// Runs the frame's opening and closing steps without a display list. The texture is cleared first
// and set again by FinishFrameDrawing when the game framebuffer is in use, so it stays null only
// when drawing goes straight to the window.
void Interpreter::RunGuiOnly() {
    BeginFrameDrawing();
    Flush();
    game_framebuffer_texture_ = nullptr;
    FinishFrameDrawing();
}

// Resets what must not outlive a frame. Cached pixel depths in particular describe the previous
// image, and GetPixelDepth would otherwise keep returning them.
void Interpreter::BeginFrameDrawing() {
    ResetGeometryStage(*geometry_);
    shader_ids_.clear();
    get_pixel_depth_pending_.clear();
    get_pixel_depth_cached_.clear();

    rapi_->UpdateFramebufferParameters(0, window_width_, window_height_, 1, false, true, true,
                                       !rendering_to_game_framebuffer_);
    rapi_->StartFrame();
    // The last argument is the render height over the native height: 720 over 240 gives 3.
    rapi_->StartDrawToFramebuffer(
        rendering_to_game_framebuffer_ ? game_framebuffer_ : 0,
        static_cast<float>(cur_dimensions_.height) / static_cast<float>(native_dimensions_.height));
    rapi_->ClearFramebuffer(true, true);
    // Viewport and scissor are sent again with the frame's first draw.
    raster_->viewport_or_scissor_changed = true;
    rendering_state_.viewport = {};
    rendering_state_.scissor = {};
}

// With the game framebuffer in use, the window is bound and cleared, and the finished image is
// handed on as a texture, resolved first if it is multisampled. Otherwise only a framebuffer the
// display list left active has to be replaced by the window.
void Interpreter::FinishFrameDrawing() {
    if (rendering_to_game_framebuffer_) {
        rapi_->StartDrawToFramebuffer(0, 1.0f);
        rapi_->ClearFramebuffer(true, true);
        if (msaa_level_ >= 2) {
            rapi_->ResolveMSAAColorBuffer(resolve_framebuffer_, game_framebuffer_);
            game_framebuffer_texture_ = rapi_->GetFramebufferTextureId(resolve_framebuffer_);
        } else {
            game_framebuffer_texture_ = rapi_->GetFramebufferTextureId(game_framebuffer_);
        }
    } else if (fb_active_) {
        fb_active_ = false;
        rapi_->StartDrawToFramebuffer(0, 1.0f);
    }
}

void Interpreter::EndFrame() {
    rapi_->EndFrame();
    wapi_->SwapBuffersBegin();
    rapi_->FinishRender();
    wapi_->SwapBuffersEnd();
}

// Draws and empties the triangle buffer; with nothing buffered it does nothing, so it can be
// called ahead of any state change. Primitive depth is read now, not when the triangles were
// added, so flush before changing it. A depth of 16384 is sent as about 0.5.
void Interpreter::Flush() {
    if (buf_vbo_len_ == 0) {
        return;
    }
    rapi_->SetCurrentPrimDepth(static_cast<float>(raster_->prim_depth.z) / kPrimitiveDepthScale);
    rapi_->DrawTriangles(buf_vbo_.get(), buf_vbo_len_, buf_vbo_num_tris_);
    buf_vbo_len_ = 0;
    buf_vbo_num_tris_ = 0;
}

}  // namespace Frelk
