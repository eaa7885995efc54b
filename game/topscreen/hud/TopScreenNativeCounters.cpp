/*
 * Reads the currency, dungeon key and ammunition counts from guest memory and appends them as
 * glyph quads. The currency comes first because it does not depend on the item renderer owner;
 * when that owner is 0 the keys and ammunition are skipped and the call still succeeds. All three
 * counts can go through the same digit writer, but an ammunition slot prefers the game's own
 * counter quads when it has them. A failed read stops the sequence with an error, and primitives
 * appended before it stay in the list.
 */
#include "game/topscreen/hud/TopScreenNativeCounters.h"

#include <algorithm>
#include <array>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/hud/TopScreenDungeonKeyGate.h"
#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/hud/TopScreenHudRendererQuad.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr float kGlyphTextureWidth = 256.0f;
constexpr float kGlyphTextureHeight = 128.0f;
// Ten digits side by side take 120 of the sheet's 256 texels.
constexpr float kGlyphWidth = 12.0f;

// One row of digits in the glyph sheet: its height and its top, both in texels.
struct DigitStyle {
    float height = 0.0f;
    float row = 0.0f;
};
// Indexed by style. The digit writer gives styles 0 to 3 two places and the rest three, so the
// order of the entries matters. Style 7 uses the same glyphs as style 4.
constexpr std::array<DigitStyle, 8> kDigitStyles = {
    {{12, 0}, {12, 12}, {14, 24}, {14, 42}, {21, 60}, {21, 84}, {21, 108}, {21, 60}}};

constexpr std::uint32_t kCurrency = 0x005879A0;
constexpr std::uint32_t kWalletUpgrades = 0x00587A10;
constexpr std::uint32_t kWalletMask = 0x0053CBD4;
constexpr std::uint32_t kWalletShift = 0x0053CB20;
constexpr std::uint32_t kWalletCapacities = 0x0053CC04;
constexpr std::uint32_t kSceneWord = 0x005043E0;
constexpr std::uint32_t kItemRendererOwner = 0x0050AF48;

// Offsets in the item renderer owner.
constexpr std::uint32_t kSlotCount = 0x224;
constexpr std::uint32_t kSlotEnabled = 0x435;
constexpr std::uint32_t kSlotCounts = 0x32C;
constexpr std::uint32_t kSlotSourceCounters = 0x10;
// The kind of source counter the game draws as digits itself.
constexpr std::uint32_t kDigitCounterKind = 8;

// `row` indexes the touch row offsets and is not the slot number: slot 0 takes row 2.
struct AmmoSlot {
    std::size_t row;
    float x;
    float y;
};
// The four positions form a diamond around (358, 44).
constexpr std::array<AmmoSlot, 4> kAmmoSlots = {{{2, 382, 44}, {3, 358, 68}, {0, 358, 20}, {1, 334, 44}}};

bool AppendCurrency(NativeA32Memory& memory, const wexor::ui::UiTextureIdentity& texture,
                    std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error) {
    std::uint16_t currency = 0;
    std::uint32_t upgrades = 0;
    std::uint32_t mask = 0;
    std::uint8_t shift = 0;
    if (!memory.Read16(kCurrency, &currency) || !memory.Read32(kWalletUpgrades, &upgrades) ||
        !memory.Read32(kWalletMask, &mask) || !memory.Read8(kWalletShift, &shift)) {
        return Fail(error, "cannot read native TopScreen quillet count");
    }
    // A shift by 32 or more leaves nothing, as the console's register shift does.
    const std::uint32_t wallet = (shift < 32 ? (upgrades & mask) >> shift : 0u) & 3u;
    std::uint16_t capacity = 0;
    // The mask with 3 keeps the index within four 16-bit entries; wallet 2 reads 4 bytes into the
    // table.
    if (!memory.Read16(kWalletCapacities + 2 * wallet, &capacity)) {
        return Fail(error, "cannot read native TopScreen wallet capacity");
    }
    // Read as signed and raised to zero, so a stored 0xFFFF, which is −1, shows as 0.
    const auto value = static_cast<std::uint32_t>(std::max<std::int16_t>(static_cast<std::int16_t>(currency), 0));
    // A count at or above the wallet's capacity switches to another glyph row of the same height.
    const std::uint8_t style = value >= capacity ? 5 : 4;
    // The digit writer keeps three places and fills them from the right, 8.5 apart at this scale.
    // These starts cancel the empty places, so the leading digit lands at 24: 7 + 17, 15.5 + 8.5
    // or 24 + 0.
    const float x = value < 10 ? 7.0f : value < 100 ? 15.5f : 24.0f;
    const std::size_t first = primitives.size();
    AppendTopScreenCounterDigits(kCurrency, value, style, x, 217.0f, 0.85f, texture, primitives);
    // Starts at the old size, so only the digits just appended are recoloured. A count of zero is
    // dimmed to 0.3.
    for (std::size_t i = first; i < primitives.size(); ++i) {
        primitives[i].color.a = value < 1 ? 0.3f : 1.0f;
    }
    return true;
}

