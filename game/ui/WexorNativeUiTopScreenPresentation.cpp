// The single-screen presentation: the heads-up elements of the console's second screen redrawn natively on
// the main screen each host frame, in a fixed order and under the guest conditions of each step. The
// builders belong to the single-screen HUD runtimes; this file decides what they get and what is done with
// their results. It never throws: every failed read or builder skips its step and the next steps run.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/topscreen/hud/TopScreenDpadPresentation.h"
#include "game/topscreen/hud/TopScreenFileSelectStrip.h"
#include "game/topscreen/hud/TopScreenHealthGeometry.h"
#include "game/topscreen/hud/TopScreenHudCompositorGate.h"
#include "game/topscreen/hud/TopScreenHudScale.h"
#include "game/topscreen/hud/TopScreenItemsHint.h"
#include "game/topscreen/hud/TopScreenMagicMeterGeometry.h"
#include "game/topscreen/hud/TopScreenNativeCounters.h"
#include "game/topscreen/hud/TopScreenNativeItemIconCopies.h"
#include "game/topscreen/hud/TopScreenNativeTouchCopies.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/hud/TopScreenQuestBButtonCopies.h"
#include "game/topscreen/hud/TopScreenTabHint.h"
#include "game/topscreen/hud/TopScreenTouchButtonsGeometry.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"
#include "game/topscreen/items/TopScreenDpadPickerPresentation.h"
#include "game/topscreen/items/TopScreenItemsLegendPresentation.h"
#include "game/topscreen/items/TopScreenItemsShortcutPresentation.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/topscreen/routing/TopScreenCursorReaders.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruNavigation.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeA32UiMemoryReader.h"
#include "game/ui_model/content/UiHudContent.h"
#include "game/ui_model/state/WexorUiStateCapture.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;

namespace {

// Paired with object 0 and image 0 wherever it is used here, so this key alone identifies the
// atlas.
constexpr std::string_view kUiAtlasKey = "wexor/topscreen/3.0/ui_atlas";
constexpr std::string_view kFileSelectActiveKey = "wexor/native/localized/file_select_active";
constexpr std::uint32_t kFileSelectWord = 0x00504FA0;
// Byte offset inside the texture object at which the image word is read.
constexpr std::uint32_t kTextureObjectImageOffset = 0x4C;
// The heart beat's animation index (low byte).
constexpr std::uint32_t kHeartBeatWord = 0x0050AF8C;
// Any nonzero value counts as an open pause menu.
constexpr std::uint32_t kPauseMenuWord = 0x0050A530;
// 0 draws neither shortcuts nor picker, any other value draws the shortcut column, and exactly 2
// adds the shortcut hold ring and the picker.
constexpr std::uint32_t kItemPageModeWord = 0x0050672C;
// The cluster's D-pad element.
constexpr std::uint32_t kClusterDpadQuad = 5;
// The copies of the horse stamina meter.
constexpr wexor::ui::UiPrimitiveRole kHorseStaminaRole = 23;
// Highest slot accepted for the gear hold ring, so 0 to 26 are valid.
constexpr std::uint32_t kLastGearSlot = 26;
// Hold count at which a gear ring is full: 3 held frames give 3 / 15 = 0.2, and 15 give 1.0.
constexpr float kHoldFrames = 15.0f;

}  // namespace

// The textures of one presentation; an unavailable pause-shared texture is the empty identity.
struct WexorNativeUiLifecycleBridge::TopScreenTextures {
    UiTextureIdentity atlas{0, 0, std::string(kUiAtlasKey)};
    std::optional<UiTextureIdentity> pauseTop;
    std::optional<UiTextureIdentity> itemPage;
    std::optional<UiTextureIdentity> instrumentPage;
    std::optional<UiTextureIdentity> numberGlyphs;
    std::optional<UiTextureIdentity> itemIcons;

