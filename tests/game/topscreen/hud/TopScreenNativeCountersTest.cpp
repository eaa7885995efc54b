// The counters read from guest memory: the currency with its wallet capacity, the keys of a dungeon, the
// ammunition slots as digits or the game's special counters, the digit styles, and every failure with the
// one record that causes it.
#include "game/topscreen/hud/TopScreenNativeCounters.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::GuestImageBuilder;

const UiTextureIdentity kGlyphs{0, 0, "slot 9"};
// The third entry is the one that is not zero, so a counter in that row is recognisable by a y
// that is 2 greater.
const TopScreenTouchRowOffsets kRows{0.0f, 0.0f, 2.0f, 0.0f};
// An address that the images here leave unmapped; storing it as a pointer makes the next read
// through it fail.
constexpr std::uint32_t kUnmapped = 0x20000000;

// Wallet capacities 99, 200, 500 and 999; the upgrade word selects the first.
void WriteWallet(GuestImageBuilder& image, std::int16_t currency) {
    image.Write16(0x005879A0, static_cast<std::uint16_t>(currency));
    image.Write32(0x00587A10, 0);
    image.Write32(0x0053CBD4, 0x3000);
    image.Write8(0x0053CB20, 12);
    const std::uint16_t capacities[] = {99, 200, 500, 999};
    for (std::uint32_t k = 0; k < 4; ++k) {
        image.Write16(0x0053CC04 + 2 * k, capacities[k]);
    }
}

// The item renderer owner with `slots` ammunition slots, each enabled with count 10 × (i + 1).
std::uint32_t BuildOwner(GuestImageBuilder& image, std::uint32_t slots, std::uint32_t at = 0) {
    const std::uint32_t owner = at != 0 ? at : image.Allocate(0x440);
    image.Write32(owner + 0x224, slots);
    for (std::uint32_t i = 0; i < 4; ++i) {
        image.Write8(owner + 0x435 + i, 1);
        image.Write32(owner + 0x32C + 4 * i, 10 * (i + 1));
    }
    image.Write32(0x0050AF48, owner);
    return owner;
}

// Each counter tags its primitives with the guest address of the value it shows, so this picks out
// one counter. The order is kept, which leaves the ones digit first.
std::vector<UiPrimitive> ByDescriptor(const std::vector<UiPrimitive>& list, std::uint32_t descriptor) {
    std::vector<UiPrimitive> out;
    for (const UiPrimitive& p : list) {
        if (p.descriptor_address == descriptor) out.push_back(p);
    }
    return out;
}

// Expects success and prints the reader's error otherwise. The configuration and the input frame
// are optional, and null for both is a supported call.
std::vector<UiPrimitive> Counters(GuestImageBuilder& image, const TopScreenUiConfig* config = nullptr,
                                  const TopScreenExtendedInputFrame* input = nullptr) {
    std::vector<UiPrimitive> list;
    std::string error;
    EXPECT_TRUE(AppendTopScreenNativeCounters(image.Memory(), kRows, kGlyphs, list, &error, config, input)) << error;
    return list;
}

