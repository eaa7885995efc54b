// What the grass rule tabs share: the mask tags of the catalog and the texture labels.

#include "frelk/wexor/settings_panel/GrassRuleTabs.h"

#include <cstdarg>
#include <cstdio>

#include "GrassRuleText.h"

namespace Frelk::Wexor {

namespace {

// Returns string literals, so a catalog tag may hold the pointer for as long as it likes.
// Automatic and any unlisted value share the default.
const char* MaskModeTag(GrassMaskMode mode) {
    switch (mode) {
        case GrassMaskMode::Custom:
            return "MASK custom";
        case GrassMaskMode::Off:
            return "MASK off";
        default:
            return "MASK auto";
    }
}

}  // namespace

const char* MaskTag(const std::vector<GrassMaskRule>& masks, const GrassTextureSelector& texture) {
    const GrassMaskRule* rule = FindGrassMaskRule(masks, texture.Rgba8Hash, texture.Width, texture.Height);
    return MaskModeTag(rule != nullptr ? rule->Mode : GrassMaskMode::Automatic);
}

// Duplicates are not filtered: an observed overlay that has a rule is appended once from each
// loop. The second loop is needed for rules whose texture is not in the current scene.
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& working,
                    const std::vector<GrassOverlayFootprint>& footprints) {
    for (const GrassOverlayFootprint& footprint : footprints) {
        const GrassTextureSelector& overlay = footprint.mask;
        tags.push_back({overlay.Rgba8Hash, overlay.Width, overlay.Height, MaskTag(working.Masks, overlay)});
    }
    for (const GrassMaskRule& mask : working.Masks) {
        const GrassTextureSelector& target = mask.Rule.Target;
        tags.push_back({target.Rgba8Hash, target.Width, target.Height, MaskModeTag(mask.Mode)});
    }
}

// For callers that have not already fetched the observed overlays this frame.
void AppendMaskTags(std::vector<TextureCatalogTag>& tags, const InteractiveGrassSettings& working) {
    AppendMaskTags(tags, working, GrassSceneBridge::Instance().ObservedMasks());
}

// Other selector fields do not take part, so selectors built in different places still match.
bool SameTexture(const GrassTextureSelector& a, const GrassTextureSelector& b) {
    return a.Rgba8Hash == b.Rgba8Hash && a.Width == b.Width && a.Height == b.Height;
}

std::string TextureTripleLabel(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    // Hash 0x1A2B at 64 by 32 gives "0000000000001A2B | 64x32".
    return FormatStatus("%016llX | %ux%u", static_cast<unsigned long long>(hash), unsigned{width}, unsigned{height});
}

std::string FormatStatus(const char* fmt, ...) {
    // Longer results are cut to 255 characters; vsnprintf still terminates them, so the conversion
    // to a string is well defined.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

}  // namespace Frelk::Wexor
