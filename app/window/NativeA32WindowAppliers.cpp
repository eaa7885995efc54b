/*
 * Makes small presentation decisions from values passed in: the scene's aspect expansion, whether
 * an atlas fits its native size, which texture replaces a UI image, and how the rain setting is
 * packed. The functions do not call one another, and UpdateSceneAspect is the one that writes to
 * its caller's state.
 */
#include "app/window/NativeA32WindowAppliers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace WexorA32Window {

namespace {

constexpr float kNativeAspect = 5.0f / 3.0f;

// The native aspect moved by `steps` units in the last place.
float AspectSteps(int steps) {
    // Near 5/3 one step is 2^-23, so eight steps move the value by roughly a millionth.
    float value = kNativeAspect;
    const float toward = steps > 0 ? INFINITY : 0.0f;
    for (int i = 0; i < std::abs(steps); ++i) {
        value = std::nextafter(value, toward);
    }
    return value;
}

}  // namespace

void UpdateSceneAspect(NativeSceneProjectionState& scene, std::uint32_t width, std::uint32_t height) {
    // Raising 0 to 1 avoids a division by zero; a 0 by 0 output counts as aspect 1.
    const float aspect =
        static_cast<float>(std::max<std::uint32_t>(width, 1)) / static_cast<float>(std::max<std::uint32_t>(height, 1));
    // The narrow band around 5/3 keeps a mere rounding difference from switching the expansion on.
    static const float upper = AspectSteps(8);
    static const float lower = AspectSteps(-8);
    scene.nativeAspect = kNativeAspect;
    scene.outputAspect = aspect;
    // Written first so that a return to the native aspect clears an earlier expansion.
    scene.horizontalExpansion = 1.0f;
    scene.verticalExpansion = 1.0f;
    scene.aspectMode = 0;
    if (!std::isnormal(aspect) || aspect <= 0.0f) {
        scene.aspectValid = 0;
        return;
    }
    scene.aspectValid = 1;
    // 1920 by 1080 gives a horizontal expansion of about 1.067; 4:3 gives a vertical one of 1.25.
    if (aspect > upper) {
        scene.aspectMode = 1;
        scene.horizontalExpansion = aspect / kNativeAspect;
    } else if (aspect < lower) {
        scene.aspectMode = 2;
        scene.verticalExpansion = kNativeAspect / aspect;
    }
}

bool IsHdAtlasSizeValid(int width, int height, std::uint16_t nativeWidth, std::uint16_t nativeHeight) {
    // The zero test must precede the remainder.
    if (width <= 0 || height <= 0 || nativeWidth == 0 || width % nativeWidth != 0) {
        return false;
    }
    // With a whole width factor, equal cross products force the same factor on the height: 256 by
    // 128 accepts 512 by 256 but not 512 by 128. The 64-bit products cannot overflow.
    return static_cast<std::int64_t>(width) * nativeHeight == static_cast<std::int64_t>(nativeWidth) * height;
}

NativeUiCustomTexture ChooseCustomUiTexture(const NativeTexturePackAnswer& pack,
                                            std::span<const std::uint8_t> nativeBytes, const NativeHdUiAtlas& atlas) {
    if (pack.image) {
        NativeUiCustomTexture texture = *pack.image;
        texture.kind = 2;
        return texture;
    }
    // A queued pack image holds its place without pixels, so a matching atlas is not used
    // meanwhile.
    if (pack.queued) {
        return {.kind = 1, .width = 0, .height = 0, .pixels = nullptr};
    }
    // The sizes must match before std::equal, which reads as many atlas bytes as there are native
    // bytes.
    const bool atlasMatches = atlas.pixels && !atlas.pixels->empty() &&
                              nativeBytes.size() == atlas.nativeBytes.size() &&
                              std::equal(nativeBytes.begin(), nativeBytes.end(), atlas.nativeBytes.begin());
    if (atlasMatches) {
        return {.kind = 2, .width = atlas.width, .height = atlas.height, .pixels = atlas.pixels};
    }
    return {};
}

std::uint32_t PackedTopScreenRainSetting(bool topScreenProfile, const WexorNativeGame::TopScreenUiConfig& config) {
    if (!topScreenProfile) {
        // Equals 100 percent density with the 3D rain bit clear in the layout below; 50 percent
        // with 3D rain packs to 0x320001.
        return 0x640000;
    }
    return static_cast<std::uint32_t>(config.rain_3d_density_percent) * 65536u + (config.rain_3d ? 1u : 0u);
}

}  // namespace WexorA32Window