    // Returns a reference into the argument when it has a value, so the optional must outlive the
    // use. A temporary passed inside a call expression lasts until that call ends; do not store
    // the result of such a call.
    static const UiTextureIdentity& OrEmpty(const std::optional<UiTextureIdentity>& identity) {
        static const UiTextureIdentity kEmpty{};
        return identity ? *identity : kEmpty;
    }
};

// Follows two links: the word holds the texture object, and the object holds the image at its
// offset. An unreadable or zero value at either link gives no identity, and the caller then leaves
// out the strip.
std::optional<UiTextureIdentity> WexorNativeUiLifecycleBridge::NativeActiveFileSelectTextureIdentity() const {
    std::uint32_t object = 0;
    if (!memory_.Read32(kFileSelectWord, &object) || object == 0) return std::nullopt;
    std::uint32_t image = 0;
    if (!memory_.Read32(object + kTextureObjectImageOffset, &image) || image == 0) return std::nullopt;
    return UiTextureIdentity{object, image, std::string(kFileSelectActiveKey)};
}

// Only two subsystems have a presentation here; the rest get an empty list. Each of the two
// builders updates the shared shadow counters itself, so calling one twice in a frame counts
// twice.
std::vector<UiPrimitive> WexorNativeUiLifecycleBridge::BuildTopScreenPresentation(wexor::ui::UiSubsystem subsystem) {
    switch (subsystem) {
        case wexor::ui::UiSubsystem::GameplayHud:
            return BuildTopScreenGameplayHud();
        case wexor::ui::UiSubsystem::TouchControls:
            return BuildTopScreenTouchControls();
        default:
            return {};
    }
}

std::vector<UiPrimitive> WexorNativeUiLifecycleBridge::BuildTopScreenTouchControls() {
    const auto slot = [this](std::uint32_t index) {
        return NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(index));
    };
    std::vector<UiPrimitive> list;
    const std::optional<UiTextureIdentity> page = slot(5);
    // Leaves before the geometry is read, so a missing page texture is not counted as a failure.
    if (!page) return list;
    const UiTextureIdentity atlas{0, 0, std::string(kUiAtlasKey)};
    TopScreenVelloruGeometry geometry;
    std::string error;
    // A failure adds one to the counter and replaces the stored text. Success does not clear the
    // text, so it describes the latest failure even if later frames worked.
    if (!ReadTopScreenVelloruGeometry(memory_, velloru_browser, &geometry, &error)) {
        ++stats_.topscreen_velloru_failures;
        stats_.topscreen_velloru_error = error;
    } else {
        AppendTopScreenVelloruPresentation(geometry, *page, list, TopScreenTextures::OrEmpty(slot(10)));
        if (geometry.valid) {
            // Narrowing to a signed byte makes a stored 0xFF arrive as -1.
            const auto direction = static_cast<std::int8_t>(velloru_browser.lastDirection);
            AppendTopScreenVelloruNavigationPresentation(BuildTopScreenVelloruNavigationGeometry(direction), atlas,
                                                         list);
        }
    }
    // An empty list is not a presented frame. The gameplay list adds to the same shadow counters,
    // so a host frame in which both lists have content raises shadow_presentation_frames by 2.
    if (!list.empty()) {
        ++stats_.topscreen_velloru_frames;
        ++stats_.shadow_presentation_frames;
        stats_.topscreen_velloru_primitives += list.size();
        stats_.shadow_presentation_primitives += list.size();
    }
    return list;
}

