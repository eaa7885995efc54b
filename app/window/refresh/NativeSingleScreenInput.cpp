/*
 * Route takes one refresh's guest buttons and shares them out between the single-screen HUD and
 * the game. It first resolves the D-pad into actions, then rebuilds the HUD's pad record, lets the
 * free camera see the C-stick, and last routes descriptions, songs, sounds, gameplay actions and
 * the pause menu. Buttons the HUD takes for itself are cleared in the caller's frame, so the game
 * no longer sees them. The session state holds the previous button word, against which new presses
 * are found, and the instrument page read in the first step decides what the pad step hides from
 * the game.
 */
#include "app/window/refresh/NativeSingleScreenInput.h"

#include "app/window/frame/NativeSessionAppliers.h"

#include <stdexcept>
#include <string>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorA32Window {

namespace {

using DuomarRecomp::Input::Button;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::TopScreenDpadAction;
using WexorNativeGame::TopScreenDpadActionState;

// The word the single-screen HUD routes the D-pad by: 2 while the game is in the field.
constexpr std::uint32_t kTouchButtonWordAddress = 0x50AF68;
// Handed as the return address to the guest calls made here: the UI sounds, the gameplay actions
// and the song check.
constexpr std::uint32_t kGuestCallReturnAddress = 0x60000000;
// This and the next limit bound the song check that RouteViewAndSong invokes directly in the
// guest.
constexpr std::uint32_t kGuestCallBlockBudget = 1'000'000;
constexpr std::uint32_t kGuestCallHostTransitions = 1024;
// The instrument page's song list, where D-pad up belongs to the page as well.
constexpr std::uint32_t kInstrumentSongListPage = 12;

constexpr std::uint32_t Bit(Button button) {
    return static_cast<std::uint32_t>(button);
}

}  // namespace

// X and Y come from the frame as it entered, the other buttons from the word, which may hold ZR
// and ZL set by D-pad actions. D-pad down has no place in the record.
void RewriteSingleScreenPad(NativeSingleScreenPadRecord& pad, const NativeA32InputFrame& entered, std::uint32_t word,
                            bool restorationLayout) {
    const auto held = [&](Button button) { return (word & Bit(button)) != 0; };
    const bool zr = held(Button::ZR);
    const bool zl = held(Button::ZL);
    const bool left = held(Button::DpadLeft);
    const bool right = held(Button::DpadRight);
    const bool up = held(Button::DpadUp);
    const bool x = IsButtonHeld(entered, Button::X);
    const bool y = IsButtonHeld(entered, Button::Y);
    pad.zr_or_action5 = zr;
    pad.zl_or_action6 = zl;
    pad.dpad_left = left;
    pad.dpad_right = right;
    pad.x = x;
    pad.y = y;
    pad.hud_mode_1 = restorationLayout;
    pad.dpad_up = up;
    // The same buttons again, packed into the record's own 16-bit layout, which differs from the
    // guest word's.
    std::uint16_t synthesized = 0;
    synthesized |= zr ? 1u << 15 : 0u;
    synthesized |= zl ? 1u << 14 : 0u;
    synthesized |= x ? 1u << 10 : 0u;
    synthesized |= y ? 1u << 11 : 0u;
    synthesized |= left ? 1u << 5 : 0u;
    synthesized |= right ? 1u << 4 : 0u;
    synthesized |= up ? 1u << 6 : 0u;
    // Adds only the bits that were not set in the last record, so it must come before the word is
    // replaced. With a last word of 0x0020 (left) and a new one of 0x8020 (left and ZR), only
    // 0x8000 is added. Nothing here clears the accumulated bits.
    pad.accumulated |= static_cast<std::uint16_t>(synthesized & ~pad.word);
    pad.word = synthesized;
}

void NativeSingleScreenInputRouter::Route(bool gameplay, NativeA32InputFrame& guest) {
    // Stays empty when single screen is off; then neither the pad record nor the HUD routing is
    // touched and only the C-stick is observed.
    TopScreenDpadActionState actions;
    if (context_.singleScreen) {
        actions = ResolveDpadActions(gameplay, guest);
        RewritePad(actions, guest);
    }
    ObserveFreeCameraStick(guest);
    if (context_.singleScreen) {
        RouteHud(actions, guest);
    }
    // The request lives for one Route call. It is dropped even when RoutePause could not read the
    // pause state, or when a START close went first.
    context_.state.routing.openLastPageRequested = false;
}

