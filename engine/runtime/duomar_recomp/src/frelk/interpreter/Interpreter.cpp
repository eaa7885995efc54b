// Construction, bring-up and shutdown of the frame host, and what it forwards to the window backend.
#include "frelk/interpreter/Interpreter.h"

#include <algorithm>

#include "frelk/host/EngineValues.h"

namespace Frelk {

// Shared by all interpreters; Init sets it, and SpMoveWord reads it to choose how a light count is
// decoded.
std::int32_t ucode_handler_index = 0;

namespace {

constexpr std::uint32_t kNativeWidth = 320;
constexpr std::uint32_t kNativeHeight = 240;
// Bounds the staging buffer at 8192 * 8192 * 4 bytes, which is 256 MiB, whatever size the renderer
// reports.
constexpr int kLargestStagedTextureSide = 8192;

}  // namespace

Interpreter::Interpreter()
    : geometry_(std::make_unique<GeometryStageState>()),
      raster_(std::make_unique<RasterStageState>()),
      prev_combiner_(color_combiner_pool_.end()),
      buf_vbo_(std::make_unique<float[]>(kTriangleBufferFloats)) {
    // The end iterator stands for no framebuffer selected; AspectCorrected compares against it
    // before dereferencing.
    active_fb_ = framebuffers_.end();
}

Interpreter::~Interpreter() = default;

// The window is brought up before the renderer, and framebuffers are created only once the
// renderer is initialized. Both pointers are used unchecked and kept for later calls, so the
// backends must outlive this object's use of them.
void Interpreter::Init(GfxWindowBackend* wapi, GfxRenderingAPI* rapi, const char* game_name, bool start_in_fullscreen,
                       std::uint32_t width, std::uint32_t height, std::uint32_t posX, std::uint32_t posY) {
    wapi_ = wapi;
    rapi_ = rapi;
    wapi_->Init(game_name, rapi_->GetName(), start_in_fullscreen, width, height, static_cast<std::int32_t>(posX),
                static_cast<std::int32_t>(posY));
    rapi_->Init();
    // Framebuffer 0 is the screen.
    rapi_->UpdateFramebufferParameters(0, width, height, 1, false, true, true, true);
    cur_dimensions_.internal_mul = EngineCVarFloat(".InternalResolution", 1.0f);
    msaa_level_ = static_cast<std::uint32_t>(EngineCVarInteger(".MSAAValue", 1));
    cur_dimensions_.width = width;
    cur_dimensions_.height = height;
    game_framebuffer_ = rapi_->CreateFramebuffer();
    resolve_framebuffer_ = rapi_->CreateFramebuffer();
    native_dimensions_.width = kNativeWidth;
    native_dimensions_.height = kNativeHeight;
    segment_pointers_.fill(0);
    ucode_handler_index = kUcodeRlqex2;
    texture_cache_.map.reserve(GfxTextureCache::kCapacity);
}

// Cached textures and resource references are let go first, then the renderer shuts down, and the
// window goes last, the reverse of Init. The null checks allow a call with no backend set.
void Interpreter::Destroy() {
    texture_staging_buffer_.reset();
    texture_staging_bytes_ = 0;
    TextureCacheClear();
    raster_->texture_to_load.raw_tex_metadata.resource.reset();
    for (LoadedTexture& slot : raster_->loaded_texture) {
        slot.raw_tex_metadata.resource.reset();
    }
    masked_textures_.clear();  // registered replacements hold their resources
    if (rapi_ != nullptr) {
        rapi_->Shutdown();
    }
    if (wapi_ != nullptr) {
        wapi_->Destroy();
    }
}

// Allocates on first use, because the size depends on the renderer's limit; until a renderer is
// set it returns null. A limit of 4096 gives 4096 * 4096 * 4 = 67108864 bytes. The memory starts
// uninitialized, so callers must write before they read.
std::uint8_t* Interpreter::TextureStagingBuffer() {
    if (texture_staging_buffer_ == nullptr && rapi_ != nullptr) {
        const auto side =
            static_cast<std::size_t>(std::clamp(rapi_->GetMaxTextureSize(), 0, kLargestStagedTextureSide));
        texture_staging_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(side * side * 4);
        texture_staging_bytes_ = side * side * 4;
    }
    return texture_staging_buffer_.get();
}

void Interpreter::GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY) {
    wapi_->GetDimensions(width, height, posX, posY);
}

void Interpreter::GetCurDimensions(std::uint32_t* width, std::uint32_t* height) {
    *width = cur_dimensions_.width;
    *height = cur_dimensions_.height;
}

// Fractions are dropped, so 320.9 becomes 320. Negative values must not be passed, as their
// conversion to unsigned is undefined.
void Interpreter::SetNativeDimensions(float width, float height) {
    native_dimensions_.width = static_cast<std::uint32_t>(width);
    native_dimensions_.height = static_cast<std::uint32_t>(height);
}

// Only records the factor; nothing is resized here.
void Interpreter::SetResolutionMultiplier(float multiplier) {
    cur_dimensions_.internal_mul = multiplier;
}

void Interpreter::SetMsaaLevel(std::uint32_t level) {
    msaa_level_ = level;
}

int Interpreter::GetTargetFps() {
    return wapi_->GetTargetFps();
}

void Interpreter::SetTargetFps(int fps) {
    wapi_->SetTargetFps(fps);
}

void Interpreter::SetMaxFrameLatency(int frames) {
    wapi_->SetMaxFrameLatency(frames);
}

void Interpreter::HandleWindowEvents() {
    wapi_->HandleEvents();
}

bool Interpreter::IsFrameReady() {
    return wapi_->IsFrameReady();
}

bool Interpreter::ViewportMatchesRendererResolution() {
    return false;
}

GfxRenderingAPI* Interpreter::GetCurrentRenderingAPI() {
    return rapi_;
}

void Interpreter::SetGfxDebugger(std::shared_ptr<GfxDebugger> debugger) {
    debugger_ = std::move(debugger);
}

std::shared_ptr<GfxDebugger> Interpreter::GetGfxDebugger() {
    return debugger_;
}

void Interpreter::TextureCacheClear() {
    texture_cache_.Clear();
    // The bound texture pointers are dropped together with the cache, so no emptied entry stays
    // bound.
    rendering_state_.textures.fill(nullptr);
}

void Interpreter::ShaderCacheClear() {
    // The combiners keep pointers into the backend's pool, which is about to be emptied.
    for (auto& [key, combiner] : color_combiner_pool_) {
        combiner.prg.fill(nullptr);
    }
    // The current program goes too, before the backend empties its pool. The renderer must be set,
    // as it is called unchecked.
    rendering_state_.shader_program = nullptr;
    rapi_->ClearShaderCache();
}

// Returns null for an unknown id. The pointer belongs to the stored string and lasts only while
// that entry is unchanged.
const char* Interpreter::CustomShaderPath(std::uint64_t shader_id) const {
    const auto found = custom_shaders_.find(shader_id);
    return found == custom_shaders_.end() ? nullptr : found->second.c_str();
}

// Registering an address again replaces its framebuffer id; unregistering an unknown address does
// nothing.
void Interpreter::RegisterFramebufferTexture(const void* texture_addr, int fb_id) {
    framebuffer_textures_[texture_addr] = fb_id;
}

void Interpreter::UnregisterFramebufferTexture(const void* texture_addr) {
    framebuffer_textures_.erase(texture_addr);
}

}  // namespace Frelk