// The game's own counter for an ammunition slot, its quads moved to the slot; false in `*drawn` when the
// counter is of the digit kind or has nothing to draw.
bool AppendSpecialCounter(NativeA32Memory& memory, std::uint32_t counter, float x, float y, float hudScale,
                          const wexor::ui::UiTextureIdentity& texture, std::vector<wexor::ui::UiPrimitive>& primitives,
                          bool* drawn, std::string* error) {
    *drawn = false;
    std::uint32_t kind = 0;
    std::uint32_t quads = 0;
    std::uint32_t renderer = 0;
    TopScreenRendererStreams streams;
    // The record holds the kind, the quad count and the renderer in its first three words. The
    // streams are read only for a non-zero renderer, so an absent one is not a failure.
    if (!memory.Read32(counter, &kind) || !memory.Read32(counter + 4, &quads) ||
        !memory.Read32(counter + 8, &renderer) ||
        (renderer != 0 && !ReadTopScreenRendererStreams(memory, renderer, &streams))) {
        return Fail(error, "cannot read native TopScreen source-counter owner");
    }
    // Success with `*drawn` still false makes the caller write plain digits instead. Refusing zero
    // streams here matters because the quad reader would read from them.
    if (kind == kDigitCounterKind || quads == 0 || renderer == 0 || streams.uvs == 0 || streams.colours == 0 ||
        streams.translations == 0) {
        return true;
    }
    streams.positions = 0;  // placed by the translation alone
    *drawn = true;
    // The guest's quad count is cut to two, the number of places the layout below has.
    for (std::uint32_t j = 0; j < std::min<std::uint32_t>(quads, 2); ++j) {
        TopScreenRendererQuad quad;
        if (!ReadTopScreenRendererQuad(memory, streams, j, &quad)) {
            return Fail(error, "cannot read native TopScreen special counter quad");
        }
        TopScreenHudPrimitiveFill fill;
        fill.role = 9;
        fill.owner_address = kTopScreenHudButtonsOwner;
        fill.descriptor_address = counter;
        fill.source_quad = j;
        // Quad 0 sits 7 to the right of quad 1. The translation is divided by the HUD scale
        // because the later scale pass multiplies positions again: 6 at scale 2 goes in as 3 and
        // comes out as 6.
        fill.destination = {x + 7.0f * static_cast<float>(1 - static_cast<int>(j)) + quad.translation[0] / hudScale,
                            y + quad.translation[1] / hudScale, 7.7f, 8.4f};
        fill.uv = TopScreenRendererQuadUv(quad);
        fill.color = {quad.color[0], quad.color[1], quad.color[2], quad.color[3]};
        fill.layer = 14;
        // A fully transparent quad is still appended, but hidden.
        fill.visible = quad.color[3] != 0.0f;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    return true;
}

bool AppendAmmunition(NativeA32Memory& memory, std::uint32_t owner, const TopScreenTouchRowOffsets& rowOffsets,
                      const wexor::ui::UiTextureIdentity& texture, std::vector<wexor::ui::UiPrimitive>& primitives,
                      std::string* error, const TopScreenUiConfig* config, const TopScreenExtendedInputFrame* input) {
    std::uint32_t slotCount = 0;
    if (!memory.Read32(owner + kSlotCount, &slotCount)) {
        return Fail(error, "cannot read native TopScreen ammo slot count");
    }
    const bool restoration = config != nullptr && config->hud_layout == TopScreenHudLayout::Restoration;
    // Without an input frame the flag counts as clear.
    const bool upperSlots = input != nullptr && (input->flags[2] & 1u) != 0;
    // A missing config or a scale of zero or less gives 1, so the counter quads can divide by it.
    const float hudScale = config != nullptr && config->hud_scale > 0.0f ? config->hud_scale : 1.0f;
    // Bounded by the table as well as by the guest's count, so a large count cannot index past the
    // four slots.
    for (std::uint32_t i = 0; i < kAmmoSlots.size() && i < slotCount; ++i) {
        // The restoration layout has room for two: slots 2 and 3, or 0 and 1 while the flag is set.
        if (restoration && (i >= 2) == upperSlots) {
            continue;
        }
        std::uint8_t enabled = 0;
        std::uint32_t count = 0;
        if (!memory.Read8(owner + kSlotEnabled + i, &enabled) || !memory.Read32(owner + kSlotCounts + 4 * i, &count)) {
            return Fail(error, "cannot read native TopScreen ammo counter state");
        }
        // The count is a signed word: a negative one draws nothing, while zero is still drawn as a
        // 0.
        if (enabled == 0 || static_cast<std::int32_t>(count) < 0) {
            continue;
        }
        std::uint32_t counter = 0;
        if (!memory.Read32(owner + kSlotSourceCounters + 4 * i, &counter)) {
            return Fail(error, "cannot read native TopScreen source counter");
        }
        const AmmoSlot& slot = kAmmoSlots[i];
        const float y = slot.y + 3.0f + rowOffsets[slot.row];
        bool drawn = false;
        // A counter address of 0 falls through to the plain digits below.
        if (counter != 0 &&
            !AppendSpecialCounter(memory, counter, slot.x, y, hudScale, texture, primitives, &drawn, error)) {
            return false;
        }
        if (!drawn) {
            AppendTopScreenCounterDigits(owner + kSlotCounts + 4 * i, count, 0, slot.x, y, 0.7f, texture, primitives);
        }
    }
    return true;
}

}  // namespace