TopScreenDpadActionState NativeSingleScreenInputRouter::ResolveDpadActions(bool gameplay,
                                                                           const NativeA32InputFrame& guest) {
    // The instrument page and the HUD's routing word.
    WexorNativeGame::NativeA32Memory& memory = context_.memory;
    // A failed read counts as no instrument page. Both members are kept for RewritePad, which must
    // therefore run after this.
    instrumentActive_ = WexorNativeGame::ReadTopScreenVelloruState(memory, &instrument_) && instrument_.active;
    std::uint32_t touchWord = 0;
    const bool touchWordRead = memory.Read32(kTouchButtonWordAddress, &touchWord);
    TopScreenDpadActionState actions;
    // Outside the field, without gameplay, with an unreadable word or on the instrument page no
    // D-pad action exists, so the D-pad stays a plain button for the later steps.
    if (touchWord != 2 || !gameplay || !touchWordRead || instrumentActive_) {
        return actions;
    }
    bool child = false;
    std::string error;
    // Unlike the reads above, a failure here ends the run: the actions are resolved with the age,
    // so there is no neutral value to go on with.
    if (!WexorNativeGame::ReadTopScreenChildTavik(memory, &child, &error)) {
        throw std::runtime_error("TopScreen Tavik age decode failed: " + error);
    }
    const std::uint32_t word = guest.buttons;
    // Only bits that were clear in the previous word count as pressed. With up held before and up
    // and left held now, left is pressed while both are held.
    const std::uint32_t fresh = word & ~context_.state.previousGuestWord;
    WexorNativeGame::TopScreenDpadPhysicalState physical;
    physical.up_pressed = (fresh & Bit(Button::DpadUp)) != 0;
    physical.down_pressed = (fresh & Bit(Button::DpadDown)) != 0;
    physical.left_pressed = (fresh & Bit(Button::DpadLeft)) != 0;
    physical.right_pressed = (fresh & Bit(Button::DpadRight)) != 0;
    physical.up_held = (word & Bit(Button::DpadUp)) != 0;
    physical.down_held = (word & Bit(Button::DpadDown)) != 0;
    physical.left_held = (word & Bit(Button::DpadLeft)) != 0;
    physical.right_held = (word & Bit(Button::DpadRight)) != 0;
    physical.is_child = child;
    return WexorNativeGame::ResolveTopScreenDpadActions(context_.config, physical);
}

// The pad record sees the D-pad as pressed (the instrument page browses with it); the game does not while
// the page is up.
void NativeSingleScreenInputRouter::RewritePad(const TopScreenDpadActionState& actions, NativeA32InputFrame& guest) {
    const NativeA32InputFrame entered = guest;
    const bool zr = IsButtonHeld(guest, Button::ZR) || actions.IsHeld(TopScreenDpadAction::ItemZr);
    const bool zl = IsButtonHeld(guest, Button::ZL) || actions.IsHeld(TopScreenDpadAction::ItemZl);
    // ZR and ZL are set when either the button or a D-pad action bound to it is held. The combined
    // bits go into the pad record only; the guest word does not gain them.
    std::uint32_t padWord = guest.buttons & ~(Bit(Button::ZR) | Bit(Button::ZL));
    padWord |= (zr ? Bit(Button::ZR) : 0u) | (zl ? Bit(Button::ZL) : 0u);
    if (instrumentActive_) {
        guest.buttons &= ~(Bit(Button::DpadLeft) | Bit(Button::DpadRight));
        if (instrument_.page == kInstrumentSongListPage) {
            guest.buttons &= ~Bit(Button::DpadUp);
        }
    }
    RewriteSingleScreenPad(context_.state.pad, entered, padWord,
                           context_.config.hud_layout == WexorNativeGame::TopScreenHudLayout::Restoration);
}

// The c-stick: with the free camera on and gameplay owning the mouse it drives the camera.
void NativeSingleScreenInputRouter::ObserveFreeCameraStick(const NativeA32InputFrame& guest) {
    auto& axis = context_.freeCameraAxis;
    const DuomarRecomp::Input::AxisInputSample sample{guest.c_stick_x, guest.c_stick_y, guest.c_stick_relative};
    const bool routed = context_.singleScreen && context_.config.free_camera_enabled && context_.gameplayMouseOwned;
    // An idle stick resets the axis only while the camera is not routed. When it is routed,
    // centred samples are observed too, so the axis sees the stick return to zero. A deflected
    // stick is observed in either case.
    if (!routed && guest.c_stick_x == 0 && guest.c_stick_y == 0) {
        axis.Reset();
    } else {
        axis.Observe(sample);
    }
}

// Gives callers a flag they can always read and write: the session's, or the router's own member
// when the session has no item description.
bool& NativeSingleScreenInputRouter::DescriptionShown() {
    return context_.itemDescription ? context_.itemDescription->shown : noDescription_;
}

