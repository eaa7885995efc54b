// Lifecycle, frame cycle, the PICA refusals and the small state slots of the OpenGL rendering API.
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"

#include <GL/glew.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

namespace {

// Sets up the OpenGL objects the rest of the class relies on and holds the state that draws read
// later. Init needs a current context and must come before drawing; it also creates the PICA
// state, without which completions are refused. Several setters only record a value, and
// PrepareTriangleDraw turns the depth and decal settings into GL calls at the next draw. PICA
// draws, transfers, fills and clears go to RefusePicaOperation with a fixed message, while
// completion ids are queued and handed back.
constexpr const char* kPicaRequiresOpenGL43 = "native PICA requires OpenGL 4.3";

}  // namespace

GfxRenderingAPIOGL::~GfxRenderingAPIOGL() = default;

bool GfxRenderingAPIOGL::PublishPicaCompositionSequence(const RendererDuomar::PicaCompositionSequenceView&,
                                                        std::string* error) {
    return RendererDuomar::RefusePicaOperation(error, kPicaRequiresOpenGL43);
}

bool GfxRenderingAPIOGL::SubmitPicaDraw(const RendererDuomar::PicaDrawView&, std::string* error) {
    return RendererDuomar::RefusePicaOperation(error, kPicaRequiresOpenGL43);
}

bool GfxRenderingAPIOGL::SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView&, std::string* error) {
    return RendererDuomar::RefusePicaOperation(error, kPicaRequiresOpenGL43);
}

bool GfxRenderingAPIOGL::ClearPicaRenderTarget(unsigned long long, unsigned int, std::string* error) {
    return RendererDuomar::RefusePicaOperation(error, kPicaRequiresOpenGL43);
}

bool GfxRenderingAPIOGL::SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView&, std::string* error) {
    return RendererDuomar::RefusePicaOperation(error, kPicaRequiresOpenGL43);
}

// Id 0 is reserved as invalid, and a queue exists only between InitNativePica and
// ShutdownNativePica. Accepted ids wait in order until TakePicaCompletions collects them; no GPU
// work is attached to them here.
bool GfxRenderingAPIOGL::QueuePicaCompletion(unsigned long long completion_id, std::string* error) {
    if (completion_id == 0 || pica_state == nullptr) {
        return RendererDuomar::RefusePicaOperation(error, "PICA completion identity is invalid");
    }
    pica_state->completions.push_back(completion_id);
    return true;
}

// The exchange leaves an empty list behind, so an id is handed out once per time it was queued.
std::vector<unsigned long long> GfxRenderingAPIOGL::TakePicaCompletions() {
    if (pica_state == nullptr) {
        return {};
    }
    return std::exchange(pica_state->completions, {});
}

// Replacing the state also drops completion ids that were queued but not yet taken. The cached GL
// state is then forgotten, so the next draws send it again.
bool GfxRenderingAPIOGL::ResetPicaState(std::string* error) {
    if (pica_state == nullptr) {
        return RendererDuomar::RefusePicaOperation(error, "PICA OpenGL backend is not initialized");
    }
    pica_state = std::make_unique<PicaState>();
    InvalidateLegacyStateAfterPica();
    return true;
}

void GfxRenderingAPIOGL::InitNativePica() {
    pica_state = std::make_unique<PicaState>();
}

void GfxRenderingAPIOGL::ShutdownNativePica() {
    pica_state.reset();
}

// The caches skip GL calls whose value seems unchanged, so they must be forgotten once something
// else may have changed the context. 0xFF is neither 0 nor 1, so the next comparison with a bool
// differs and the call goes out. As a texture unit it fails the `< kTextureUnits` tests, which
// keeps bound_textures from being indexed with it.
void GfxRenderingAPIOGL::InvalidateLegacyStateAfterPica() {
    attribute_program = nullptr;
    bound_array_buffer = 0;
    for (std::uint32_t& texture : bound_textures) {
        texture = 0;
    }
    active_texture_unit = 0xFF;
    blend_enabled = 0xFF;
    scissor_enabled = 0xFF;
    last_depth_test = 0xFF;
    last_depth_mask = 0xFF;
    last_zmode_decal = 0xFF;
}

const char* GfxRenderingAPIOGL::GetName() {
    return "OpenGL";
}

int GfxRenderingAPIOGL::GetMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

GfxClipParameters GfxRenderingAPIOGL::GetClipParameters() {
    // The range test covers the time before Init, when the list of framebuffers is still empty.
    const bool invert = current_framebuffer < framebuffers.size() && framebuffers[current_framebuffer].invert_y;
    return {false, invert};
}

