#pragma once

// The pure decisions behind the window session's appliers: the scene presentation derived from the size of
// the game view, the check of an HD UI atlas against the native atlas it replaces, the custom UI texture
// chosen between the texture pack and the HD atlas, and the rain setting packed for the rain adapter. They
// read nothing but their arguments, so the session's members stay thin and each rule is tested alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "game/timing/NativeSceneProjectionState.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/rain/TopScreenRainRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"

namespace WexorA32Window {

// Aspect fields of the scene projection for a game view of width × height (0 counts as 1): mode 1 with a
// horizontal factor when the view is wider than 5:3 by more than 8 float steps, mode 2 with a vertical
// factor when narrower by as much, mode 0 otherwise; an aspect that is not a positive normal float leaves
// the state invalid with factors 1. The field of view and the draw distance are the caller's.
void UpdateSceneAspect(NativeSceneProjectionState& scene, std::uint32_t width, std::uint32_t height);

// A size of the front end's screen-probe layout in whole pixels: the fraction dropped, anything not finite
// or not positive 0, anything past the 32-bit range its largest value (converting those would be undefined).
std::uint32_t ScreenProbeExtent(float extent);

// An HD atlas of width × height may replace a native atlas of nativeWidth × nativeHeight when it is a whole
// multiple of the native width at the same aspect.
bool IsHdAtlasSizeValid(int width, int height, std::uint16_t nativeWidth, std::uint16_t nativeHeight);

// The decoded HD UI atlas and the native atlas texture it stands for; empty when there is none.
struct NativeHdUiAtlas {
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> nativeBytes;  // owned by the override pack
};

// A UI texture from outside the guest: 0 none, 1 pending (ask again later), 2 ready.
using NativeUiCustomTexture = WexorNativeGame::WexorNativeUiCustomTexture;

// What the texture pack answered for a request: queued, resolved with an image, or nothing.
struct NativeTexturePackAnswer {
    bool queued = false;
    std::optional<NativeUiCustomTexture> image;  // resolved with pixel data
};

// The texture pack wins over the HD atlas; the atlas answers only for the exact native atlas bytes.
NativeUiCustomTexture ChooseCustomUiTexture(const NativeTexturePackAnswer& pack,
                                            std::span<const std::uint8_t> nativeBytes, const NativeHdUiAtlas& atlas);

// The HD UI atlas of --topscreen-ui-atlas-hd over the pack's native atlas texture (null: the pack has
// none). Throws "--topscreen-ui-atlas-hd needs the SingleScreen 3.0 atlas in the TopScreen pack", "cannot
// decode the TopScreen HD UI atlas <path>" or "the TopScreen HD UI atlas is not a multiple of the native
// atlas size". An empty path gives the empty atlas.
NativeHdUiAtlas LoadHdUiAtlas(const std::filesystem::path& path,
                              const WexorNativeGame::TopScreenProfileTextureAsset* native);

// The custom texture source of the UI texture provider: the texture packs first (resolved or queued), the
// HD atlas for the native atlas bytes otherwise; its generation is the texture packs'.
WexorNativeGame::WexorNativeUiCustomTextureSource MakeCustomUiTextureSource(NativeHdUiAtlas atlas);

// The rain adapter's options: "rain_3d" and "rain_3d_density_percent" in the single-screen profile; rain
// off at density 100 otherwise.
WexorNativeGame::TopScreenRainConfig ResolveTopScreenRainConfig(bool topScreenProfile,
                                                                const WexorNativeGame::TopScreenUiConfig& config);

}  // namespace WexorA32Window
