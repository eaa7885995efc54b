#pragma once

// Turns UI primitive lists into draws on a UiRenderBackend. The work is split over two threads:
//   - PrepareTextures (main thread) resolves, through the provider (which may read guest memory), the
//     pixels of every texture that is new since the last reset or still loading a replacement. It touches
//     only the provider revision and the requested and dynamic sets.
//   - Stage and Render (the presentation closure, in submission order) take those prepared textures by
//     value, upload each once on first use, keep it resident under its key and draw the primitives by
//     ascending layer, one draw call of six vertices each. They touch only the resident, failed and
//     pending containers.
// No lock is taken; Release (and so the destructor and a provider change) runs only when no presentation
// closure is in flight. Render never throws: a missing or invalid texture costs only its primitives (the
// result is false, the rest is drawn, the key is skipped quietly until staged again), while a failed
// overlay preparation or draw ends the frame's UI. LastRenderFailure tells the two apart, so a caller
// can live with a bad texture and still stop on a broken draw path.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/ui/render/UiRenderBackend.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiTextureProvider.h"

namespace wexor::ui {

// The logical canvas: Wide 426.66666 × 240 centred, Native 400 × 240 centred, Fill 400 × 240 stretched
// over the whole output. Any other value behaves like Wide.
enum class OrbinUiCanvasMode : std::uint8_t { Wide = 0, Native = 1, Fill = 2 };

// One texture resolved on the main thread for the render side.
struct PreparedUiTexture {
    enum class Status : std::uint8_t { Ready = 0, ProviderUnavailable = 1, Invalid = 2 };
    std::string key;
    Status status = Status::Invalid;
    bool nativeSource = false;  // the identity key begins with "wexor/"
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool custom = false;  // a replacement is still loading
    std::string error;
};

struct OrbinUiRendererStats {
    std::uint64_t frames = 0;  // every Render
    std::uint64_t non_empty_frames = 0;
    std::uint64_t primitives_submitted = 0;  // sum of list lengths
    std::uint64_t primitives_drawn = 0;
    std::uint64_t solid_draws = 0;
    std::uint64_t textured_draws = 0;
    std::uint64_t draw_calls = 0;
    std::uint64_t triangles = 0;
    std::uint64_t texture_uploads = 0;
    std::uint64_t texture_cache_hits = 0;
    std::uint64_t native_texture_resolves = 0;  // "wexor/" textures taken from pending, ready or invalid
    std::uint64_t native_texture_failures = 0;  // of those, the invalid ones
    std::uint64_t missing_textures = 0;         // not prepared, or no provider
    std::uint64_t invalid_textures = 0;         // invalid payloads and failed uploads
};

// Why the last Render answered false.
enum class OrbinUiRenderFailure : std::uint8_t {
    None = 0,
    Texture = 1,  // only textures were missing or invalid; every other primitive was drawn
    Overlay = 2,  // the overlay target could not be prepared; nothing was drawn
    Draw = 3,     // a draw call failed; the rest of the list was not drawn
};

// A texture key that failed during the last Render, with the message its lookup produced.
struct OrbinUiTextureFailure {
    std::string key;
    std::string message;
};

class OrbinUiRastelRenderer {
public:
    // The backend texture id (never 0) and the size packed as width | height << 16.
    struct ResidentTexture {
        std::uint32_t id = 0;
        std::uint32_t packedSize = 0;
    };

    // Both are borrowed; the provider may be null.
    OrbinUiRastelRenderer(Wexor::Renderer::UiRenderBackend& backend, const UiTextureProvider* provider);
    ~OrbinUiRastelRenderer();
    OrbinUiRastelRenderer(const OrbinUiRastelRenderer&) = delete;
    OrbinUiRastelRenderer& operator=(const OrbinUiRastelRenderer&) = delete;

    // A different provider releases everything first.
    void SetTextureProvider(const UiTextureProvider* provider);
    // Main thread.
    std::vector<PreparedUiTexture> PrepareTextures(std::span<const UiPrimitive> primitives);
    // Render side: the prepared textures replace resident and pending ones of the same keys.
    void Stage(std::vector<PreparedUiTexture> prepared);
    // Render side.
    bool Render(std::span<const UiPrimitive> primitives, std::uint32_t outputWidth, std::uint32_t outputHeight,
                OrbinUiCanvasMode mode, std::vector<PreparedUiTexture> prepared, std::string* error);
    // Both sides at once, for callers that own both.
    bool Render(std::span<const UiPrimitive> primitives, std::uint32_t outputWidth, std::uint32_t outputHeight,
                OrbinUiCanvasMode mode, std::string* error);
    // Deletes every resident backend texture and empties every container; the provider revision stays.
    void Release();

    const OrbinUiRendererStats& Stats() const { return mStats; }
    OrbinUiRenderFailure LastRenderFailure() const { return mLastFailure; }
    // The keys that failed in the last Render, in the order they failed (render side).
    const std::vector<OrbinUiTextureFailure>& LastTextureFailures() const { return mLastTextureFailures; }

    Wexor::Renderer::UiRenderBackend& Backend() const { return *mBackend; }
    const UiTextureProvider* Provider() const { return mProvider; }

private:
    // The backend id for the key, or 0 when the primitive must be skipped.
    std::uint32_t LookUpTexture(const std::string& key, std::string* error);
    void FailTexture(const std::string& key, std::string message, std::string* error);
    bool DrawPrimitive(const UiPrimitive& primitive, std::uint32_t textureId, float canvasWidth, bool yInverted,
                       std::string* error);

    Wexor::Renderer::UiRenderBackend* mBackend;
    const UiTextureProvider* mProvider;
    std::unordered_map<std::string, ResidentTexture> mResident;
    std::unordered_set<std::string> mFailed;
    std::unordered_set<std::string> mRequested;
    std::unordered_set<std::string> mDynamic;
    std::uint64_t mProviderRevision = 0;
    std::unordered_map<std::string, PreparedUiTexture> mPending;
    OrbinUiRendererStats mStats;
    OrbinUiRenderFailure mLastFailure = OrbinUiRenderFailure::None;
    std::vector<OrbinUiTextureFailure> mLastTextureFailures;
};

// The identity's key, then "@%08X:%08X" with the object and data addresses when either is non-zero.
std::string BuildUiTextureCacheKey(const UiTextureIdentity& identity);
// The cache key of the primitive's texture, then "#alpha" for an alpha mask.
std::string BuildUiPrimitiveTextureKey(const UiPrimitive& primitive);
// Whether the primitive takes part in preparation and drawing.
bool IsDrawableUiPrimitive(const UiPrimitive& primitive);

// The combiner identities of the UI shaders in the renderer host's display-list encoding: vertex colour
// (solid), texture unit 0 times vertex colour (textured); the second word is shared.
constexpr std::uint64_t OrbinUiSolidShaderId0() {
    return 0x10001000ull;
}
constexpr std::uint64_t OrbinUiTexturedShaderId0() {
    return 0x01080108ull;
}
constexpr std::uint64_t OrbinUiShaderId1() {
    return 1ull;
}

// The resource path of a logical native UI texture name ("orbin/file_select/file_1", ...); empty when the
// name is not in the table.
std::string_view ResolveOrbinUiTexturePath(std::string_view name);

}  // namespace wexor::ui
