// Cost of building the whole single-screen HUD list of one presented frame from guest memory: every HUD
// element (hearts, touch state and cluster, auxiliary buttons, labels, item icon copies with the D-pad group
// alpha, the D-pad icons, counters, touch copies, magic meter, and the pause menu's edge strips, tab hint
// and file-select strip, the item page's shortcut column, open D-pad picker and items hint), then the HUD
// scale and the canvas clip, into a list whose capacity is kept across frames. One frame's list must stay
// under 1% of a 60 Hz frame; the "frame_percent" counter gives that share directly.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/hud/TopScreenExtendedItemButtons.h"
#include "game/topscreen/hud/TopScreenFileSelectStrip.h"
#include "game/topscreen/hud/TopScreenHealthGeometry.h"
#include "game/topscreen/hud/TopScreenDpadPresentation.h"
#include "game/topscreen/hud/TopScreenHudScale.h"
#include "game/topscreen/hud/TopScreenItemsHint.h"
#include "game/topscreen/hud/TopScreenMagicMeterGeometry.h"
#include "game/topscreen/hud/TopScreenNativeCounters.h"
#include "game/topscreen/hud/TopScreenNativeItemIconCopies.h"
#include "game/topscreen/hud/TopScreenNativeTouchCopies.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/hud/TopScreenTabHint.h"
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "game/topscreen/items/TopScreenDpadPickerPresentation.h"
#include "game/topscreen/items/TopScreenItemsShortcutPresentation.h"
#include "game/ui_model/content/UiHudContent.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using namespace WexorNativeGame;
using wexor::ui::UiTextureIdentity;

// Lays out a small synthetic guest memory, then builds the complete HUD list from it once per
// iteration. HudGuest writes the records at fixed global addresses and in a bump-allocated heap,
// Content supplies health and magic as a ready snapshot, and ItemPage keeps the state that lasts
// between frames. BuildFrame clears the shared list, lets each element append to it in turn, and
// transforms the whole list at the end. The order matters, because some steps use values or list
// positions left by earlier ones. A failed guest write aborts the process, while a failed read
// ends the benchmark with an error.
constexpr std::uint32_t kGlobals = 0x004F0000;
constexpr std::uint32_t kHeap = 0x08000000;

// The game's globals and a heap, with the records the HUD reads: a dungeon play scene, the touch-button
// renderer of 92 quads, the item renderer owner with four ammunition slots (one of them a special counter)
// and a wallet.
class HudGuest {
public:
    // Both regions must be mapped before the first write. The globals region ends at 0x005D0000
    // and holds every fixed address written below. The heap blocks take 58240 bytes of its 1 MiB,
    // so there is room for more records.
    HudGuest() {
        if (!memory_.MapRegion({"globals", kGlobals, 0xE0000, true, false, {}}) ||
            !memory_.MapRegion({"heap", kHeap, 0x100000, true, false, {}})) {
            std::abort();
        }
        const std::uint32_t scene = Allocate(0x8000);
        const std::uint32_t player = Allocate(0x2400);
        W8(scene + 0x100, 3);
        W8(scene + 0x101, 2);
        W32(scene + 0x104, 5);
        W32(scene + 0x20AC, player);
        W32(0x005043E0, scene);
        W16(0x00588EEA, 1);
        W8(0x00587A2D, 2);
        // The renderer's blocks are allocated and filled before its address is stored in the
        // global, as the argument is evaluated first.
        W32(0x0050AF38, Renderer(92));
        const std::uint32_t owner = Allocate(0x440);
        W32(owner + 0x10C, Renderer(5));
        W32(owner + 0x224, 4);
        // The four flag bytes end at 0x438 and the four words at 0x33B, both inside the 0x440
        // bytes of the owner. The words get 10, 11, 12 and 13, so each slot has its own value.
        for (std::uint32_t i = 0; i < 4; ++i) {
            W8(owner + 0x435 + i, 1);
            W32(owner + 0x32C + 4 * i, 10 + i);
        }
        const std::uint32_t counter = Allocate(0x10);
        W32(counter + 4, 2);
        W32(counter + 8, Renderer(2));
        W32(owner + 0x10, counter);
        W32(0x0050AF48, owner);
        W16(0x005879A0, 150);
        W32(0x0053CBD4, 0x3000);
        W8(0x0053CB20, 12);
        W16(0x0053CC04, 200);
        // An adult with two swords, both boots and the first instrument in its slot.
        W16(0x00587A0E, 0x6006);
        W16(0x005879E2, 0x1011);
        W8(0x005879DB, 69);
        W8(0x005879DC, 70);
        W8(0x0053CC44 + 7, 2);
        W8(0x005879E4 + 2, 7);
    }

