/*
 * Holds the stateless rules for scene projection, probe extents and rain settings, and supplies
 * replacement UI textures. For the textures, LoadHdUiAtlas decodes and checks an image once, and
 * MakeCustomUiTextureSource moves it into a callback. Each request through that callback asks the
 * texture pack runtime first, then lets ChooseCustomUiTexture settle between the pack's answer and
 * the atlas.
 */
#include "app/window/frame/NativeA32WindowAppliers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <stb_image.h>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace WexorA32Window {

namespace {

constexpr float kNativeAspect = 5.0f / 3.0f;

// The native aspect moved by `steps` units in the last place.
float AspectSteps(int steps) {
    // Steps one representable float at a time, upward for a positive count and toward zero for a
    // negative one.
    float value = kNativeAspect;
    const float toward = steps > 0 ? INFINITY : 0.0f;
    for (int i = 0; i < std::abs(steps); ++i) {
        value = std::nextafter(value, toward);
    }
    return value;
}

}  // namespace

void UpdateSceneAspect(NativeSceneProjectionState& scene, std::uint32_t width, std::uint32_t height) {
    // A zero width or height counts as 1, so the division is always defined.
    const float aspect =
        static_cast<float>(std::max<std::uint32_t>(width, 1)) / static_cast<float>(std::max<std::uint32_t>(height, 1));
    // The band of eight float steps on either side absorbs rounding, so an output such as 800x480
    // stays in mode 0 with both expansions at 1. The limits are computed on the first call only.
    static const float upper = AspectSteps(8);
    static const float lower = AspectSteps(-8);
    // Every field is reset first, so returning to the native aspect leaves no expansion from an
    // earlier size.
    scene.nativeAspect = kNativeAspect;
    scene.outputAspect = aspect;
    scene.horizontalExpansion = 1.0f;
    scene.verticalExpansion = 1.0f;
    scene.aspectMode = 0;
    if (!std::isnormal(aspect) || aspect <= 0.0f) {
        scene.aspectValid = 0;
        return;
    }
    scene.aspectValid = 1;
    // Only one axis ever expands. 1920x1080 gives 1.778 / 1.667, about 1.067 horizontally; 640x480
    // gives 1.667 / 1.333 = 1.25 vertically.
    if (aspect > upper) {
        scene.aspectMode = 1;
        scene.horizontalExpansion = aspect / kNativeAspect;
    } else if (aspect < lower) {
        scene.aspectMode = 2;
        scene.verticalExpansion = kNativeAspect / aspect;
    }
}

// Truncates toward zero, so 240.9 gives 240. NaN and both infinities give 0, not the maximum.
std::uint32_t ScreenProbeExtent(float extent) {
    if (!std::isfinite(extent) || extent <= 0.0f) {
        return 0;
    }
    // The bound is 2^32; converting a float that large to 32 bits is undefined, so it saturates
    // instead.
    if (extent >= 4294967296.0f) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(extent);
}

bool IsHdAtlasSizeValid(int width, int height, std::uint16_t nativeWidth, std::uint16_t nativeHeight) {
    if (width <= 0 || height <= 0 || nativeWidth == 0 || width % nativeWidth != 0) {
        return false;
    }
    // Cross-multiplying in 64 bits compares the aspects without rounding or overflow. As the width
    // is a whole multiple, equality forces the height to the same multiple: 1024x512 fits a native
    // 256x128, since 1024 * 128 = 256 * 512. A native height of 0 fails here.
    return static_cast<std::int64_t>(width) * nativeHeight == static_cast<std::int64_t>(nativeWidth) * height;
}

NativeUiCustomTexture ChooseCustomUiTexture(const NativeTexturePackAnswer& pack,
                                            std::span<const std::uint8_t> nativeBytes, const NativeHdUiAtlas& atlas) {
    if (pack.image) {
        NativeUiCustomTexture texture = *pack.image;
        texture.kind = 2;
        return texture;
    }
    // A pending pack answer wins over a matching atlas: the result has kind 1 and no pixels.
    if (pack.queued) {
        return {.kind = 1, .width = 0, .height = 0, .pixels = nullptr};
    }
    // The atlas applies only to a texture whose native bytes equal its own exactly. Sizes are
    // compared first because std::equal would otherwise read past the shorter atlas bytes.
    const bool atlasMatches = atlas.pixels && !atlas.pixels->empty() &&
                              nativeBytes.size() == atlas.nativeBytes.size() &&
                              std::equal(nativeBytes.begin(), nativeBytes.end(), atlas.nativeBytes.begin());
    if (atlasMatches) {
        return {.kind = 2, .width = atlas.width, .height = atlas.height, .pixels = atlas.pixels};
    }
    return {};
}

