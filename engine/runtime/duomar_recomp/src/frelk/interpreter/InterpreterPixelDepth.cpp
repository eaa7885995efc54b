// Depth queries at points in game space, read back once per frame and cached.
#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

std::pair<float, float> Interpreter::DepthQueryPoint(float x, float y) const {
    const bool inFramebuffer = fb_active_ && active_fb_ != framebuffers_.end();
    const std::uint32_t referenceWidth = inFramebuffer ? active_fb_->second.applied_width : cur_dimensions_.width;
    const std::uint32_t referenceHeight = inFramebuffer ? active_fb_->second.applied_height : cur_dimensions_.height;
    const std::uint32_t baseWidth = inFramebuffer ? active_fb_->second.orig_width : native_dimensions_.width;
    const std::uint32_t baseHeight = inFramebuffer ? active_fb_->second.orig_height : native_dimensions_.height;
    const float rx = static_cast<float>(referenceWidth) / static_cast<float>(EvenNativeExtent(baseWidth));
    const float ry = static_cast<float>(referenceHeight) / static_cast<float>(EvenNativeExtent(baseHeight));

    float px =
        x * rx + (static_cast<float>(cur_dimensions_.width) - rx * static_cast<float>(native_dimensions_.width)) * 0.5f;
    float py = y * ry;
    // The game framebuffer has the render size; only the window (and an MSAA image drawn at the
    // viewport's size) is offset by the game viewport.
    const bool msaaAtViewportSize = msaa_level_ >= 2 && cur_dimensions_.width == game_window_viewport_.width &&
                                    cur_dimensions_.height == game_window_viewport_.height;
    if (!rendering_to_game_framebuffer_ || msaaAtViewportSize) {
        px += static_cast<float>(game_window_viewport_.x);
        py += static_cast<float>(window_height_) -
              static_cast<float>(game_window_viewport_.y + static_cast<std::int64_t>(game_window_viewport_.height));
    }
    return {px, py};
}

void Interpreter::GetPixelDepthPrepare(float x, float y) {
    get_pixel_depth_pending_.insert(DepthQueryPoint(x, y));
}

std::uint16_t Interpreter::GetPixelDepth(float x, float y) {
    const std::pair<float, float> point = DepthQueryPoint(x, y);
    if (const auto cached = get_pixel_depth_cached_.find(point); cached != get_pixel_depth_cached_.end()) {
        return cached->second;
    }
    get_pixel_depth_pending_.insert(point);
    const GfxPixelDepthMap depths =
        rapi_->GetPixelDepth(rendering_to_game_framebuffer_ ? game_framebuffer_ : 0, get_pixel_depth_pending_);
    get_pixel_depth_cached_.insert(depths.begin(), depths.end());
    get_pixel_depth_pending_.clear();
    // A rendering API answers every point it is asked; one that does not gives depth 0 for the point.
    const auto answered = get_pixel_depth_cached_.find(point);
    return answered == get_pixel_depth_cached_.end() ? 0 : answered->second;
}

}  // namespace Frelk