// Digits are appended from the ones upwards, each placed one step left of the one before. At scale
// 0.7 the step is 7, so the ones sit at 10 + 7 = 17 and the tens at 10.
TEST(TopScreenNativeCounters, DigitsPlacesStylesAndLeadingZeros) {
    std::vector<UiPrimitive> list;
    // 100 in style 0 has two places: both zeros, the hundreds left out.
    ASSERT_EQ(AppendTopScreenCounterDigits(0x1234, 100, 0, 10.0f, 20.0f, 0.7f, kGlyphs, list), 2u);
    EXPECT_EQ(list[0].source_quad, 0u);
    EXPECT_FLOAT_EQ(list[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(list[1].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(list[0].destination.x, 17.0f);
    EXPECT_FLOAT_EQ(list[1].destination.x, 10.0f);
    EXPECT_FLOAT_EQ(list[0].destination.width, 7.7f);
    EXPECT_FLOAT_EQ(list[0].destination.height, 8.4f);
    EXPECT_FLOAT_EQ(list[0].uv.width, 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(list[0].uv.height, 12.0f / 128.0f);
    EXPECT_EQ(list[0].role, 6);
    EXPECT_EQ(list[0].descriptor_address, 0x1234u);
    EXPECT_EQ(list[0].layer, 14u);

    struct Style {
        std::uint8_t style;
        float height, row;
    };
    // Each style names a texel row and height in the glyph texture, and style 7 shares the row of
    // style 4. Digit 7 starts at texel 7 × 12 = 84 in each of them. Styles from 4 on have three
    // places, which puts a lone ones digit at 20 instead of 10.
    for (const Style s : {Style{1, 12, 12}, Style{2, 14, 24}, Style{3, 14, 42}, Style{4, 21, 60}, Style{5, 21, 84},
                          Style{6, 21, 108}, Style{7, 21, 60}}) {
        list.clear();
        ASSERT_EQ(AppendTopScreenCounterDigits(0, 7, s.style, 0, 0, 1.0f, kGlyphs, list), 1u);
        EXPECT_FLOAT_EQ(list[0].uv.y, s.row / 128.0f) << int(s.style);
        EXPECT_FLOAT_EQ(list[0].uv.height, s.height / 128.0f) << int(s.style);
        EXPECT_FLOAT_EQ(list[0].uv.x, 84.0f / 256.0f) << int(s.style);
        EXPECT_FLOAT_EQ(list[0].destination.x, s.style >= 4 ? 20.0f : 10.0f) << int(s.style);
    }
    list.clear();
    // An unknown style or an empty texture adds nothing and returns 0 without reporting an error.
    EXPECT_EQ(AppendTopScreenCounterDigits(0, 7, 8, 0, 0, 1.0f, kGlyphs, list), 0u);
    EXPECT_EQ(AppendTopScreenCounterDigits(0, 7, 0, 0, 0, 1.0f, UiTextureIdentity{}, list), 0u);
}

TEST(TopScreenNativeCounters, CurrencyDigitsWalletStyleAndDimmedZero) {
    struct Case {
        std::int16_t currency;
        std::uint32_t upgrades;
        std::vector<float> xs;  // ones first
        float row;
        float alpha;
    };
    // The number is aligned to the left: its leading digit stays at 24 and further digits follow
    // in steps of 8.5. Row 60 is the ordinary style and row 84 marks a full wallet, so 150 changes
    // row depending on whether the capacity is 99 or 200. Zero and negative amounts both show one
    // digit at alpha 0.3.
    const Case cases[] = {
        {5, 0, {24.0f}, 60, 1.0f},
        {150, 0x1000, {41.0f, 32.5f, 24.0f}, 60, 1.0f},  // the second wallet holds 200
        {150, 0, {41.0f, 32.5f, 24.0f}, 84, 1.0f},       // 99 is full
        {42, 0, {32.5f, 24.0f}, 60, 1.0f},
        {0, 0, {24.0f}, 60, 0.3f},
        {-5, 0, {24.0f}, 60, 0.3f},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        WriteWallet(image, c.currency);
        // Has to follow WriteWallet, which sets the upgrade word to 0.
        image.Write32(0x00587A10, c.upgrades);
        const auto digits = ByDescriptor(Counters(image), 0x005879A0);
        ASSERT_EQ(digits.size(), c.xs.size()) << c.currency;
        for (std::size_t k = 0; k < digits.size(); ++k) {
            EXPECT_FLOAT_EQ(digits[k].destination.x, c.xs[k]) << c.currency << " digit " << k;
            EXPECT_FLOAT_EQ(digits[k].destination.y, 217.0f);
            EXPECT_FLOAT_EQ(digits[k].uv.y, c.row / 128.0f) << c.currency;
            EXPECT_FLOAT_EQ(digits[k].color.a, c.alpha) << c.currency;
        }
    }
    // A shift of the wallet bits by 32 or more selects the first wallet.
    GuestImageBuilder image;
    WriteWallet(image, 150);
    image.Write32(0x00587A10, 0xFFFFFFFF);
    image.Write32(0x0053CBD4, 0xFFFFFFFF);
    // A 32-bit shift by 40 is undefined in C++, so the reader has to produce index 0 itself. That
    // gives a capacity of 99, and 150 is drawn in the full style.
    image.Write8(0x0053CB20, 40);
    EXPECT_FLOAT_EQ(ByDescriptor(Counters(image), 0x005879A0)[0].uv.y, 84.0f / 128.0f);
}

TEST(TopScreenNativeCounters, KeysOnlyInADungeonWithANonNegativeKeyByte) {
    struct Case {
        const char* name;
        std::uint8_t substate;
        std::uint32_t dungeon;
        std::uint8_t keys;
        bool drawn;
    };
    // Drawing needs substate 2, a dungeon number from 3 to 16 and a key byte that is not negative
    // when read as signed. A count of 0 is still drawn, while 0xFF reads as -1 and is not.
    const Case cases[] = {
        {"dungeon 3", 2, 3, 2, true},    {"dungeon 16", 2, 16, 0, true}, {"dungeon 2", 2, 2, 2, false},
        {"dungeon 17", 2, 17, 2, false}, {"substate 1", 1, 5, 2, false}, {"negative", 2, 5, 0xFF, false},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        WriteWallet(image, 5);
        // Zero slots keep ammunition out of the list but still supply the owner, without which the
        // keys are never reached.
        BuildOwner(image, 0);
        const auto scene = image.BuildSceneRecord(3, c.substate);
        image.Write32(scene.scene + 0x104, c.dungeon);
        image.Write16(0x00588EEA, 5);
        // The word at 0x00588EEA is the index into the key bytes, so index 5 leads to 0x00587A31,
        // the address the digit is tagged with.
        image.Write8(0x00587A2C + 5, c.keys);
        const auto keys = ByDescriptor(Counters(image), 0x00587A31);
        ASSERT_EQ(keys.size(), c.drawn ? 1u : 0u) << c.name;
        if (c.drawn) {
            EXPECT_FLOAT_EQ(keys[0].destination.x, 39.0f) << c.name;
            EXPECT_FLOAT_EQ(keys[0].destination.y, 198.0f) << c.name;
            EXPECT_FLOAT_EQ(keys[0].uv.x, 12.0f * c.keys / 256.0f) << c.name;
        }
    }
    // Without the item renderer owner nothing follows the currency.
    GuestImageBuilder image;
    WriteWallet(image, 5);
    const auto scene = image.BuildSceneRecord(3, 2);
    image.Write32(scene.scene + 0x104, 5);
    // A null owner ends the pass early but counts as success; the one primitive is the currency's
    // single digit.
    EXPECT_EQ(Counters(image).size(), 1u);
}

TEST(TopScreenNativeCounters, AmmunitionSlotsByLayout) {
    GuestImageBuilder image;
    WriteWallet(image, 5);
    const std::uint32_t owner = BuildOwner(image, 4);
    // Slots 1 and 3 are ruled out in different ways, by a negative count and by a cleared enable
    // byte, which leaves slots 0 and 2 with 10 and 30.
    image.Write8(owner + 0x435 + 3, 0);            // slot 3 disabled
    image.Write32(owner + 0x32C + 4, 0xFFFFFFFF);  // slot 1 negative
    auto list = Counters(image);
    const auto slot0 = ByDescriptor(list, owner + 0x32C);
    ASSERT_EQ(slot0.size(), 2u);                      // 10
    EXPECT_FLOAT_EQ(slot0[1].destination.x, 382.0f);  // tens
    EXPECT_FLOAT_EQ(slot0[0].destination.x, 389.0f);
    EXPECT_FLOAT_EQ(slot0[0].destination.y, 49.0f);  // row 2 held
    EXPECT_FLOAT_EQ(slot0[0].uv.y, 0.0f);
    EXPECT_TRUE(ByDescriptor(list, owner + 0x330).empty());
    EXPECT_EQ(ByDescriptor(list, owner + 0x334).size(), 2u);
    EXPECT_FLOAT_EQ(ByDescriptor(list, owner + 0x334)[1].destination.y, 23.0f);
    EXPECT_TRUE(ByDescriptor(list, owner + 0x338).empty());

    // The slot count bounds the slots.
    image.Write32(owner + 0x224, 1);
    // Slot 2 is still enabled and still holds 30, so the lowered slot count is what removes it.
    EXPECT_TRUE(ByDescriptor(Counters(image), owner + 0x334).empty());

    // The restoration layout shows slots 2 and 3, or 0 and 1 with the frame's flag.
    image.Write32(owner + 0x224, 4);
    // Makes slots 1 and 3 drawable again, so that from here on the layout alone decides what is
    // shown.
    image.Write32(owner + 0x32C + 4, 20);
    image.Write8(owner + 0x435 + 3, 1);
    TopScreenUiConfig config;
    config.hud_layout = TopScreenHudLayout::Restoration;
    TopScreenExtendedInputFrame frame;
    const auto shown = [&](const std::vector<UiPrimitive>& l) {
        std::vector<bool> out;
        for (std::uint32_t i = 0; i < 4; ++i)
            out.push_back(!ByDescriptor(l, owner + 0x32C + 4 * i).empty());
        return out;
    };
    EXPECT_EQ(shown(Counters(image, &config, &frame)), (std::vector<bool>{false, false, true, true}));
    // A missing input frame behaves like one whose flag is clear.
    EXPECT_EQ(shown(Counters(image, &config, nullptr)), (std::vector<bool>{false, false, true, true}));
    frame.flags[2] = 1;
    EXPECT_EQ(shown(Counters(image, &config, &frame)), (std::vector<bool>{true, true, false, false}));
    // The flag is still set here, which shows that the normal layout ignores it.
    config.hud_layout = TopScreenHudLayout::Normal;
    EXPECT_EQ(shown(Counters(image, &config, &frame)), (std::vector<bool>{true, true, true, true}));
}

TEST(TopScreenNativeCounters, SpecialCountersDivideTheirTranslationByTheHudScale) {
    GuestImageBuilder image;
    WriteWallet(image, 5);
    const std::uint32_t owner = BuildOwner(image, 4);
    std::vector<GuestImageBuilder::RendererQuad> quads(3);
    // Chosen to divide evenly by the 0.7 scale used below: 7, 14 and -3.5 become 10, 20 and -5.
    quads[0].translation = {7.0f, 14.0f};
    quads[1].translation = {-3.5f, 0.0f};
    // Zero alpha keeps the quad in the list but marks it invisible, so the number of primitives
    // does not depend on the colour.
    quads[1].color = {1, 1, 1, 0};
    quads[0].uvs = {0.25f, 0.75f, 0.5f, 0.75f, 0.25f, 0.5f, 0.5f, 0.5f};
    const std::uint32_t renderer = image.BuildQuadRenderer(quads);
    image.Write32(renderer + 0x0C, 0);  // placed by translation alone: no vertices needed
    const std::uint32_t counter = image.Allocate(0x10);
    image.Write32(counter, 2);
    // The header claims three quads, one more than the reader will draw.
    image.Write32(counter + 4, 3);
    image.Write32(counter + 8, renderer);
    image.Write32(owner + 0x10 + 4, counter);  // slot 1

    TopScreenUiConfig config;
    config.hud_scale = 0.7f;
    auto special = ByDescriptor(Counters(image, &config), counter);
    ASSERT_EQ(special.size(), 2u);  // at most two quads
    EXPECT_EQ(special[0].role, 9);
    // The base is 358, the first quad adds a digit step of 7 and its translation adds 7 / 0.7 =
    // 10. The second has no step and lands at 358 - 5 = 353.
    EXPECT_FLOAT_EQ(special[0].destination.x, 358.0f + 7.0f + 10.0f);
    EXPECT_FLOAT_EQ(special[0].destination.y, 71.0f + 20.0f);
    EXPECT_FLOAT_EQ(special[0].destination.width, 7.7f);
    EXPECT_FLOAT_EQ(special[0].destination.height, 8.4f);
    // The vertical coordinate is flipped: the quad's upper v of 0.75 becomes 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(special[0].uv.y, 0.25f);
    EXPECT_EQ(special[0].layer, 14u);
    EXPECT_TRUE(special[0].visible);
    EXPECT_FLOAT_EQ(special[1].destination.x, 358.0f - 5.0f);
    EXPECT_EQ(special[1].source_quad, 1u);
    EXPECT_FALSE(special[1].visible);
    // A special counter replaces the plain digits of its slot, so the amount is not drawn twice.
    EXPECT_TRUE(ByDescriptor(Counters(image, &config), owner + 0x330).empty());

    // No configuration, or a scale of 0, divides by 1.
    config.hud_scale = 0.0f;
    // The translation is now used as it is: 358 + 7 + 7 = 372.
    EXPECT_FLOAT_EQ(ByDescriptor(Counters(image, &config), counter)[0].destination.x, 372.0f);
    EXPECT_FLOAT_EQ(ByDescriptor(Counters(image), counter)[0].destination.x, 372.0f);

    // A counter of the digit kind, or one without a uv stream, falls back to the slot's digits.
    image.Write32(counter, 8);
    EXPECT_EQ(ByDescriptor(Counters(image), owner + 0x330).size(), 2u);
    image.Write32(counter, 2);
    // Clearing this word removes the uv stream. That is treated as a counter that cannot be drawn
    // specially, not as an error, so slot 1 shows its count of 20.
    image.Write32(renderer + 0x14, 0);
    EXPECT_TRUE(ByDescriptor(Counters(image), counter).empty());
    EXPECT_EQ(ByDescriptor(Counters(image), owner + 0x330).size(), 2u);
}

TEST(TopScreenNativeCounters, FailureTable) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> unmappedPages;
        void (*breakIt)(GuestImageBuilder&);
        const char* message;
        // The number of primitives left in the list after the failure. Earlier counters are not
        // rolled back, so this also pins the order of the reads.
        std::size_t kept;
    };
    const auto none = [](GuestImageBuilder&) {};
    // A kept count of 1 is the currency's single digit, as the amount is 5. The key index row sets
    // dungeon 5 with substate 2, because the index is read only once that gate passes.
    const Case cases[] = {
        {"currency", {0x00587000}, none, "cannot read native TopScreen quillet count", 0},
        {"item owner word", {0x0050A000}, none, "cannot read native TopScreen PlayState", 1},
        {"scene bytes",
         {},
         [](GuestImageBuilder& i) { i.Write32(0x005043E0, kUnmapped); },
         "cannot read native TopScreen dungeon-key gate",
         1},
        {"key index",
         {0x00588000},
         [](GuestImageBuilder& i) { i.Write32(i.BuildSceneRecord(3, 2).scene + 0x104, 5); },
         "cannot read native TopScreen dungeon-key gate",
         1},
        {"slot count",
         {},
         [](GuestImageBuilder& i) { i.Write32(0x0050AF48, kUnmapped); },
         "cannot read native TopScreen ammo slot count",
         1},
        // The owner's slot state past the end of the heap.
        {"slot state",
         {},
         [](GuestImageBuilder& i) {
             // The slot count at +0x224 is still inside the heap, but the counts at +0x32C begin
             // 0x2C past its end, so the first read succeeds and the second fails.
             const std::uint32_t owner = 0x08400000 - 0x300;
             i.Write32(owner + 0x224, 4);
             i.Write32(0x0050AF48, owner);
         },
         "cannot read native TopScreen ammo counter state",
         1},
        // The source counter words alone in an unmapped page.
        {"source counter",
         {0x08300000},
         [](GuestImageBuilder& i) { BuildOwner(i, 4, 0x08300FE0); },
         "cannot read native TopScreen source counter",
         1},
        {"source counter header",
         {},
         [](GuestImageBuilder& i) { i.Write32(i.Read32(0x0050AF48) + 0x14, kUnmapped); },
         "cannot read native TopScreen source-counter owner",
         3},  // slot 0's digits drawn first
        {"special quad",
         {},
         [](GuestImageBuilder& i) {
             std::vector<GuestImageBuilder::RendererQuad> quads(1);
             const std::uint32_t renderer = i.BuildQuadRenderer(quads);
             // A quad that cannot be read fails the whole call, unlike a missing uv stream, which
             // falls back to digits.
             i.Write32(renderer + 0x1C, kUnmapped);
             const std::uint32_t counter = i.Allocate(0x10);
             i.Write32(counter + 4, 1);
             i.Write32(counter + 8, renderer);
             i.Write32(i.Read32(0x0050AF48) + 0x10, counter);
         },
         "cannot read native TopScreen special counter quad",
         1},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image({}, c.unmappedPages);
        // The wallet words lie in page 0x00587000, so they cannot be written when that page is the
        // unmapped one.
        if (c.unmappedPages.empty() || c.unmappedPages[0] != 0x00587000) WriteWallet(image, 5);
        // Skipped where the owner word itself is unmapped or where the row builds its own owner.
        // It has to come before breakIt, since some rows overwrite the owner pointer or read it
        // back.
        if (c.unmappedPages.empty() || c.unmappedPages[0] == 0x00588000) BuildOwner(image, 4);
        c.breakIt(image);
        std::vector<UiPrimitive> list;
        std::string error;
        EXPECT_FALSE(AppendTopScreenNativeCounters(image.Memory(), kRows, kGlyphs, list, &error, nullptr, nullptr))
            << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_EQ(list.size(), c.kept) << c.name;
    }
    GuestImageBuilder image;
    std::vector<UiPrimitive> list;
    std::string error;
    // Here an empty glyph texture is an error with its own message, whereas the digit function on
    // its own just returns 0.
    EXPECT_FALSE(
        AppendTopScreenNativeCounters(image.Memory(), kRows, UiTextureIdentity{}, list, &error, nullptr, nullptr));
    EXPECT_EQ(error, "native TopScreen number-glyph texture is unavailable");
}

TEST(TopScreenNativeCounters, UnreadableWalletCapacity) {
    // The capacity table shares its page with the wallet words, so the globals are mapped around its first
    // two entries alone.
    NativeA32Memory memory;
    // The two regions leave a gap of four bytes, the 16-bit entries 0 and 1 at 0x0053CC04 and
    // 0x0053CC06. WriteWallet is of no use here, as it writes those entries too.
    ASSERT_TRUE(memory.MapRegion({"globals below", 0x004F0000, 0x0053CC04 - 0x004F0000, true, false, {}}, nullptr));
    ASSERT_TRUE(memory.MapRegion({"globals above", 0x0053CC08, 0x005D0000 - 0x0053CC08, true, false, {}}, nullptr));
    GuestImageBuilder image(memory, {true, false, true, true});
    image.Write16(0x005879A0, 5);
    image.Write32(0x00587A10, 0x1000);  // the second wallet
    image.Write32(0x0053CBD4, 0x3000);
    image.Write8(0x0053CB20, 12);
    image.Write16(0x0053CC08, 200);  // the third entry is readable
    std::vector<UiPrimitive> list;
    std::string error;
    EXPECT_FALSE(AppendTopScreenNativeCounters(memory, kRows, kGlyphs, list, &error, nullptr, nullptr));
    EXPECT_EQ(error, "cannot read native TopScreen wallet capacity");
    // The capacity is read before any digit is appended, because the digit style depends on it, so
    // the failure leaves the list empty.
    EXPECT_TRUE(list.empty());
    // Selects entry 2 at 0x0053CC08, the first address past the gap. The same memory now succeeds,
    // which ties the failure to the chosen entry and not to the table as a whole.
    image.Write32(0x00587A10, 0x2000);
    EXPECT_TRUE(AppendTopScreenNativeCounters(memory, kRows, kGlyphs, list, &error, nullptr, nullptr)) << error;
}

}  // namespace