    NativeA32Memory& Memory() { return memory_; }

private:
    // Hands out heap addresses in rising order and never takes one back. Sizes round up to a
    // multiple of 16, so the 40 bytes of translations for five quads take 48 and each block starts
    // 16-byte aligned.
    std::uint32_t Allocate(std::uint32_t size) {
        const std::uint32_t address = next_;
        next_ += (size + 15) & ~15u;
        return address;
    }
    void W8(std::uint32_t a, std::uint8_t v) { Check(memory_.Write8(a, v)); }
    void W16(std::uint32_t a, std::uint16_t v) { Check(memory_.Write16(a, v)); }
    void W32(std::uint32_t a, std::uint32_t v) { Check(memory_.Write32(a, v)); }
    // Stores the float's bit pattern, not a converted integer: 1.0f is written as 0x3F800000.
    void WF(std::uint32_t a, float v) { W32(a, std::bit_cast<std::uint32_t>(v)); }
    // Stops the process at the first refused write, so no frame is ever timed on a half-written
    // guest.
    static void Check(bool written) {
        if (!written) std::abort();
    }

    // `n` 16 × 16 quads spread over the screen, opaque white, with uvs.
    std::uint32_t Renderer(std::uint32_t n) {
        const std::uint32_t renderer = Allocate(0x20);
        // Each quad has four vertices: 12 bytes of position, 8 of uv and 16 of colour apiece,
        // which gives 48, 32 and 64 bytes a quad. Translations take 8 bytes per quad, not per
        // vertex.
        const std::uint32_t positions = Allocate(n * 48);
        const std::uint32_t uvs = Allocate(n * 32);
        const std::uint32_t colours = Allocate(n * 64);
        const std::uint32_t translations = Allocate(n * 8);
        W32(renderer, n);
        W32(renderer + 0x0C, positions);
        W32(renderer + 0x14, uvs);
        W32(renderer + 0x18, colours);
        W32(renderer + 0x1C, translations);
        for (std::uint32_t q = 0; q < n; ++q) {
            // The multipliers scatter the quads without randomness, so each run sees the same
            // layout. Quad 11 lands at x = 407 % 380 = 27 and y = 583 % 220 = 143.
            const float x = static_cast<float>((q * 37) % 380);
            const float y = static_cast<float>((q * 53) % 220);
            const float corners[] = {x, y, x + 16, y, x, y + 16, x + 16, y + 16};
            for (std::uint32_t v = 0; v < 4; ++v) {
                // Only the first two words of the 12-byte position are written; the third keeps
                // what the mapped region holds.
                WF(positions + q * 48 + v * 12, corners[v * 2]);
                WF(positions + q * 48 + v * 12 + 4, corners[v * 2 + 1]);
                // Bit 0 of the vertex number selects the right-hand column and bit 1 the second
                // row, matching the order of corners. The second texture coordinate falls from
                // 0.75 to 0.5 as y grows.
                WF(uvs + q * 32 + v * 8, (v & 1) != 0 ? 0.5f : 0.25f);
                WF(uvs + q * 32 + v * 8 + 4, (v & 2) != 0 ? 0.5f : 0.75f);
                for (std::uint32_t c = 0; c < 4; ++c) {
                    WF(colours + q * 64 + v * 16 + c * 4, 1.0f);
                }
            }
        }
        return renderer;
    }

    NativeA32Memory memory_;
    // Set before the constructor's body runs, which already allocates from it.
    std::uint32_t next_ = kHeap;
};