// Order matters twice: later primitives follow earlier ones in the list, and the HUD block has to
// come first because its scale and canvas passes work on the whole list. Everything appended after
// that block is left out of those passes.
std::vector<UiPrimitive> WexorNativeUiLifecycleBridge::BuildTopScreenGameplayHud() {
    std::vector<UiPrimitive> list;
    // Both cursors are cleared before any early return, so a ring from the previous build cannot
    // linger when no step sets it again.
    dpad_picker_hold_cursor = TopScreenDpadPickerHoldCursor{};
    shortcut_hold_cursor = TopScreenDpadPickerHoldCursor{};
    if (wide_items != nullptr) {
        // The runtime's guest reads throw; here an unreadable page word only skips the check this frame.
        try {
            wide_items->ObserveDpadPickerPage();
        } catch (const std::runtime_error&) {
        }
    }

    std::string error;
    TopScreenHudCompositorGate gate;
    // A failed read only keeps the HUD block out; the pause, item, hint and strip steps below
    // still run.
    const bool gateRead = ReadTopScreenHudCompositorGate(memory_, &gate, &error);

    TopScreenTextures textures;
    const auto slot = [this](std::uint32_t index) {
        return NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(index));
    };
    textures.pauseTop = slot(2);
    // This texture is required for the whole list, even for steps that do not use it. The other
    // four are optional and are tested where they are needed.
    if (!textures.pauseTop) return list;
    textures.itemPage = slot(3);
    textures.instrumentPage = slot(5);
    textures.numberGlyphs = slot(9);
    textures.itemIcons = slot(10);

    if (gateRead && gate.open && topScreenConfig_.render_hud) AppendTopScreenHudBlock(textures, list);

    // Pause state and the edge of the pause pages.
    std::uint32_t pauseWord = 0;
    // The observed flag is enough by itself and spares the read. Without it, an unreadable word
    // counts as not paused.
    const bool pauseOpen = pause_menu_observed || (memory_.Read32(kPauseMenuWord, &pauseWord) && pauseWord != 0);
    // The redraw edge wins when present. Both choices are members of the same type, so the
    // reference binds to the member without a copy.
    const std::optional<TopScreenPauseEdgeGeometry>& edge = pausePageRedrawEdge_ ? pausePageRedrawEdge_ : pauseEdge_;
    bool viewModel = false;
    // Starts true so that an open pause menu, which skips the block below, also blocks the tab
    // hint and the wide items. Unpaused, it simply equals viewModel.
    bool pauseOrViewModel = true;
    if (!pauseOpen) {
        if (edge && textures.itemPage) AppendTopScreenPauseEdgePresentation(*edge, *textures.itemPage, list);
        viewModel = wide_items != nullptr && wide_items->viewModelActive;
        pauseOrViewModel = viewModel;
    }
    if (viewModel) {
        dpad_picker_hold_cursor = TopScreenDpadPickerHoldCursor{};
        shortcut_hold_cursor = TopScreenDpadPickerHoldCursor{};
        AppendTopScreenViewModelControlsPresentation(textures.atlas, list);
    }
    // Needs the redraw edge itself; the fallback edge is enough for the edge presentation above
    // but not for this hint.
    if (!pauseOrViewModel && pausePageRedrawEdge_) {
        TopScreenTabHintInputs inputs{};
        if (ReadTopScreenTabHintInputs(memory_, &inputs))
            AppendTopScreenTabHintPresentation(inputs, textures.atlas, list);
    }
    // Repeated on each paused frame, before the wide item step, which does not run while paused.
    if (pauseOpen && wide_items != nullptr) ReturnTopScreenDpadPickerToIdle(*wide_items);
    if (!pauseOrViewModel && wide_items != nullptr) AppendTopScreenWideItems(textures, list);

    // The condition is handed to the builder as a flag and the call is made either way. A paused
    // frame has viewModel false, so there the flag follows the configuration alone.
    AppendTopScreenItemsHintPresentation(
        BuildTopScreenItemsHintGeometry(itemsHintState_, topScreenConfig_.render_items_hint && !viewModel),
        textures.atlas, list);

    std::uint32_t legendFrames = 0;
    std::uint32_t pulseFrames = 0;
    // The legend query stands last, so the runtime is asked only when the cheaper conditions hold.
    // It supplies the two frame counts used by the presentation, which stay 0 otherwise.
    if (!pauseOpen && topScreenConfig_.render_items_hint && wide_items != nullptr &&
        wide_items->GearViewModelLegend(&legendFrames, &pulseFrames)) {
        TopScreenItemsHintCursorBounds bounds;  // not found, zeros, canvas offset 80
        if (ReadTopScreenGearCursorBounds(memory_, &bounds, &error)) {
            AppendTopScreenGearViewModelLegendPresentation(bounds, legendFrames, pulseFrames, textures.atlas, list);
        }
    }

    bool stripActive = false;
    // Both the guest's active state and a resolvable texture are needed; if either is absent the
    // strip is left out.
    if (ReadTopScreenFileSelectStripActive(memory_, &stripActive, &error) && stripActive) {
        if (const std::optional<UiTextureIdentity> active = NativeActiveFileSelectTextureIdentity()) {
            AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(true), *active, list);
        }
    }

    if (!list.empty()) {
        ++stats_.shadow_presentation_frames;
        stats_.shadow_presentation_primitives += list.size();
    }
    return list;
}

