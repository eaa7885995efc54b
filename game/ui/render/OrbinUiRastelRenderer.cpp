/*
 * Turns a list of UI primitives into textured or plain triangles on a virtual canvas 240 units
 * high, which is fitted into the output. PrepareTextures asks the provider for pixels, Stage takes
 * in the results, LookUpTexture uploads each one when a primitive first needs it, and
 * DrawPrimitive issues the triangles. Preparing keeps its own state (requested and dynamic keys,
 * provider revision), apart from the resident, failed and pending textures that rendering uses. A
 * result of PrepareTextures has to reach Render, because its key counts as requested from then on.
 */
#include "game/ui/render/OrbinUiRastelRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "runtime/guest/common/ErrorText.h"

namespace wexor::ui {

namespace {

using Wexor::Renderer::UiOverlayVertex;
using Wexor::Renderer::UiOverlayViewport;

constexpr float kCanvasHeight = 240.0f;
constexpr float kWideCanvasWidth = 1280.0f / 3.0f;  // 426.66666, 16:9 at 240 high
constexpr float kNativeCanvasWidth = 400.0f;        // 5:3 at 240 high

// Fill shares the 400-unit canvas with Native; the two differ in the viewport, where Fill
// stretches that canvas over the whole output.
float CanvasWidth(OrbinUiCanvasMode mode) {
    return mode == OrbinUiCanvasMode::Native || mode == OrbinUiCanvasMode::Fill ? kNativeCanvasWidth : kWideCanvasWidth;
}

// The largest centred rectangle of the canvas's aspect (Fill: the whole output), in output pixels.
UiOverlayViewport ComputeViewport(std::uint32_t outputWidth, std::uint32_t outputHeight, OrbinUiCanvasMode mode) {
    const std::uint32_t w = std::max<std::uint32_t>(outputWidth, 1);
    const std::uint32_t h = std::max<std::uint32_t>(outputHeight, 1);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    float width = fw;
    float height = fh;
    if (mode != OrbinUiCanvasMode::Fill) {
        const float canvasWidth = CanvasWidth(mode);
        // Full width is tried first, and full height only when that comes out too tall. For 1920 x
        // 1080 in Native mode the height would be 1920 * 240 / 400 = 1152, so the width becomes
        // 400 * 1080 / 240 = 1800 and x ends up at (1920 - 1800) / 2 = 60.
        height = fw * kCanvasHeight / canvasWidth;
        if (height > fh) {
            width = canvasWidth * fh / kCanvasHeight;
            height = fh;
        }
    }
    if (!(width > 0.0f) || !(height > 0.0f)) {
        return {};
    }
    // Rounds to the nearest pixel and keeps the result within 1..limit. The upper bound matters
    // for the centring below, where an unsigned subtraction would wrap if a size exceeded the
    // output.
    const auto fit = [](float size, std::uint32_t limit) {
        const long rounded = std::lround(size);
        const std::uint32_t clamped = static_cast<std::uint32_t>(std::clamp<long>(rounded, 0, limit));
        return clamped == 0 ? 1u : clamped;
    };
    UiOverlayViewport viewport;
    viewport.width = fit(width, w);
    viewport.height = fit(height, h);
    viewport.x = (w - viewport.width) / 2;
    viewport.y = (h - viewport.height) / 2;
    return viewport;
}

using WexorNativeGame::Fail;

}  // namespace

// The addresses separate textures that share a name: key "font" with addresses 0x1234 and 0 gives
// "font@00001234:00000000". With both zero the bare key is used. The suffix takes 18 characters
// and its terminator, which fits the buffer.
std::string BuildUiTextureCacheKey(const UiTextureIdentity& identity) {
    std::string key = identity.key;
    if (identity.object_address != 0 || identity.data_address != 0) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), "@%08X:%08X", identity.object_address, identity.data_address);
        key += suffix;
    }
    return key;
}