// The single-screen HUD's share of the refresh's input: item descriptions and SELECT, the view and song
// actions, the guide sound, the gameplay actions and the pause menu. "New" is set in the guest word and not
// in the previous one.
void NativeSingleScreenInputRouter::RouteHud(const TopScreenDpadActionState& actions, NativeA32InputFrame& guest) {
    auto& routing = context_.state.routing;
    // The word as the HUD routes it, before SELECT and START are taken from the game: it becomes the previous
    // word, so a held SELECT or START counts as one press, not as a new one every refresh.
    const std::uint32_t routedWord = guest.buttons;
    const std::uint32_t fresh = guest.buttons & ~context_.state.previousGuestWord;
    const bool newSelect = (fresh & Bit(Button::Select)) != 0;
    const bool newStart = (fresh & Bit(Button::Start)) != 0;
    const bool newB = (fresh & Bit(Button::B)) != 0;
    RouteDescriptionAndSelect(newSelect, actions.WasPressed(TopScreenDpadAction::MinimapToggle), guest);
    RouteViewAndSong(actions.WasPressed(TopScreenDpadAction::View), actions.WasPressed(TopScreenDpadAction::Velloru),
                     guest);

    std::string error;
    // Zero means no sound is waiting, which is also the answer without a UI bridge.
    const std::uint32_t guideSound = context_.uiBridge ? context_.uiBridge->TakePendingVelloruGuideSound() : 0;
    if (guideSound != 0 &&
        !WexorNativeGame::PlayTopScreenUiSound(context_.process, guideSound, kGuestCallReturnAddress, &error)) {
        throw std::runtime_error("TopScreen velloru guide sound failed: " + error);
    }
    // The latch passed in is the one left by the previous refresh; it is renewed below from what
    // the consumer holds after this call.
    if (!WexorNativeGame::ConsumeTopScreenGameplayActions(context_.process, actions, routing.consumerLatchedAction != 0,
                                                          kGuestCallReturnAddress, &routing.consumer,
                                                          &routing.consumerStats, &error)) {
        throw std::runtime_error("TopScreen gameplay action failed: " + error);
    }
    context_.state.previousGuestWord = routedWord;
    routing.consumerLatchedAction = routing.consumer.direct_item.latched_action;
    // Ageing comes before RoutePause, so a request made there is not aged in the refresh that made
    // it. A save request from SELECT was made earlier in this refresh and does pass through here.
    if (context_.pauseTransactions) {
        context_.pauseTransactions->AgeUndelivered();
    }
    RoutePause(newStart, newB, guest);
}

// SELECT goes first to the item description and only then to its configured action. The D-pad's
// minimap press is served on either path.
void NativeSingleScreenInputRouter::RouteDescriptionAndSelect(bool newSelect, bool minimapPressed,
                                                              NativeA32InputFrame& guest) {
    const auto toggleMinimap = [&] {
        context_.appliers.SetTopScreenSessionMinimapVisible(!context_.config.minimap_visible);
    };
    bool& descriptionShown = DescriptionShown();
    WexorNativeGame::TopScreenItemDescriptionInputs description;
    const bool descriptionRead = WexorNativeGame::ReadTopScreenItemDescriptionInputs(context_.memory, &description);
    // The update changes the shown flag through the reference and tells whether it toggled, which
    // is when the sound plays.
    if (descriptionRead && WexorNativeGame::UpdateTopScreenItemDescription(description, newSelect, descriptionShown)) {
        ++context_.stats.item_description_sounds;
        if (context_.itemDescription) {
            ++context_.itemDescription->toggles;
        }
        std::string error;
        if (!WexorNativeGame::PlayTopScreenUiSound(context_.process, WexorNativeGame::kTopScreenDescriptionSound,
                                                   kGuestCallReturnAddress, &error)) {
            throw std::runtime_error("TopScreen description sound failed: " + error);
        }
    }
    // Without a new SELECT, or when the description owns it, the configured action is skipped. If
    // the description could not be read, the code goes on below and SELECT keeps its configured
    // action.
    if (descriptionRead && (!newSelect || WexorNativeGame::TopScreenItemDescriptionOwnsSelect(description))) {
        if (newSelect) {
            guest.buttons &= ~Bit(Button::Select);
        }
        if (minimapPressed) {
            toggleMinimap();
        }
        return;
    }
    const auto selectAction = context_.config.select_action;
    // One toggle at most: a D-pad minimap press and SELECT in the same refresh would otherwise
    // switch the map twice and leave it as it was.
    if (minimapPressed) {
        toggleMinimap();
    } else if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::MinimapToggle) {
        toggleMinimap();
    }
    // SELECT is taken from the game for the two actions handled here, even when there is no pause
    // transaction to receive the save request. With another configured action the game still sees
    // it.
    if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::SaveScreen) {
        if (context_.pauseTransactions) {
            context_.pauseTransactions->RequestSelectSave();
        }
        descriptionShown = false;
        guest.buttons &= ~Bit(Button::Select);
    } else if (newSelect && selectAction == WexorNativeGame::TopScreenSelectAction::MinimapToggle) {
        guest.buttons &= ~Bit(Button::Select);
    }
}