// Must start with an empty list and a present pauseTop, which is dereferenced unchecked; the
// caller ensures both. Health, touch elements, native copies and the magic meter are appended
// before the HUD scale, the B-button copies after it, and the canvas pass then covers them all.
void WexorNativeUiLifecycleBridge::AppendTopScreenHudBlock(const TopScreenTextures& textures,
                                                           std::vector<UiPrimitive>& list) {
    std::uint32_t beatWord = 0;
    // An unreadable word falls back to index 0, so the health display is still drawn.
    if (!memory_.Read32(kHeartBeatWord, &beatWord)) beatWord = 0;
    // A fresh capture: the bridge's capture of this frame may be older or missing. Not stored, not counted.
    const NativeA32UiMemoryReader reader(memory_);
    const wexor::ui::UiStateCaptureResult capture = wexor::ui::CaptureWexorUiState(reader, guestRoots_);
    const wexor::ui::UiHudContentSnapshot snapshot = wexor::ui::BuildWexorUiHudContent(capture.state);
    // Only the low byte is the index: a word of 0x0103 gives 3.
    AppendTopScreenHealthPresentation(snapshot, *textures.pauseTop, static_cast<std::uint8_t>(beatWord & 0xFF), list);

    AppendTopScreenTouchElements(textures, list);

    std::string error;
    // Positions are kept as indices because later appends may reallocate the vector and invalidate
    // pointers. They stay right only while the following steps append at the end or edit in place.
    const std::size_t copyStart = list.size();
    TopScreenNativeTouchCopyStats copyStats{};
    // The auxiliary buttons were given the same latch earlier in this block, so any change made to
    // it here can reach them only on the next build.
    AppendTopScreenNativeTouchCopies(memory_, *textures.pauseTop, list, &copyStats, &error, &topScreenConfig_,
                                     touch_copy_state.latch);
    const std::size_t copyEnd = list.size();
    // Frames depend on entries and primitives on copies, so a frame with entries but nothing
    // copied still raises the frame counter.
    if (copyStats.entries != 0) {
        ++stats_.topscreen_native_touch_copy_frames;
        stats_.topscreen_native_touch_copy_primitives += copyStats.copied;
    }

    // The meter geometry is built from the health capacity, so without a valid capacity there is
    // no meter, whatever the magic value.
    if (snapshot.health_capacity.IsValid()) {
        AppendTopScreenMagicMeterPresentation(
            BuildTopScreenMagicMeterGeometry(snapshot.magic, snapshot.health_capacity.value), *textures.pauseTop, list);
    }
    // Has to stay ahead of the B-button copies: moving it below them would put them through this
    // scale as well.
    ApplyTopScreenHudScale(list, topScreenConfig_);
    if (textures.itemIcons) {
        AppendTopScreenQuestBButtonCopiesPresentation(quest_b_button_copies, *textures.itemIcons,
                                                      TopScreenTextures::OrEmpty(textures.numberGlyphs), list);
    }
    ApplyTopScreenGameplayCanvas(list);

    std::uint64_t visible = 0;
    std::uint64_t stamina = 0;
    // Counted after the scale and canvas passes, so the flags are the final ones. With range 10 to
    // 14, one hidden entry and two visible ones of role 23, visible grows by 3, stamina primitives
    // by 2 and stamina frames by 1.
    for (std::size_t i = copyStart; i < copyEnd && i < list.size(); ++i) {
        if (!list[i].visible) continue;
        ++visible;
        if (list[i].role == kHorseStaminaRole) ++stamina;
    }
    stats_.topscreen_native_touch_visible_primitives += visible;
    if (stamina != 0) {
        ++stats_.topscreen_horse_stamina_visible_frames;
        stats_.topscreen_horse_stamina_visible_primitives += stamina;
    }
}