// A masked picture needs a key of its own since PrepareTextures overwrites its colours; without
// the suffix, a masked and an unmasked use of one picture would share whichever pixels came first.
std::string BuildUiPrimitiveTextureKey(const UiPrimitive& primitive) {
    std::string key = BuildUiTextureCacheKey(primitive.texture);
    if (primitive.alpha_mask) {
        key += "#alpha";
    }
    return key;
}

// PrepareTextures and Render both filter with this test, so they agree on which textures are
// needed. If only one of them changed, Render could meet a texture that was never prepared. A quad
// is accepted whatever its corners are; only a rectangle must have a positive size.
bool IsDrawableUiPrimitive(const UiPrimitive& primitive) {
    return primitive.visible && primitive.color.a > 0.0f &&
           (primitive.use_quad || (primitive.destination.width > 0.0f && primitive.destination.height > 0.0f));
}

// The backend is kept by pointer and used again by the destructor to delete textures, so it must
// outlive this object.
OrbinUiRastelRenderer::OrbinUiRastelRenderer(Wexor::Renderer::UiRenderBackend& backend,
                                             const UiTextureProvider* provider)
    : mBackend(&backend), mProvider(provider) {
    mResident.max_load_factor(1.0f);
    mFailed.max_load_factor(1.0f);
    mRequested.max_load_factor(1.0f);
    mDynamic.max_load_factor(1.0f);
    mPending.max_load_factor(1.0f);
}

OrbinUiRastelRenderer::~OrbinUiRastelRenderer() {
    Release();
}

void OrbinUiRastelRenderer::SetTextureProvider(const UiTextureProvider* provider) {
    if (provider == mProvider) {
        return;
    }
    // Textures are stored by key alone, so anything obtained from the previous provider has to go
    // before the new one is asked for the same keys.
    Release();
    mProvider = provider;
}

// Returns only what the render side has not been given yet, so a steady scene yields an empty
// list. A key is resolved on its first request, again while it is still loading, and again after
// the provider's revision changes.
std::vector<PreparedUiTexture> OrbinUiRastelRenderer::PrepareTextures(std::span<const UiPrimitive> primitives) {
    if (mProvider != nullptr) {
        const std::uint64_t revision = mProvider->Revision();
        if (revision != mProviderRevision) {
            // Pixels resolved before may be stale: ask again, but keep drawing the resident ones meanwhile.
            mProviderRevision = revision;
            mRequested.clear();
            mDynamic.clear();
        }
    }
    std::vector<PreparedUiTexture> result;
    std::unordered_set<std::string> seen;
    for (const UiPrimitive& primitive : primitives) {
        if (!IsDrawableUiPrimitive(primitive) || primitive.texture.key.empty()) {
            continue;
        }
        std::string key = BuildUiPrimitiveTextureKey(primitive);
        // Several primitives may share a texture; this keeps a still-loading one from being
        // resolved more than once per call.
        if (!seen.insert(key).second) {
            continue;
        }
        const bool firstRequest = mRequested.insert(key).second;
        if (!firstRequest && !mDynamic.contains(key)) {
            continue;
        }
        PreparedUiTexture prepared;
        prepared.key = std::move(key);
        prepared.status = PreparedUiTexture::Status::Invalid;
        prepared.nativeSource = IsWexorHudTextureIdentity(primitive.texture);
        // Without a provider the key is still marked as requested, so this is reported once per
        // key until Release clears the marks.
        if (mProvider == nullptr) {
            prepared.status = PreparedUiTexture::Status::ProviderUnavailable;
            result.push_back(std::move(prepared));
            continue;
        }
        UiTexturePixels pixels;
        const bool resolved = mProvider->Resolve(primitive.texture, pixels, &prepared.error);
        // Four bytes per pixel, multiplied as size_t. A buffer of any other length is rejected, so
        // the mask loop below can step through it in whole pixels.
        const std::size_t expected = static_cast<std::size_t>(pixels.width) * pixels.height * 4;
        if (!resolved || pixels.width == 0 || pixels.height == 0 || pixels.rgba.size() != expected) {
            prepared.status = PreparedUiTexture::Status::Invalid;
            // The key leaves the loading set but stays requested, so a failed texture is not
            // resolved again until the revision changes or Release runs.
            mDynamic.erase(prepared.key);
            result.push_back(std::move(prepared));
            continue;
        }
        prepared.status = PreparedUiTexture::Status::Ready;
        prepared.width = pixels.width;
        prepared.height = pixels.height;
        prepared.custom = pixels.replacement_pending;
        prepared.rgba = std::move(pixels.rgba);
        prepared.error.clear();
        if (primitive.alpha_mask) {
            // Only the alpha of the picture survives: a pixel (10, 20, 30, 128) becomes (255, 255,
            // 255, 128).
            for (std::size_t i = 0; i < prepared.rgba.size(); i += 4) {
                prepared.rgba[i] = prepared.rgba[i + 1] = prepared.rgba[i + 2] = 255;
            }
        }
        if (!prepared.custom) {
            mDynamic.erase(prepared.key);
            result.push_back(std::move(prepared));
            continue;
        }
        // Still loading: resolved again every frame, but only the first result and the first one without
        // the flag reach the render side.
        mDynamic.insert(prepared.key);
        if (firstRequest) {
            result.push_back(std::move(prepared));
        }
    }
    return result;
}

