#pragma once

// The art the integrated gameplay HUD draws with: each drawable asset, named by a small key, bound to a
// texture of the game's own namespace and a rectangle of that texture's atlas. The catalog refuses a
// binding that is not the game's texture, does not fit its atlas or repeats a key; the verified catalog
// cuts hearts and icons from the pause top page, item icons and digits from the pause-shared atlases, and
// leaves out whatever a source cannot give.

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {

enum class WexorHudAssetKind : std::uint8_t {
    // Index: the fill in sixteenths (0 to 16), plus 256 for the alternate heart set.
    Heart = 0,
    // Index: the frame variant (0 or 1).
    MagicFrame = 1,
    MagicFill = 2,
    CurrencyIcon = 3,
    SmallKeyIcon = 4,
    // Index: the button (0 to 4).
    ButtonFrame = 5,
    // Index: the `ItemId`.
    ItemIcon = 6,
    // Index: number-glyph profile × 20 + style × 10 + digit.
    Digit = 7,
};

inline constexpr std::uint16_t kWexorHudAlternateHeartIndex = 256;

struct WexorHudAssetKey {
    WexorHudAssetKind kind = WexorHudAssetKind::Heart;
    std::uint16_t index = 0;

    friend bool operator==(const WexorHudAssetKey&, const WexorHudAssetKey&) = default;
};

struct WexorHudAssetBinding {
    WexorHudAssetKey key;
    UiTextureIdentity texture;
    UiRect region;  // in atlas pixels
    std::uint16_t atlas_width = 0;
    std::uint16_t atlas_height = 0;
};

// An ordered list of bindings with unique keys.
class WexorHudAssetCatalog {
public:
    // Refuses, in this order, a texture outside the "wexor/" namespace, a region that is empty or not
    // inside its atlas, and a key already bound; the refusal's message goes to `error` when one is given.
    bool Add(WexorHudAssetBinding binding, std::string* error = nullptr);
    // The binding of the key; null when none.
    const WexorHudAssetBinding* Find(WexorHudAssetKey key) const;
    std::size_t Size() const { return bindings_.size(); }
    const std::vector<WexorHudAssetBinding>& Bindings() const { return bindings_; }

private:
    std::vector<WexorHudAssetBinding> bindings_;
};

// The three pause-shared textures the HUD is cut from.
struct WexorHudTextureSources {
    UiTextureIdentity hud_atlas;  // the pause top-page texture
    UiTextureIdentity item_icons;
    UiTextureIdentity number_glyphs;
};

// Both addresses and the key of each of the three identities are equal.
bool SameWexorHudTextureSources(const WexorHudTextureSources& a, const WexorHudTextureSources& b);

// The currency and small-key icons and both heart sets from `hud_atlas`, every item icon on its atlas and
// every available digit; a source outside the "wexor/" namespace gives nothing, and a refused binding is
// left out without a word.
WexorHudAssetCatalog BuildVerifiedWexorHudAssetCatalog(const WexorHudTextureSources& sources);

}  // namespace wexor::ui
