#pragma once

// Turns UI primitive lists into draws: textures are resolved on the main thread (PrepareTextures, which may
// read guest memory through the provider), travel with the primitives inside the presentation closure,
// and are staged and drawn on the render side (Stage, Render). Drawing is not part of this build: nothing
// is prepared, an empty list renders as the empty frame it is, and a list with primitives is refused with
// "UI drawing is not available in this build" rather than dropped unseen.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {

class RastelUiRenderBackend;
class UiTextureProvider;

// The logical canvas: Wide 426.66666 × 240 centred, Native 400 × 240 centred, Fill 400 × 240 stretched.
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

class OrbinUiRastelRenderer {
public:
    // Both are borrowed; the provider may be null.
    OrbinUiRastelRenderer(RastelUiRenderBackend& backend, const UiTextureProvider* provider)
        : mBackend(&backend), mProvider(provider) {}
    ~OrbinUiRastelRenderer() { Release(); }
    OrbinUiRastelRenderer(const OrbinUiRastelRenderer&) = delete;
    OrbinUiRastelRenderer& operator=(const OrbinUiRastelRenderer&) = delete;

    std::vector<PreparedUiTexture> PrepareTextures(std::span<const UiPrimitive> primitives);
    void Stage(std::vector<PreparedUiTexture> prepared);
    bool Render(std::span<const UiPrimitive> primitives, std::uint32_t outputWidth, std::uint32_t outputHeight,
                OrbinUiCanvasMode mode, std::vector<PreparedUiTexture> prepared, std::string* error);
    // Deletes every uploaded UI texture and empties the caches.
    void Release() {}

    RastelUiRenderBackend& Backend() const { return *mBackend; }
    const UiTextureProvider* Provider() const { return mProvider; }

private:
    RastelUiRenderBackend* mBackend;
    const UiTextureProvider* mProvider;
};

}  // namespace wexor::ui
