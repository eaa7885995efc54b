/*
 * Turns one HUD content snapshot into primitives on the caller's list. The element functions
 * decide what exists and where it goes, reading the layout, and hand each piece to a HudBuilder
 * that lives for one call. The builder resolves the asset key through the catalog, crops the piece
 * to its fill and keeps the counts that are returned at the end. Its success result also steers
 * control: a button whose icon was not found gets no ammo digits.
 */
#include "game/ui/integrated/OrbinGameplayHudPresentation.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace wexor::ui {
namespace {

constexpr UiColor kWhite{};
// A button whose extra byte is 255 is drawn faded.
constexpr float kFadedButtonAlpha = 70.0f / 255.0f;
constexpr std::uint8_t kMaxCounterValue = 99;
constexpr std::uint32_t kCounterTensQuad = 10;
constexpr std::uint32_t kCounterOnesQuad = 11;
// Ammo digits are numbered from 100 in steps of 10 per button, which keeps them apart from the
// small-key digits 10 and 11. Button 2 uses 120 for tens and 121 for ones.
constexpr std::uint32_t kAmmoQuadBase = 100;
constexpr std::uint32_t kAmmoQuadStride = 10;
// Item ids above this have no icon a button shows.
constexpr std::uint8_t kLastButtonIconItem = 253;

// One element to draw: where, how, and which share of its width (0..1; NaN draws nothing).
struct HudElement {
    WexorHudAssetKey key;
    UiPrimitiveRole role = 0;
    std::uint32_t layer = 0;
    std::uint32_t source_quad = 0;
    UiRect destination;
    UiColor color;
    float fill = 1.0f;
};

float ClampFill(float fill) {
    // The order of the comparisons matters: NaN fails the first test and gives 0, where std::clamp
    // would let it through.
    return fill > 0.0f ? (fill < 1.0f ? fill : 1.0f) : 0.0f;
}

// Appends the element through its binding; counts it as appended or as a missing asset.
class HudBuilder {
public:
    HudBuilder(const WexorHudAssetCatalog& catalog, std::vector<UiPrimitive>& primitives)
        : catalog_(catalog), primitives_(primitives) {}

    // Returns whether the asset was found, not whether anything is visible: a fill of 0 still
    // appends a primitive of zero width and counts it.
    bool Append(const HudElement& element) {
        const WexorHudAssetBinding* binding = catalog_.Find(element.key);
        if (binding == nullptr) {
            // Nothing is appended for an unbound key, so the caller can go on with the next
            // element.
            ++stats_.missing_assets;
            return false;
        }
        const float fill = ClampFill(element.fill);
        const float atlas_width = binding->atlas_width;
        const float atlas_height = binding->atlas_height;
        UiPrimitive primitive;
        primitive.subsystem = UiSubsystem::GameplayHud;
        primitive.role = element.role;
        primitive.source_quad = element.source_quad;
        primitive.texture = binding->texture;
        primitive.destination = element.destination;
        primitive.destination.width *= fill;
        primitive.uv = {binding->region.x / atlas_width, binding->region.y / atlas_height,
                        binding->region.width / atlas_width * fill, binding->region.height / atlas_height};
        primitive.color = element.color;
        primitive.layer = element.layer;
        primitives_.push_back(std::move(primitive));
        ++stats_.appended;
        return true;
    }

