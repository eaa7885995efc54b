// The defaults of the rendering-API interface.

#include "frelk/interfaces/GfxRenderingAPI.h"

namespace Frelk {

using RendererDuomar::RefusePicaOperation;

namespace {

// Opaque (one, zero) or source-alpha (source alpha, one minus source alpha) blending for colour and
// alpha alike, both with additive equations.
bool BlendsWithFactors(const RendererDuomar::NativeBlendState& state, std::uint8_t source, std::uint8_t dest) {
    // All six fields must agree: mixing factors, such as source-alpha for colour with one and zero
    // for alpha, matches neither supported mode.
    return state.equation_rgb == RendererDuomar::kNativeBlendEquationAdd &&
           state.equation_alpha == RendererDuomar::kNativeBlendEquationAdd && state.source_rgb == source &&
           state.dest_rgb == dest && state.source_alpha == source && state.dest_alpha == dest;
}

}  // namespace

GfxRenderingAPI::~GfxRenderingAPI() = default;

// The PICA defaults never look at the draw, transfer or fill they are given. Each passes its own
// reason and the caller's error pointer to RefusePicaOperation and returns that result, so a
// backend has to override the ones it implements.
bool GfxRenderingAPI::SubmitPicaDraw(const RendererDuomar::PicaDrawView&, std::string* error) {
    return RefusePicaOperation(error, "rendering backend does not consume native PICA draws");
}

bool GfxRenderingAPI::SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView&, std::string* error) {
    return RefusePicaOperation(error, "rendering backend does not accept native PICA display transfers");
}

bool GfxRenderingAPI::ClearPicaRenderTarget(unsigned long long, unsigned int, std::string* error) {
    return RefusePicaOperation(error, "rendering backend does not clear native PICA render targets");
}

bool GfxRenderingAPI::SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView&, std::string* error) {
    return RefusePicaOperation(error, "rendering backend does not accept native PICA memory fills");
}

// Like the other bare false results in this file, this means the backend did not do the work:
// nothing was uploaded, and the caller has to cope without it.
bool GfxRenderingAPI::UploadTextureMipLevel(unsigned int, const unsigned char*, unsigned int, unsigned int) {
    return false;
}

bool GfxRenderingAPI::SetNativeSamplerParameters(int, const RendererDuomar::NativeSamplerState&) {
    return false;
}

// Maps the full blend state onto the single alpha switch older backends offer, where the two can
// agree. True means the state is now in force; false means it cannot be expressed, and the switch
// is left as it was.
bool GfxRenderingAPI::SetNativeBlendState(const RendererDuomar::NativeBlendState& state) {
    // A disabled state is accepted whatever its factors hold. Enabled blending with one and zero
    // gives source * 1 + destination * 0, the source unchanged, so it is the same as no blending.
    if (state.enabled == 0 ||
        BlendsWithFactors(state, RendererDuomar::kNativeBlendFactorOne, RendererDuomar::kNativeBlendFactorZero)) {
        SetUseAlpha(false);
        return true;
    }
    if (BlendsWithFactors(state, RendererDuomar::kNativeBlendFactorSourceAlpha,
                          RendererDuomar::kNativeBlendFactorOneMinusSourceAlpha)) {
        SetUseAlpha(true);
        return true;
    }
    return false;
}

// Nothing is set here: only a request for no culling is reported as met, and another mode is
// refused so the caller does not take it as applied.
bool GfxRenderingAPI::SetNativeCullMode(RendererDuomar::NativeCullMode mode) {
    return mode == RendererDuomar::NativeCullMode::None;
}

bool GfxRenderingAPI::SetWexorNativeTransform(const float*) {
    return false;
}

bool GfxRenderingAPI::DrawTrianglesCached(unsigned long long, unsigned long long, const float*, unsigned long,
                                          unsigned long) {
    return false;
}

void GfxRenderingAPI::Shutdown() {}

// A backend that does not track frames counts as always being inside one, so callers that test
// this are not held back.
bool GfxRenderingAPI::HasActiveFrame() const {
    return true;
}

void GfxRenderingAPI::WaitForIdle() {}

// Treats a return from the background like a window resize; a backend that must rebuild more than
// that has to override it.
void GfxRenderingAPI::ResumeFromBackground() {
    OnResize();
}

// Bridges to the call that knows no colour format. Another format than the default is refused
// before anything changes, so false leaves the framebuffer's parameters as they were.
bool GfxRenderingAPI::UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width, unsigned int height,
                                                                 unsigned int msaa_level, bool opengl_invert_y,
                                                                 bool render_target, bool has_depth_buffer,
                                                                 bool can_extract_depth,
                                                                 GfxFramebufferColorFormat format) {
    if (format != GfxFramebufferColorFormat::Default) {
        return false;
    }
    UpdateFramebufferParameters(fb_id, width, height, msaa_level, opengl_invert_y, render_target, has_depth_buffer,
                                can_extract_depth);
    return true;
}

// The support queries answer false, in line with the matching bind and set defaults, which refuse
// as well. A backend that overrides a query must override the operations it announces.
bool GfxRenderingAPI::SupportsWexorShadow2dR32uiPipeline() const {
    return false;
}

bool GfxRenderingAPI::BindWexorShadow2dTexture(int, unsigned int) {
    return false;
}

bool GfxRenderingAPI::SetWexorShadow2dShaderParameters(unsigned int, bool, bool) {
    return false;
}

bool GfxRenderingAPI::SupportsWexorPicaFogLut() const {
    return false;
}

bool GfxRenderingAPI::SetWexorPicaFogShaderParameters(const unsigned int*, unsigned long, bool, unsigned long long) {
    return false;
}

bool GfxRenderingAPI::SetWexorPicaAlphaTestShaderParameters(bool, unsigned int, unsigned char) {
    return false;
}

bool GfxRenderingAPI::SupportsWexorPicaTexture2() const {
    return false;
}

// Value-initialised, so a backend that gathers no statistics returns the struct's defaults and not
// stray memory.
NativePicaBackendStats GfxRenderingAPI::GetNativePicaBackendStats() const {
    return {};
}

void GfxRenderingAPI::SetNativePicaGeometryCacheEnabled(bool) {}

bool GfxRenderingAPI::StartWexorShadow2dDepthEncodePass(int, unsigned int) {
    return false;
}

// Does nothing because the start default returns false, so no pass is open to end.
void GfxRenderingAPI::EndWexorShadow2dDepthEncodePass() {}

bool GfxRenderingAPI::DrawWexorShadow2dDepthEncodedTriangles(float*, unsigned long, unsigned long) {
    return false;
}

// Only stores the colour for later clears; no framebuffer is touched here.
void GfxRenderingAPI::SetClearColor(float r, float g, float b, float a) {
    clear_color_ = {r, g, b, a};
}

// The region is ignored: the fallback calls ClearFramebuffer with the second flag alone and passes
// no bounds on. A caller that relies on depth outside the region surviving needs a backend that
// overrides this.
void GfxRenderingAPI::ClearDepthRegion(int, int, int, int) {
    ClearFramebuffer(false, true);
}

// The destination buffer is not written, so its contents must not be used after a false result.
bool GfxRenderingAPI::ReadFramebufferRgb8ToCPU(unsigned int, unsigned int, unsigned char*) {
    return false;
}

}  // namespace Frelk