// The touch cluster, auxiliary buttons, labels, item icon copies, D-pad icons and counters, all placed by
// the touch state of this frame; nothing when it cannot be read.
void WexorNativeUiLifecycleBridge::AppendTopScreenTouchElements(const TopScreenTextures& textures,
                                                                std::vector<UiPrimitive>& list) {
    std::string error;
    TopScreenTouchDynamicState touch;
    // Row offsets and HUD alpha from this read place nearly everything below, so a failure ends
    // the method with nothing appended.
    if (!ReadTopScreenTouchDynamicState(memory_, inputFrame_, &touch, &error)) return;
    const TopScreenHudLayout layout = topScreenConfig_.hud_layout;

    TopScreenTouchClusterGeometry cluster =
        BuildTopScreenTouchClusterGeometry(touch.row_offsets, touch.hud_alpha, layout);
    // The element is made transparent instead of removed, which keeps the positions of the other
    // cluster elements. The later group alpha multiplies it, so 0 stays 0.
    if (!topScreenConfig_.render_dpad_icons) cluster.alphas[kClusterDpadQuad] = 0.0f;
    // The cluster's range is remembered because its D-pad alpha depends on item opacities that are
    // only known after the icon copies.
    const std::size_t clusterStart = list.size();
    AppendTopScreenTouchClusterPresentation(cluster, textures.atlas, list);
    const std::size_t clusterEnd = list.size();

    // Declared outside the condition because the D-pad step takes it too, and that step runs even
    // when this read fails.
    TopScreenAuxiliaryTouchInputs inputs{};
    if (ReadTopScreenAuxiliaryTouchInputs(memory_, &inputs, &error)) {
        inputs.touch_copy_latch = touch_copy_state.latch;
        TopScreenAuxiliaryTouchGeometry auxiliary =
            BuildTopScreenAuxiliaryTouchGeometry(inputs, touch.row_offsets, touch.hud_alpha, layout);
        // Overrides whatever visibility the builder chose for this element.
        auxiliary.elements[4].visible = false;
        AppendTopScreenAuxiliaryTouchPresentation(auxiliary, textures.atlas, list);
    }
    AppendTopScreenTouchLabelsPresentation(
        BuildTopScreenTouchLabelsGeometry(touch.row_offsets, touch.hud_alpha, layout), textures.atlas, list);

    // Full opacity is the default, so without an icon texture the D-pad values below are not
    // dimmed.
    TopScreenNativeItemOpacity opacity{1.0f, 1.0f, 1.0f};
    if (textures.itemIcons) {
        AppendTopScreenNativeItemIconCopies(memory_, touch.row_offsets, touch.hud_alpha, *textures.itemIcons, list,
                                            &error, false, &opacity);
    }
    float groupAlpha = 1.0f;
    bool nested = false;
    // An unreadable owner leaves the group alpha at 1.0 and the cluster untouched.
    if (ReadTopScreenPlayerNestedOwner(memory_, &nested)) {
        groupAlpha = ResolveTopScreenDpadGroupAlpha(opacity, nested);
        // Limited to the cluster's own range, so primitives from other steps with the same
        // source_quad keep their alpha. An alpha of 0.8 with a group alpha of 0.5 becomes 0.4.
        for (std::size_t i = clusterStart; i < clusterEnd; ++i) {
            if (list[i].source_quad == kClusterDpadQuad) list[i].color.a *= groupAlpha;
        }
    }
    TopScreenDpadPresentationState dpad;
    if (ReadTopScreenDpadPresentationState(memory_, &dpad)) {
        // Set after the read so that the opacities resolved in this build replace whatever the
        // read left in these fields.
        dpad.zrAlpha = opacity.region0;
        dpad.zlAlpha = opacity.region3;
        dpad.velloruAlpha = opacity.region4;
        dpad.otherAlpha = groupAlpha;
        AppendTopScreenDpadPresentation(topScreenConfig_, dpad, inputs, view_alpha,
                                        TopScreenTextures::OrEmpty(textures.itemIcons), textures.atlas, list);
    }
    // Counters depend on the glyph texture and the row offsets, but not on the icon or D-pad steps
    // having succeeded.
    if (textures.numberGlyphs) {
        AppendTopScreenNativeCounters(memory_, touch.row_offsets, *textures.numberGlyphs, list, &error,
                                      &topScreenConfig_, &inputFrame_);
    }
}