// Writes the number from the ones place leftwards, so its right edge stays put as it grows. In a
// three-place style with x 22 and scale 0.85, 47 puts the 7 at 39 and the 4 at 30.5.
std::size_t AppendTopScreenCounterDigits(std::uint32_t sourceAddress, std::uint32_t value, std::uint8_t style, float x,
                                         float y, float scale, const wexor::ui::UiTextureIdentity& texture,
                                         std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture) || style >= kDigitStyles.size()) {
        return 0;
    }
    const DigitStyle& glyphs = kDigitStyles[style];
    // Higher digits are dropped: 120 in a two-place style shows as 20.
    const std::uint32_t places = style >= 4 ? 3 : 2;
    std::size_t appended = 0;
    std::uint32_t power = 1;
    for (std::uint32_t k = 0; k < places; ++k, power *= 10) {
        // Leading zeros are left out, but the ones place is exempt so that zero still shows a
        // digit.
        if (k != 0 && value < power) {
            break;
        }
        const std::uint32_t digit = value / power % 10;
        TopScreenHudPrimitiveFill fill;
        fill.role = 6;
        fill.owner_address = kTopScreenHudButtonsOwner;
        fill.descriptor_address = sourceAddress;
        fill.source_quad = k;
        fill.destination = {x + scale * 10.0f * static_cast<float>(places - 1 - k), y, 11.0f * scale,
                            glyphs.height * scale};
        // Digit 7 in style 4 takes the texels from (84, 60), 12 wide and 21 high.
        fill.uv = TopScreenHudAtlasUv(kGlyphWidth * static_cast<float>(digit), glyphs.row, kGlyphWidth, glyphs.height,
                                      kGlyphTextureWidth, kGlyphTextureHeight);
        fill.layer = 14;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
        ++appended;
    }
    return appended;
}

bool AppendTopScreenNativeCounters(NativeA32Memory& memory, const TopScreenTouchRowOffsets& rowOffsets,
                                   const wexor::ui::UiTextureIdentity& texture,
                                   std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error,
                                   const TopScreenUiConfig* config, const TopScreenExtendedInputFrame* input) {
    // An error here, whereas the digit writer alone would quietly append nothing.
    if (IsTopScreenHudTextureEmpty(texture)) {
        return Fail(error, "native TopScreen number-glyph texture is unavailable");
    }
    if (!AppendCurrency(memory, texture, primitives, error)) {
        return false;
    }
    std::uint32_t scene = 0;
    std::uint32_t owner = 0;
    if (!memory.Read32(kSceneWord, &scene) || !memory.Read32(kItemRendererOwner, &owner)) {
        return Fail(error, "cannot read native TopScreen PlayState");
    }
    if (owner == 0) {
        return true;
    }
    TopScreenDungeonKeyGate keys;
    // Any result other than a completed read counts as a failure, so `keys` is used only when it
    // was filled.
    if (ReadTopScreenDungeonKeyGate(memory, scene, &keys) != TopScreenDungeonKeyGateRead::Read) {
        return Fail(error, "cannot read native TopScreen dungeon-key gate");
    }
    // A negative key count draws nothing, and ruling it out first keeps the unsigned conversion
    // from turning it into a huge number.
    if (keys.dungeon && keys.keys >= 0) {
        AppendTopScreenCounterDigits(keys.key_address, static_cast<std::uint32_t>(keys.keys), 4, 22.0f, 198.0f, 0.85f,
                                     texture, primitives);
    }
    return AppendAmmunition(memory, owner, rowOffsets, texture, primitives, error, config, input);
}

}  // namespace WexorNativeGame
