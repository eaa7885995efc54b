/*
 * Builds the list of HUD art from up to three source textures. Each source that passes the
 * namespace check goes to its own helper, which turns fixed positions or atlas records into
 * bindings and hands them to `Add`. `Add` is the single gate into the list, so the bounds and
 * unique-key rules hold for built-in and caller-supplied bindings alike. Lookups scan the list in
 * order.
 */
#include "game/ui/integrated/WexorHudAssetCatalog.h"

#include <algorithm>
#include <utility>

#include "game/ui_model/resources/WexorItemIconAtlas.h"
#include "game/ui_model/resources/WexorNumberGlyphAtlas.h"
#include "runtime/guest/common/ErrorText.h"

namespace wexor::ui {
namespace {

using WexorNativeGame::Fail;

// Written as negated comparisons so that a NaN or infinite region is refused like any other that does not
// fit; for finite values these are the plain bounds.
bool RegionInsideAtlas(const WexorHudAssetBinding& binding) {
    const UiRect& region = binding.region;
    const float width = binding.atlas_width;
    const float height = binding.atlas_height;
    if (binding.atlas_width == 0 || binding.atlas_height == 0) return false;
    if (!(region.width > 0.0f) || !(region.height > 0.0f)) return false;
    if (!(region.x >= 0.0f) || !(region.y >= 0.0f)) return false;
    return region.x + region.width <= width && region.y + region.height <= height;
}

// A texture that keeps its key but moves to another address counts as different.
bool SameIdentity(const UiTextureIdentity& a, const UiTextureIdentity& b) {
    return a.object_address == b.object_address && a.data_address == b.data_address && a.key == b.key;
}

// The pause top page (512 × 256) holds the two icons at y 96 and a column of heart images at x 240: the
// alternate set from y 0, the normal set from y 80, one 16-pixel row per four fills (fill 0 alone).
constexpr std::uint16_t kPauseTopPageWidth = 512;
constexpr std::uint16_t kPauseTopPageHeight = 256;
constexpr std::uint16_t kItemIconAtlasSize = 512;
constexpr std::uint16_t kNumberGlyphAtlasWidth = 256;
constexpr std::uint16_t kNumberGlyphAtlasHeight = 128;
// The last fill, not the count: the loop below includes it, giving 17 bindings per heart set.
constexpr std::uint16_t kHeartFills = 16;

float HeartRowY(std::uint16_t fill) {
    // Adding 12 before masking rounds up to the next row: fill 0 gives 12, row 0; fill 1 gives 16
    // and fill 4 gives 28, both row 16; fill 5 gives 32, row 32; fill 16 gives 76, row 64. The
    // five rows take 80 pixels, which is why the normal set starts at y 80.
    return static_cast<float>((4u * fill + 12u) & 0x70u);
}

void AddFromPauseTopPage(WexorHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    const auto add = [&](WexorHudAssetKind kind, std::uint16_t index, UiRect region) {
        catalog.Add({{kind, index}, atlas, region, kPauseTopPageWidth, kPauseTopPageHeight});
    };
    add(WexorHudAssetKind::CurrencyIcon, 0, {128.0f, 96.0f, 18.0f, 18.0f});
    add(WexorHudAssetKind::SmallKeyIcon, 0, {152.0f, 96.0f, 18.0f, 18.0f});
    for (std::uint16_t fill = 0; fill <= kHeartFills; ++fill) {
        add(WexorHudAssetKind::Heart, fill, {240.0f, 80.0f + HeartRowY(fill), 12.0f, 12.0f});
        // The alternate set takes indices 256 to 272, clear of the normal 0 to 16; overlapping
        // indices would be refused as duplicates.
        add(WexorHudAssetKind::Heart, static_cast<std::uint16_t>(kWexorHudAlternateHeartIndex + fill),
            {240.0f, HeartRowY(fill), 12.0f, 12.0f});
    }
}

void AddItemIcons(WexorHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    for (const WexorItemIconAtlasRegionRecord& record : WexorItemIconAtlasRegions()) {
        // An item skipped here has no binding, so `Find` returns null for it.
        if (record.availability != WexorItemIconAvailability::OnAtlas) continue;
        catalog.Add({{WexorHudAssetKind::ItemIcon, static_cast<std::uint16_t>(record.item)},
                     atlas,
                     {static_cast<float>(record.x), static_cast<float>(record.y), static_cast<float>(record.width),
                      static_cast<float>(record.height)},
                     kItemIconAtlasSize,
                     kItemIconAtlasSize});
    }
}

void AddDigits(WexorHudAssetCatalog& catalog, const UiTextureIdentity& atlas) {
    for (const WexorNumberGlyphAtlasRegionRecord& record : WexorNumberGlyphAtlasRegions()) {
        if (record.availability != WexorNumberGlyphAvailability::Available) continue;
        // Profile 1, style 1, digit 7 gives 20 + 10 + 7 = 37. Indices stay distinct as long as
        // style is 0 or 1 and digit is 0 to 9.
        const auto index = static_cast<std::uint16_t>(record.profile * 20 + record.style * 10 + record.digit);
        catalog.Add({{WexorHudAssetKind::Digit, index},
                     atlas,
                     {static_cast<float>(record.x), static_cast<float>(record.y), static_cast<float>(record.width),
                      static_cast<float>(record.height)},
                     kNumberGlyphAtlasWidth,
                     kNumberGlyphAtlasHeight});
    }
}

}  // namespace

// All checks come before the insertion, so a refused binding leaves the catalog as it was.
bool WexorHudAssetCatalog::Add(WexorHudAssetBinding binding, std::string* error) {
    if (!IsWexorHudTextureIdentity(binding.texture)) {
        return Fail(error, "HUD asset is not owned by the wexor namespace");
    }
    if (!RegionInsideAtlas(binding)) return Fail(error, "HUD asset region is outside its WexOR atlas");
    if (Find(binding.key) != nullptr) return Fail(error, "duplicate WexOR HUD asset key");
    bindings_.push_back(std::move(binding));
    return true;
}

const WexorHudAssetBinding* WexorHudAssetCatalog::Find(WexorHudAssetKey key) const {
    const auto found = std::find_if(bindings_.begin(), bindings_.end(),
                                    [&](const WexorHudAssetBinding& binding) { return binding.key == key; });
    // Points into the vector's storage: a later successful `Add` may reallocate it and leave the
    // pointer dangling, so look the key up again after adding.
    return found == bindings_.end() ? nullptr : &*found;
}

bool SameWexorHudTextureSources(const WexorHudTextureSources& a, const WexorHudTextureSources& b) {
    return SameIdentity(a.hud_atlas, b.hud_atlas) && SameIdentity(a.item_icons, b.item_icons) &&
           SameIdentity(a.number_glyphs, b.number_glyphs);
}

// The sources are independent, so one that fails the check costs only its own assets. No helper
// binds the magic or button-frame kinds, so finding those in the result gives null.
WexorHudAssetCatalog BuildVerifiedWexorHudAssetCatalog(const WexorHudTextureSources& sources) {
    WexorHudAssetCatalog catalog;
    if (IsWexorHudTextureIdentity(sources.hud_atlas)) AddFromPauseTopPage(catalog, sources.hud_atlas);
    if (IsWexorHudTextureIdentity(sources.item_icons)) AddItemIcons(catalog, sources.item_icons);
    if (IsWexorHudTextureIdentity(sources.number_glyphs)) AddDigits(catalog, sources.number_glyphs);
    return catalog;
}

}  // namespace wexor::ui