// The shortcut column, the shortcut and gear hold rings and the D-pad picker of the wide item pages.
void WexorNativeUiLifecycleBridge::AppendTopScreenWideItems(const TopScreenTextures& textures,
                                                            std::vector<UiPrimitive>& list) {
    // Dereferenced without a test: the caller enters only with a runtime present, no pause and no
    // active view model.
    TopScreenWideItemsRuntime& items = *wide_items;
    const UiTextureIdentity& icons = TopScreenTextures::OrEmpty(textures.itemIcons);
    std::string error;
    std::uint32_t mode = 0;
    if (memory_.Read32(kItemPageModeWord, &mode) && mode != 0) {
        AppendTopScreenItemsShortcutPresentation(items.shortcuts, items.shortcutDraw, icons, textures.atlas, list);
        if (mode == 2) {
            // The shortcut ring needs an idle picker, so it is not built while the picker is in
            // another phase.
            if (items.shortcutDraw.valid && items.picker.phase == kTopScreenPickerIdle) {
                TopScreenItemsHintCursorBounds bounds;  // not found, zeros, canvas offset 80
                if (ReadTopScreenItemsHintCursorBounds(memory_, &bounds, &error)) {
                    shortcut_hold_cursor = BuildTopScreenItemsShortcutHoldCursor(items.shortcuts, bounds);
                    AppendTopScreenItemsShortcutHoldPresentation(shortcut_hold_cursor, textures.atlas, list);
                }
            }
            AppendTopScreenDpadPickerPresentation(items.picker, items.pickerDraw, icons, textures.atlas, list,
                                                  &dpad_picker_hold_cursor);
        }
    }
    // The casts do part of the range check: a slot of -1 becomes 0xFFFFFFFF and fails the upper
    // limit, while a count with its top bit set turns negative and fails the minimum of 2.
    const auto holdSlot = static_cast<std::uint32_t>(items.gearHoldSlot);
    const auto holdFrames = static_cast<std::int32_t>(items.gearHoldCount);
    float x = 0.0f;
    float y = 0.0f;
    // A one-frame press draws no ring; the first one shows 2 / 15, about 0.13. The centre is read
    // last, only for a valid slot. Success replaces the stored shortcut cursor, though a shortcut
    // ring already appended stays in the list.
    if (holdSlot <= kLastGearSlot && holdFrames >= 2 && ReadTopScreenGearHoldRingCenter(memory_, holdSlot, &x, &y)) {
        shortcut_hold_cursor = BuildTopScreenDpadPickerHoldCursor(x, y, static_cast<float>(holdFrames) / kHoldFrames);
        AppendTopScreenItemsShortcutHoldPresentation(shortcut_hold_cursor, textures.atlas, list);
    }
    // Opened from the gear page the picker shows whatever the item page mode; with mode 2 as well it is
    // appended a second time.
    if (items.picker.fromGearPage) {
        AppendTopScreenDpadPickerPresentation(items.picker, items.pickerDraw, icons, textures.atlas, list,
                                              &dpad_picker_hold_cursor);
    }
}

}  // namespace WexorNativeGame