// A newer result replaces whatever the key had: the resident texture is deleted, the failure mark
// is lifted so that lookup tries again, and an older pending result is overwritten. Nothing is
// uploaded here, so a texture that is never drawn costs no upload.
void OrbinUiRastelRenderer::Stage(std::vector<PreparedUiTexture> prepared) {
    for (PreparedUiTexture& texture : prepared) {
        if (const auto resident = mResident.find(texture.key); resident != mResident.end()) {
            if (resident->second.id != 0) {
                mBackend->DeleteUiTexture(resident->second.id);
            }
            mResident.erase(resident);
        }
        mFailed.erase(texture.key);
        // The key is copied out first because the same call moves the whole texture, its key
        // included.
        std::string key = texture.key;
        mPending.insert_or_assign(std::move(key), std::move(texture));
    }
}

// Remembering the key makes the failure reported once. Later lookups return 0 without a new entry
// until Stage receives another result for it.
void OrbinUiRastelRenderer::FailTexture(const std::string& key, std::string message, std::string* error) {
    mFailed.insert(key);
    mLastTextureFailures.push_back({key, message});
    Fail(error, std::move(message));
}

// Returns the backend id, or 0 when the primitive cannot be drawn. Resident textures are tried
// first, then known failures, then pending pixels, which are uploaded on the spot.
std::uint32_t OrbinUiRastelRenderer::LookUpTexture(const std::string& key, std::string* error) {
    if (const auto resident = mResident.find(key); resident != mResident.end()) {
        ++mStats.texture_cache_hits;
        return resident->second.id;
    }
    if (mFailed.contains(key)) {
        return 0;
    }
    const auto pending = mPending.find(key);
    if (pending == mPending.end()) {
        ++mStats.missing_textures;
        FailTexture(key, "UI texture was not prepared before rendering", error);
        return 0;
    }
    // The result is taken out of the pending set before it is checked, so it gets one attempt
    // whether or not the upload works, and its pixels are freed on return.
    PreparedUiTexture texture = std::move(pending->second);
    mPending.erase(pending);
    if (texture.status == PreparedUiTexture::Status::ProviderUnavailable) {
        ++mStats.missing_textures;
        FailTexture(key, "UI texture provider is unavailable", error);
        return 0;
    }
    if (texture.nativeSource) {
        ++mStats.native_texture_resolves;
        if (texture.status != PreparedUiTexture::Status::Ready) {
            ++mStats.native_texture_failures;
        }
    }
    if (texture.status != PreparedUiTexture::Status::Ready) {
        ++mStats.invalid_textures;
        std::string message = std::move(texture.error);
        if (message.empty()) {
            if (error != nullptr && !error->empty()) {
                // The caller's message of an earlier primitive stays; the log still names this key.
                mFailed.insert(key);
                mLastTextureFailures.push_back({key, "UI texture payload is invalid"});
                return 0;
            }
            message = "UI texture payload is invalid";
        }
        FailTexture(key, std::move(message), error);
        return 0;
    }
    std::string uploadError;
    const std::uint32_t id = mBackend->CreateUiTexture(texture.rgba, texture.width, texture.height, &uploadError);
    if (id == 0) {
        ++mStats.invalid_textures;
        mFailed.insert(key);
        mLastTextureFailures.push_back({key, uploadError});
        if (error != nullptr && !uploadError.empty()) {
            *error = std::move(uploadError);
        }
        return 0;
    }
    ++mStats.texture_uploads;
    // The size is packed with the width in the low 16 bits and the height in the high 16: 256 x
    // 128 is stored as 0x00800100.
    mResident.insert_or_assign(key, ResidentTexture{id, static_cast<std::uint32_t>(texture.width) |
                                                            (static_cast<std::uint32_t>(texture.height) << 16)});
    return id;
}

