// The process-wide instance slot and the flat entry points the rendering backends call.
#include <memory>

#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

namespace {

// Holds no ownership: whoever created the interpreter keeps it alive, and after its destruction
// lock() yields null instead of a dangling pointer.
std::weak_ptr<Interpreter> mInstance;

}  // namespace

// An empty pointer clears the slot. The caller must keep its own shared pointer, since this one
// ends with the call.
void GfxSetInstance(std::shared_ptr<Interpreter> interpreter) {
    mInstance = interpreter;
}

// Null when nothing was set or the interpreter is gone. A non-null result keeps it alive while
// held.
std::shared_ptr<Interpreter> GfxGetInstance() {
    return mInstance.lock();
}

// The id is sign-extended before the lookup, so -1 becomes 0xFFFFFFFFFFFFFFFF, not 0xFFFF.
// Registration has to use the same widened value.
const char* gfx_get_shader(std::int16_t id) {
    const std::shared_ptr<Interpreter> interpreter = mInstance.lock();
    // Ids are registered as 64-bit values; the combiner carries them as 16-bit signed ones.
    return interpreter == nullptr ? nullptr
                                  : interpreter->CustomShaderPath(static_cast<std::uint64_t>(std::int64_t{id}));
}

}  // namespace Frelk

extern "C" {

int gfx_create_framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t native_width,
                           std::uint32_t native_height, std::uint8_t resize, bool aspect_correction_opt_out) {
    // The local shared pointer keeps the interpreter alive for the whole call. Without an instance
    // the result is 0, the id the frame code uses for the window.
    const std::shared_ptr<Frelk::Interpreter> interpreter = Frelk::mInstance.lock();
    return interpreter == nullptr ? 0
                                  : interpreter->CreateFrameBuffer(width, height, native_width, native_height, resize,
                                                                   aspect_correction_opt_out);
}

void gfx_texture_cache_clear() {
    if (const auto interpreter = Frelk::mInstance.lock()) {
        interpreter->TextureCacheClear();
    }
}

// Drops the combiners together with the shader programs they point to.
void gfx_shader_cache_clear() {
    if (const auto interpreter = Frelk::mInstance.lock()) {
        interpreter->ClearColorCombiners();
    }
}

void gfx_register_fb_texture(const void* texture_addr, int fb_id) {
    if (const auto interpreter = Frelk::mInstance.lock()) {
        interpreter->RegisterFramebufferTexture(texture_addr, fb_id);
    }
}

void gfx_unregister_fb_texture(const void* texture_addr) {
    if (const auto interpreter = Frelk::mInstance.lock()) {
        interpreter->UnregisterFramebufferTexture(texture_addr);
    }
}

}  // extern "C"