WexorNativeGame::TopScreenRainConfig ResolveTopScreenRainConfig(bool topScreenProfile,
                                                                const WexorNativeGame::TopScreenUiConfig& config) {
    if (!topScreenProfile) {
        return {.enabled = 0, .densityPercent = 100};
    }
    return {.enabled = static_cast<std::uint8_t>(config.rain_3d ? 1 : 0),
            .densityPercent = config.rain_3d_density_percent};
}

NativeHdUiAtlas LoadHdUiAtlas(const std::filesystem::path& path,
                              const WexorNativeGame::TopScreenProfileTextureAsset* native) {
    // No path means no HD atlas: the empty result has null pixels and so never matches a request.
    if (path.empty()) {
        return {};
    }
    if (native == nullptr) {
        throw std::runtime_error("--topscreen-ui-atlas-hd needs the SingleScreen 3.0 atlas in the TopScreen pack");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 forces RGBA output whatever the file holds, which is why the size below uses 4
    // and not the channel count.
    stbi_uc* decoded = stbi_load(path.string().c_str(), &width, &height, &channels, 4);
    if (decoded == nullptr) {
        throw std::runtime_error("cannot decode the TopScreen HD UI atlas " + path.string());
    }
    // The verdict is kept so that the decoded buffer is freed before a bad size throws.
    const bool valid = IsHdAtlasSizeValid(width, height, native->width, native->height);
    NativeHdUiAtlas atlas;
    if (valid) {
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        atlas.pixels = std::make_shared<const std::vector<std::uint8_t>>(decoded, decoded + size);
        atlas.width = width;
        atlas.height = height;
        // These bytes are the key by which ChooseCustomUiTexture recognizes the native atlas.
        atlas.nativeBytes = native->payload;
    }
    stbi_image_free(decoded);
    if (!valid) {
        throw std::runtime_error("the TopScreen HD UI atlas is not a multiple of the native atlas size");
    }
    return atlas;
}

WexorNativeGame::WexorNativeUiCustomTextureSource MakeCustomUiTextureSource(NativeHdUiAtlas atlas) {
    WexorNativeGame::WexorNativeUiCustomTextureSource source;
    // The callback owns the atlas, and the textures it returns share the pixels instead of copying
    // them.
    source.resolve = [atlas = std::move(atlas)](const WexorNativeGame::WexorNativeUiCustomTextureRequest& request) {
        ::Wexor::Renderer::VavareTextureRequest packRequest;
        packRequest.width = request.width;
        packRequest.height = request.height;
        packRequest.format = request.format;
        packRequest.native = request.nativeBytes;
        packRequest.rgba8 = request.pixels;
        const ::Wexor::Renderer::VavareTextureResolveResult result =
            ::Wexor::Renderer::VavareTexturePackRuntime::Instance().ResolveOrQueue(packRequest);
        NativeTexturePackAnswer answer;
        answer.queued = result.status == ::Wexor::Renderer::VavareResolveStatus::Pending;
        // A ready result without pixels sets neither image nor queued, so the choice falls through
        // to the atlas.
        if (result.status == ::Wexor::Renderer::VavareResolveStatus::Ready && result.replacement &&
            result.replacement->pixels) {
            answer.image = NativeUiCustomTexture{.kind = 2,
                                                 .width = static_cast<int>(result.replacement->width),
                                                 .height = static_cast<int>(result.replacement->height),
                                                 .pixels = result.replacement->pixels};
        }
        return ChooseCustomUiTexture(answer, request.nativeBytes, atlas);
    };
    source.generation = [] { return ::Wexor::Renderer::VavareTexturePackRuntime::Instance().Generation(); };
    return source;
}

}  // namespace WexorA32Window