bool OrbinUiRastelRenderer::DrawPrimitive(const UiPrimitive& primitive, std::uint32_t textureId, float canvasWidth,
                                          bool yInverted, std::string* error) {
    const bool textured = !primitive.texture.key.empty();
    const auto vertex = [&](float x, float y, float u, float v) {
        // Canvas y runs downwards and clip y upwards: y = 0 maps to 1, y = 60 to 0.5 and y = 240
        // to -1. An inverted framebuffer negates that.
        const float clipY = 1.0f - y / kCanvasHeight * 2.0f;
        return UiOverlayVertex{x / canvasWidth * 2.0f - 1.0f,
                               yInverted ? -clipY : clipY,
                               u,
                               v,
                               primitive.color.r,
                               primitive.color.g,
                               primitive.color.b,
                               primitive.color.a};
    };
    std::array<UiOverlayVertex, 6> vertices;
    if (primitive.use_quad) {
        // The corners are stored in zigzag order, not around the outline: the triangles 0-1-2 and
        // 2-1-3 share the edge between 1 and 2, and corner 3 lies opposite corner 0.
        constexpr std::array<int, 6> kOrder = {0, 1, 2, 2, 1, 3};
        for (std::size_t i = 0; i < kOrder.size(); ++i) {
            const UiQuadVertex& corner = primitive.quad[kOrder[i]];
            vertices[i] = vertex(corner.x, corner.y, corner.u, corner.v);
        }
    } else {
        const UiRect& d = primitive.destination;
        const UiRect& t = primitive.uv;
        const float x0 = d.x, y0 = d.y, x1 = d.x + d.width, y1 = d.y + d.height;
        const float tu0 = t.x, tv0 = t.y, tu1 = t.x + t.width, tv1 = t.y + t.height;
        if (primitive.uv_rotated) {  // the texture turned 90 degrees clockwise
            vertices = {vertex(x0, y0, tu0, tv1), vertex(x0, y1, tu1, tv1), vertex(x1, y1, tu1, tv0),
                        vertex(x0, y0, tu0, tv1), vertex(x1, y1, tu1, tv0), vertex(x1, y0, tu0, tv0)};
        } else {
            vertices = {vertex(x0, y0, tu0, tv0), vertex(x0, y1, tu0, tv1), vertex(x1, y1, tu1, tv1),
                        vertex(x0, y0, tu0, tv0), vertex(x1, y1, tu1, tv1), vertex(x1, y0, tu1, tv0)};
        }
    }
    bool saturated = false;
    if (textured && primitive.intensity != 1.0f) {
        for (UiOverlayVertex& v : vertices) {
            v.a *= primitive.intensity;
        }
        // The choice follows the intensity, not the resulting alpha: alpha 0.5 at intensity 1.5
        // gives 0.75 and still takes the saturated draw. Untextured primitives ignore intensity.
        saturated = primitive.intensity > 1.0f;
    }
    const bool drawn = saturated ? mBackend->DrawUiTrianglesSaturated(vertices, textureId, error)
                                 : mBackend->DrawUiTriangles(vertices, textureId, error);
    if (!drawn) {
        return false;
    }
    ++mStats.primitives_drawn;
    ++mStats.draw_calls;
    mStats.triangles += 2;
    ++(textured ? mStats.textured_draws : mStats.solid_draws);
    return true;
}