// Health and magic reach the HUD through this snapshot rather than through guest memory, so
// changing the guest's records does not change the values given to those two elements.
wexor::ui::UiHudContentSnapshot Content() {
    using wexor::ui::ValidContent;
    wexor::ui::UiHudContentSnapshot content;
    content.health = ValidContent<std::uint16_t>(200);
    content.health_capacity = ValidContent<std::uint16_t>(240);
    content.magic.amount = ValidContent<std::uint8_t>(30);
    content.magic.capacity = ValidContent<std::uint16_t>(48);
    content.magic.byte_46 = ValidContent<std::uint8_t>(0);
    content.magic.acquired = ValidContent<std::uint8_t>(1);
    return content;
}

// What the item page runtime holds between frames: a picked shortcut row, the picker choosing, the hint
// counting the item cursor's rest.
struct ItemPage {
    TopScreenItemsShortcutState shortcuts;
    TopScreenItemsShortcutDrawState shortcutDraw;
    TopScreenDpadPickerState picker;
    TopScreenDpadPickerDrawState pickerDraw;
    TopScreenDpadPickerHoldCursor clearRing;
    TopScreenItemsHintRuntimeState hint;
    TopScreenItemsHintCursorBounds cursor;

    ItemPage() {
        shortcuts.cursor = 1;
        shortcuts.picked = 2;
        shortcutDraw = {true, false, false, true, 7, 69};
        picker.phase = kTopScreenPickerChoosing;
        picker.action = TopScreenDpadAction::AllBootsToggle;
        // Taken from a default configuration, like the one the benchmark passes to BuildFrame; if
        // that one is customised, this must follow.
        picker.slots = TopScreenUiConfig{}.dpad_adult;
        picker.clearHold = 20;
        pickerDraw.items = {0xFF, 0xFF, 7, 69, 70, 69, 70, 59, 69, 0xFF, 0xFF, 0xFF, 65, 62, 1};
        cursor = {true, 180.0f, 60.0f, 100.0f, 40.0f, 80.0f};
    }
};