void NativeSingleScreenInputRouter::RouteViewAndSong(bool viewPressed, bool songPressed,
                                                     const NativeA32InputFrame& guest) {
    if (!viewPressed && !songPressed) {
        return;
    }
    auto& stats = context_.stats;
    ++stats.gameplay_dpad_requests;
    WexorNativeGame::TopScreenGameplayDpadInput input;
    input.view_pressed = viewPressed;
    input.song_pressed = songPressed;
    input.l_held = IsButtonHeld(guest, Button::L);
    input.r_held = IsButtonHeld(guest, Button::R);
    WexorNativeGame::TopScreenGameplayDpadResult result;
    std::string error;
    if (!WexorNativeGame::PrepareTopScreenGameplayDpadGuest(context_.memory, input, &result, &error)) {
        throw std::runtime_error("TopScreen gameplay D-pad prepare failed: " + error);
    }
    stats.gameplay_dpad_prepared += result.Prepared();
    // Without leave for the song the route ends after the preparation, and no guest function is
    // called.
    if (!result.song_allowed) {
        return;
    }
    ++stats.instrument_routes;
    std::uint32_t answer = 0;
    // The guest's own check runs first and its answer is what the commit works from. If the call
    // fails, the commit is not tried, and both failures report through the same error text.
    if (!context_.process.InvokeFunctionWithResult(WexorNativeGame::kTopScreenVelloruCheckPc, {},
                                                   kGuestCallReturnAddress, &answer, &error, kGuestCallBlockBudget,
                                                   kGuestCallHostTransitions) ||
        !WexorNativeGame::CommitTopScreenGameplayVelloruGuest(context_.memory, answer, &result, &error)) {
        throw std::runtime_error("TopScreen velloru D-pad route failed: " + error);
    }
    stats.instrument_routes_committed += result.Committed();
}

void NativeSingleScreenInputRouter::RoutePause(bool newStart, bool newB, NativeA32InputFrame& guest) {
    auto& routing = context_.state.routing;
    auto& startRouting = context_.state.startRouting;
    auto* pauseTransactions = context_.pauseTransactions;
    WexorNativeGame::TopScreenPauseDrawInputs pause;
    if (!WexorNativeGame::ReadTopScreenPauseDrawInputs(context_.memory, &pause, nullptr)) {
        // With the pause state unreadable the route counts as active, START and B are left alone,
        // and the routing states keep their values from the refresh before.
        routing.pauseRouteActive = true;
        return;
    }
    WexorNativeGame::ObserveTopScreenStartRoutingPage(pause.pause_owner_a != 0, pause.pause_owner_b != 0,
                                                      pause.pause_owner_c != 0, startRouting);
    const auto close = WexorNativeGame::ResolveTopScreenPauseStartClose(pause, newStart);
    // The three branches are in order of priority: a START close, then a requested last page, then
    // the system page on B. A transaction of 0 means there is nothing to do. Closing also takes
    // START from the game and clears the pending system open.
    if (close.transaction != 0) {
        if (pauseTransactions) {
            pauseTransactions->RequestStartClose();
        }
        WexorNativeGame::MarkTopScreenStartCloseGestureConsumed(startRouting);
        guest.buttons &= ~Bit(Button::Start);
        routing.systemOpen = {};
    } else if (routing.openLastPageRequested) {
        if (pauseTransactions) {
            pauseTransactions->RequestOpenLastPage(
                static_cast<WexorNativeGame::NativeA32TopScreenPage>(routing.openLastPage));
        }
    } else if (context_.config.exit_items_to_save_screen) {
        // The system-open state advances only here, so a refresh won by one of the branches above
        // does not feed it this sample.
        const auto open = WexorNativeGame::ResolveTopScreenPauseBSystemOpen(pause, newB, routing.systemOpen);
        if (open.transaction != 0) {
            if (pauseTransactions) {
                pauseTransactions->RequestSystemOpen(open);
            }
            DescriptionShown() = false;
        }
    }
    // The route state sees every sample, also while the pause pages are up: it arms its hold when the game
    // leaves them.
    const bool pausePagesUp =
        pause.scene_present && pause.scene_state == 3 && (pause.pause_state == 1 || pause.pause_state == 2);
    // Called on its own line because inside the condition below a true left side would skip it,
    // and the route state would miss the samples taken while the pages are up. For example, scene
    // state 3 with pause state 1 makes the route active whatever this call answers.
    const bool routeHeld = WexorNativeGame::ResolveTopScreenPauseRouteActive(pause, &routing.pauseRoute);
    routing.pauseRouteActive = pausePagesUp || routeHeld;
}

}  // namespace WexorA32Window