bool OrbinUiRastelRenderer::Render(std::span<const UiPrimitive> primitives, std::uint32_t outputWidth,
                                   std::uint32_t outputHeight, OrbinUiCanvasMode mode,
                                   std::vector<PreparedUiTexture> prepared, std::string* error) {
    mLastFailure = OrbinUiRenderFailure::None;
    mLastTextureFailures.clear();
    // Staging comes before the early return for an empty list; otherwise results handed over with
    // an empty frame would be lost while their keys stayed marked as requested.
    Stage(std::move(prepared));
    ++mStats.frames;
    mStats.primitives_submitted += primitives.size();
    if (primitives.empty()) {
        return true;
    }
    ++mStats.non_empty_frames;
    std::vector<const UiPrimitive*> order;
    order.reserve(primitives.size());
    for (const UiPrimitive& primitive : primitives) {
        order.push_back(&primitive);
    }
    // Pointers are sorted, so the caller's list stays untouched. Equal layers must keep their
    // submission order, since later primitives draw over earlier ones: layers 1, 0, 1 draw as
    // second, first, third.
    std::stable_sort(order.begin(), order.end(),
                     [](const UiPrimitive* a, const UiPrimitive* b) { return a->layer < b->layer; });

    // Failing here leaves the staged textures pending, so a later Render can still upload them.
    if (!mBackend->PrepareUiOverlay(ComputeViewport(outputWidth, outputHeight, mode), error)) {
        mLastFailure = OrbinUiRenderFailure::Overlay;
        return false;
    }
    const bool yInverted = mBackend->IsUiFramebufferYInverted();
    const float canvasWidth = CanvasWidth(mode);
    bool result = true;
    for (const UiPrimitive* primitive : order) {
        if (!IsDrawableUiPrimitive(*primitive)) {
            continue;
        }
        std::uint32_t textureId = 0;
        if (!primitive->texture.key.empty()) {
            textureId = LookUpTexture(BuildUiPrimitiveTextureKey(*primitive), error);
            if (textureId == 0) {
                // A missing texture costs only its own primitive; the rest of the frame is drawn
                // and the call returns false at the end. A failed draw, by contrast, ends the
                // frame at once.
                result = false;
                mLastFailure = OrbinUiRenderFailure::Texture;
                continue;
            }
        }
        if (!DrawPrimitive(*primitive, textureId, canvasWidth, yInverted, error)) {
            mLastFailure = OrbinUiRenderFailure::Draw;
            return false;
        }
    }
    return result;
}

bool OrbinUiRastelRenderer::Render(std::span<const UiPrimitive> primitives, std::uint32_t outputWidth,
                                   std::uint32_t outputHeight, OrbinUiCanvasMode mode, std::string* error) {
    return Render(primitives, outputWidth, outputHeight, mode, PrepareTextures(primitives), error);
}

// Leaves the object usable: with the request marks gone, the next PrepareTextures resolves every
// needed texture afresh. The statistics are kept.
void OrbinUiRastelRenderer::Release() {
    for (const auto& [key, texture] : mResident) {
        if (texture.id != 0) {
            mBackend->DeleteUiTexture(texture.id);
        }
    }
    mResident.clear();
    mFailed.clear();
    mRequested.clear();
    mDynamic.clear();
    mPending.clear();
}

}  // namespace wexor::ui