    void CountMissingInput() { ++stats_.missing_inputs; }
    const OrbinGameplayHudBuildStats& Stats() const { return stats_; }

private:
    // Both references are borrowed, so the catalog and the list must outlive the builder.
    const WexorHudAssetCatalog& catalog_;
    std::vector<UiPrimitive>& primitives_;
    OrbinGameplayHudBuildStats stats_;
};

WexorHudAssetKey DigitKey(std::uint8_t profile, unsigned digit) {
    // Each profile owns a block of 20 indices: profile 4 with digit 7 gives 4 * 20 + 7 = 87.
    return {WexorHudAssetKind::Digit, static_cast<std::uint16_t>(profile * 20u + digit)};
}

bool HiddenByGame(const UiContentValue<std::uint16_t>& mode) {
    // An unknown mode does not hide the HUD.
    return mode.IsValid() && (mode.value == 1 || mode.value == 2 || mode.value == 52);
}

void AppendHearts(HudBuilder& builder, const UiHudContentSnapshot& content, const OrbinGameplayHudLayout& layout) {
    // Capacity and health are needed together; without either the whole row is skipped and counted
    // as one missing input, not one per heart.
    if (!content.heart_capacity.IsValid() || !content.health.IsValid()) {
        builder.CountMissingInput();
        return;
    }
    // Read as signed, so 0xFFFF is -1 and every heart comes out empty.
    const int health = static_cast<std::int16_t>(content.health.value);
    const bool alternate = content.hearts_alternate.IsValid() && content.hearts_alternate.value != 0;
    const unsigned per_row = layout.hearts_per_row;
    for (unsigned i = 0; i < content.heart_capacity.value; ++i) {
        // A heart holds 16 units of health. With health 40 and capacity 4 the fills are 16, 16, 8
        // and 0.
        const int fill = std::clamp(health - 16 * static_cast<int>(i), 0, 16);
        // A row length of 0 means a single endless row and avoids dividing by zero. With 10 per
        // row, heart 12 falls in column 2 of row 1.
        const unsigned column = per_row == 0 ? i : i % per_row;
        const unsigned row = per_row == 0 ? 0 : i / per_row;
        // The fill itself selects the picture, 0 to 16, and the alternate set sits at a fixed
        // offset above it.
        const auto index = static_cast<std::uint16_t>(fill + (alternate ? kWexorHudAlternateHeartIndex : 0));
        builder.Append({{WexorHudAssetKind::Heart, index},
                        1,
                        10,
                        i,
                        {layout.heart_origin.x + layout.heart_step.x * static_cast<float>(column),
                         layout.heart_origin.y + layout.heart_step.y * static_cast<float>(row), layout.heart_size.width,
                         layout.heart_size.height},
                        kWhite});
    }
}

void AppendMagic(HudBuilder& builder, const UiHudMagicContent& magic, const OrbinGameplayHudLayout& layout) {
    const bool acquired = magic.acquired.IsValid() && magic.acquired.value != 0;
    const int capacity = static_cast<std::int16_t>(magic.capacity.value);
    // The capacity test also protects the division below, and it comes before the frame so that no
    // empty frame is drawn for an unusable meter.
    if (!acquired || !magic.amount.IsValid() || !magic.capacity.IsValid() || capacity < 1) return;
    const auto variant = static_cast<std::uint16_t>(magic.extended.IsValid() ? magic.extended.value : 0);
    builder.Append({{WexorHudAssetKind::MagicFrame, variant}, 2, 10, 0, layout.magic_frame, kWhite});
    // An amount of 128 or more reads as negative and empties the meter.
    const int amount = static_cast<std::int8_t>(magic.amount.value);
    // Amount 24 of capacity 48 gives a fill of 0.5; a negative ratio or one above 1 is clamped by
    // the builder.
    builder.Append({{WexorHudAssetKind::MagicFill, 0},
                    3,
                    11,
                    0,
                    layout.magic_fill,
                    kWhite,
                    static_cast<float>(amount) / static_cast<float>(capacity)});
}

void AppendCurrency(HudBuilder& builder, const UiHudContentSnapshot& content, const OrbinGameplayHudLayout& layout) {
    if (!content.currency.IsValid()) return;
    builder.Append({{WexorHudAssetKind::CurrencyIcon, 0}, 4, 20, 0, layout.currency_icon, kWhite});
    // The clamp keeps every digit in 0..9 for DigitKey: 1234 shows 999 and a negative value shows
    // 000. Leading zeros are kept, so 57 shows 057.
    const int value = std::clamp(static_cast<int>(static_cast<std::int16_t>(content.currency.value)), 0, 999);
    const unsigned digits[3] = {static_cast<unsigned>(value / 100), static_cast<unsigned>(value / 10 % 10),
                                static_cast<unsigned>(value % 10)};
    const UiRect& box = layout.currency_digits;
    const float width = box.width / 3.0f;
    for (unsigned k = 0; k < 3; ++k) {
        builder.Append({DigitKey(layout.currency_digit_profile, digits[k]),
                        6,
                        30,
                        k,
                        {box.x + static_cast<float>(k) * width, box.y, width, box.height},
                        kWhite});
    }
}

// One digit in the box's right half below 10, else tens in the left half and ones in the right; values
// above 99 show 99.
struct CounterStyle {
    // The defaults serve the small-key counter; ammo counters pass their own role, quads and
    // colour.
    UiPrimitiveRole role = 6;
    std::uint32_t tens_quad = kCounterTensQuad;
    std::uint32_t ones_quad = kCounterOnesQuad;
    UiColor color;
};

void AppendCounter(HudBuilder& builder, std::uint8_t count, const UiRect& box, std::uint8_t profile,
                   const CounterStyle& style) {
    // Limiting to 99 first keeps the tens at one digit; 120 would otherwise give 12, which is not
    // a digit's index.
    const unsigned value = std::min<unsigned>(count, kMaxCounterValue);
    const float width = box.width / 2.0f;
    if (value >= 10) {
        builder.Append({DigitKey(profile, value / 10),
                        style.role,
                        30,
                        style.tens_quad,
                        {box.x, box.y, width, box.height},
                        style.color});
    }
    // The ones digit keeps its place whether or not tens are drawn: in a 16 wide box, 7 appears
    // only at x + 8.
    builder.Append({DigitKey(profile, value % 10),
                    style.role,
                    30,
                    style.ones_quad,
                    {box.x + width, box.y, width, box.height},
                    style.color});
}

void AppendSmallKeys(HudBuilder& builder, const UiHudContentSnapshot& content, const OrbinGameplayHudLayout& layout) {
    // A count of 128 or more drops the icon as well as the digits.
    if (!content.small_keys.IsValid() || content.small_keys.value >= 128) return;
    builder.Append({{WexorHudAssetKind::SmallKeyIcon, 0}, 5, 20, 0, layout.key_icon, kWhite});
    AppendCounter(builder, content.small_keys.value, layout.key_digits, layout.counter_digit_profile, {});
}

void AppendButton(HudBuilder& builder, const UiHudButtonContent& button, std::size_t i,
                  const OrbinGameplayHudLayout& layout) {
    float alpha = 1.0f;
    if (!button.extra.IsValid()) {
        // An unknown extra byte is counted, but the button is still drawn at full strength.
        builder.CountMissingInput();
    } else if (button.extra.value == 255) {
        alpha = kFadedButtonAlpha;
    }
    const UiColor color{1.0f, 1.0f, 1.0f, alpha};
    const auto quad = static_cast<std::uint32_t>(i);
    // The frame goes first, so a button with no usable item still shows its frame. Frame, icon and
    // ammo share one colour and therefore fade together.
    builder.Append(
        {{WexorHudAssetKind::ButtonFrame, static_cast<std::uint16_t>(i)}, 7, 20, quad, layout.button_frames[i], color});
    if (!button.item.IsValid()) {
        builder.CountMissingInput();
        return;
    }
    const auto item = static_cast<std::uint8_t>(button.item.value);
    // Items 254 and 255 leave the frame empty and are not counted as missing.
    if (item > kLastButtonIconItem) return;
    // Ammo digits depend on the icon, so a missing icon asset stops the button here.
    if (!builder.Append({{WexorHudAssetKind::ItemIcon, item}, 8, 21, quad, layout.button_icons[i], color})) return;
    if (!button.ammo.IsValid() || button.ammo.value >= 128) return;
    const CounterStyle style{9, kAmmoQuadBase + kAmmoQuadStride * quad, kAmmoQuadBase + 1 + kAmmoQuadStride * quad,
                             color};
    AppendCounter(builder, button.ammo.value, layout.button_ammo[i], layout.counter_digit_profile, style);
}

}  // namespace

OrbinGameplayHudBuildStats AppendOrbinGameplayHudPresentation(const UiHudContentSnapshot& content,
                                                              const WexorHudAssetCatalog& catalog,
                                                              const OrbinGameplayHudLayout& layout,
                                                              std::vector<UiPrimitive>& primitives) {
    // A hidden HUD returns all-zero counts and leaves the list untouched.
    if (HiddenByGame(content.hud_visibility_mode)) return {};
    HudBuilder builder(catalog, primitives);
    AppendHearts(builder, content, layout);
    AppendMagic(builder, content.magic, layout);
    AppendCurrency(builder, content, layout);
    AppendSmallKeys(builder, content, layout);
    for (std::size_t i = 0; i < content.buttons.size(); ++i)
        AppendButton(builder, content.buttons[i], i, layout);
    return builder.Stats();
}

}  // namespace wexor::ui