void GfxRenderingAPIOGL::Init() {
    // Has to be set before glewInit, which reads it while it loads the entry points.
    glewExperimental = GL_TRUE;
    if (const GLenum status = glewInit(); status != GLEW_OK) {
        throw std::runtime_error(std::string("OpenGL backend: GLEW initialisation failed: ") +
                                 reinterpret_cast<const char*>(glewGetErrorString(status)));
    }
    // GLEW probes with a call a core context refuses; the error it leaves is not ours.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenBuffers(1, &stream_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, stream_buffer);
    bound_array_buffer = stream_buffer;
    // A core context refuses to draw without a vertex array object. This one is bound here once,
    // and the attribute pointers are recorded in it.
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);
    // Geometry beyond the near or far plane keeps its pixels with a clamped depth instead of being
    // cut away.
    glEnable(GL_DEPTH_CLAMP);
    glDepthFunc(GL_LEQUAL);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Entry 0 stands for the window: copies and read-back use GL_BACK for it, and
    // UpdateFramebufferParameters allocates no storage for it.
    framebuffers.resize(1);

    // A one-pixel depth target for GetPixelDepth, which copies the requested points into it.
    // EnsurePixelDepthCapacity widens it on demand, so pixel_depth_capacity must match the width
    // allocated here.
    glGenRenderbuffers(1, &pixel_depth_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, pixel_depth_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
    glGenFramebuffers(1, &pixel_depth_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, pixel_depth_framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, pixel_depth_renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    pixel_depth_capacity = 1;

    glGetIntegerv(GL_MAX_SAMPLES, &max_msaa_level);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer_size);
    // GetPixelDepth uses this limit as its batch size. A batch of 0 would never advance its loop,
    // and a negative value would turn huge when cast to std::size_t.
    if (max_renderbuffer_size < 1) {
        max_renderbuffer_size = 1;
    }
    InitNativePica();
}

void GfxRenderingAPIOGL::Shutdown() {
    ShutdownNativePica();
}

void GfxRenderingAPIOGL::OnResize() {}

// DrawTrianglesCached stamps its buffers with this counter to find the one unused for longest.
void GfxRenderingAPIOGL::StartFrame() {
    ++frame_count;
}

// Hands the queued commands to the driver without waiting for them to finish.
void GfxRenderingAPIOGL::EndFrame() {
    glFlush();
}

void GfxRenderingAPIOGL::FinishRender() {}

bool GfxRenderingAPIOGL::SupportsWexorShadow2dR32uiPipeline() const {
    return true;
}

bool GfxRenderingAPIOGL::SupportsWexorPicaFogLut() const {
    return true;
}

bool GfxRenderingAPIOGL::SupportsWexorPicaTexture2() const {
    return true;
}

NativePicaBackendStats GfxRenderingAPIOGL::GetNativePicaBackendStats() const {
    return {};
}

void GfxRenderingAPIOGL::SetNativePicaGeometryCacheEnabled(bool enabled) {
    geometry_cache_enabled = enabled;
}

void GfxRenderingAPIOGL::SetTextureFilter(FilteringMode mode) {
    // Textures were uploaded for the old filter; the host uploads them again.
    gfx_texture_cache_clear();
    texture_filter = mode;
}

FilteringMode GfxRenderingAPIOGL::GetTextureFilter() {
    return texture_filter;
}

void GfxRenderingAPIOGL::SetSrgbMode() {
    srgb_mode = true;
}

// The id is carried in the pointer's bits, widened first to pointer size. The result must not be
// dereferenced.
void* GfxRenderingAPIOGL::GetTextureById(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

void GfxRenderingAPIOGL::SetCurrentPrimDepth(float depth) {
    current_prim_depth = depth;
    prim_depth_changed = true;
}

// Recorded only; the GL depth state follows at the next PrepareTriangleDraw. The clears also read
// depth_mask to put the write mask back.
void GfxRenderingAPIOGL::SetDepthTestAndMask(bool test, bool mask) {
    depth_test = test;
    depth_mask = mask;
}

void GfxRenderingAPIOGL::SetZmodeDecal(bool decal) {
    zmode_decal = decal;
}

void GfxRenderingAPIOGL::SetViewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
}

void GfxRenderingAPIOGL::SetScissor(int x, int y, int width, int height) {
    glScissor(x, y, width, height);
}

void GfxRenderingAPIOGL::StartDrawToFramebuffer(int fb_id, float scale) {
    // The noise scale is the inverse of the render scale, so a scale of 2 gives 0.5. A scale of 0
    // would divide by zero and keeps the previous value instead.
    if (scale != 0.0f) {
        noise_scale = 1.0f / scale;
    }
    if (!ValidFramebuffer(fb_id)) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[static_cast<std::size_t>(fb_id)].framebuffer);
    current_framebuffer = static_cast<std::size_t>(fb_id);
}

}  // namespace Frelk