// One presented frame; false when a reader failed.
bool BuildFrame(NativeA32Memory& memory, const wexor::ui::UiHudContentSnapshot& content,
                const TopScreenUiConfig& config, ItemPage& page, std::vector<wexor::ui::UiPrimitive>& list) {
    // These identities are built on the first call and reused, so later frames do not pay for
    // constructing them.
    static const UiTextureIdentity kSlot2{0, 0, "slot 2"};
    static const UiTextureIdentity kSlot3{0, 0, "slot 3"};
    static const UiTextureIdentity kSlot9{0, 0, "slot 9"};
    static const UiTextureIdentity kSlot10{0, 0, "slot 10"};
    static const UiTextureIdentity kAtlas{0, 0, "wexor/topscreen/3.0/ui_atlas"};
    static const UiTextureIdentity kStrip{0, 0, "wexor/native/localized/file_select_active"};
    const TopScreenExtendedInputFrame input;
    // Clearing keeps the vector's capacity, so a frame no larger than an earlier one does not
    // allocate for the list.
    list.clear();
    AppendTopScreenHealthPresentation(content, kSlot2, 6, list);
    TopScreenTouchDynamicState touch;
    TopScreenAuxiliaryTouchInputs auxiliary;
    // If the touch state cannot be read, the auxiliary read is skipped. Later steps put their own
    // call before ok, so they still run after an earlier failure and the failure is kept.
    bool ok = ReadTopScreenTouchDynamicState(memory, input, &touch, nullptr) &&
              ReadTopScreenAuxiliaryTouchInputs(memory, &auxiliary, nullptr);
    // Remembers where the touch cluster starts, so the alpha pass further down leaves the health
    // primitives alone.
    const std::size_t cluster = list.size();
    AppendTopScreenTouchClusterPresentation(
        BuildTopScreenTouchClusterGeometry(touch.row_offsets, touch.hud_alpha, config.hud_layout), kAtlas, list);
    auto aux = BuildTopScreenAuxiliaryTouchGeometry(auxiliary, touch.row_offsets, touch.hud_alpha, config.hud_layout);
    aux.elements[4].visible = false;
    AppendTopScreenAuxiliaryTouchPresentation(aux, kAtlas, list);
    AppendTopScreenTouchLabelsPresentation(
        BuildTopScreenTouchLabelsGeometry(touch.row_offsets, touch.hud_alpha, config.hud_layout), kAtlas, list);
    TopScreenNativeItemOpacity opacity;
    bool nested = false;
    ok = AppendTopScreenNativeItemIconCopies(memory, touch.row_offsets, touch.hud_alpha, kSlot10, list, nullptr, false,
                                             &opacity) &&
         ReadTopScreenPlayerNestedOwner(memory, &nested) && ok;
    // The group alpha needs the opacity filled in by the item icon copies, so it cannot be worked
    // out before they are appended.
    const float group = ResolveTopScreenDpadGroupAlpha(opacity, nested);
    // Fades primitives already in the list, stopping at the first one outside layer 12. With a
    // group alpha of 0.5, a quad 5 primitive at 0.8 drops to 0.4. The D-pad icons are appended
    // afterwards, so this loop does not touch them.
    for (std::size_t i = cluster; i < list.size() && list[i].layer == 12; ++i) {
        if (list[i].source_quad == 5) list[i].color.a *= group;
    }
    TopScreenDpadPresentationState dpad;
    ok = ReadTopScreenDpadPresentationState(memory, &dpad) && ok;
    AppendTopScreenDpadPresentation(config, dpad, auxiliary, touch.hud_alpha, kSlot10, kAtlas, list);
    ok = AppendTopScreenNativeCounters(memory, touch.row_offsets, kSlot9, list, nullptr, &config, &input) && ok;
    ok = AppendTopScreenNativeTouchCopies(memory, kSlot2, list, nullptr, nullptr, &config, false) && ok;
    AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(content.magic, 240), kSlot2, list);
    AppendTopScreenExtendedItemButtonsPresentation(BuildTopScreenExtendedItemButtonsGeometry(true, true), kAtlas, list);
    AppendTopScreenPauseEdgePresentation(BuildTopScreenPauseEdgeGeometry(true, 3, 1, 0, 10, 0.0f, 1.0f, false, false),
                                         kSlot3, list);
    TopScreenTabHintInputs tab;
    ok = ReadTopScreenTabHintInputs(memory, &tab) && ok;
    // Set after the read, so whatever the reader leaves in this field cannot close the page.
    tab.page_open = true;
    AppendTopScreenTabHintPresentation(tab, kAtlas, list);
    bool active = false;
    ok = ReadTopScreenFileSelectStripActive(memory, &active, nullptr) && ok;
    // The strip is built as active whatever the guest's flag says; the read above adds its cost
    // and its success to the frame.
    AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(true), kStrip, list);
    AppendTopScreenItemsShortcutPresentation(page.shortcuts, page.shortcutDraw, kSlot10, kAtlas, list);
    AppendTopScreenDpadPickerPresentation(page.picker, page.pickerDraw, kSlot10, kAtlas, list, &page.clearRing);
    // Moves the hint on by one step before its geometry is built. The state lives in the page, so
    // successive frames may differ.
    AdvanceTopScreenItemsHintState(page.hint, page.cursor);
    AppendTopScreenItemsHintPresentation(BuildTopScreenItemsHintGeometry(page.hint, config.render_items_hint), kAtlas,
                                         list);
    // Both calls work on the finished list, so an element appended after them would miss the scale
    // and the clip.
    ApplyTopScreenHudScale(list, config);
    ApplyTopScreenGameplayCanvas(list);
    return ok;
}

void BM_TopScreenHudFrame(benchmark::State& state) {
    HudGuest guest;
    const wexor::ui::UiHudContentSnapshot content = Content();
    const TopScreenUiConfig config;
    ItemPage page;
    std::vector<wexor::ui::UiPrimitive> list;
    // Reserved before timing starts, so growth up to 256 primitives costs the measured frames
    // nothing.
    list.reserve(256);
    for (auto _ : state) {
        if (!BuildFrame(guest.Memory(), content, config, page, list)) {
            state.SkipWithError("a HUD reader failed on the synthetic guest");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(list.data());
    }
    // Counts the list of the last frame built, not a sum or an average over frames.
    state.counters["primitives"] = static_cast<double>(list.size());
    // seconds / (iterations / 6000) = per-frame time as a percentage of a 1/60 s frame.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TopScreenHudFrame);

}  // namespace
