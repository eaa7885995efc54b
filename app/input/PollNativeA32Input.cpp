/*
 * Builds one input frame from keyboard, mouse, gamepad and on-screen touch for each call. The
 * gamepad is chosen first because the configuration depends on it; the polling steps then fill a
 * host input state, which is mapped to a frame, and touch is written into that frame last. Calls
 * may outnumber guest refreshes, so presses, mouse motion and time gather in the polling state and
 * are handed over when refreshThisFrame is set. While the GUI captures input, the game's sources
 * are blocked and most gathered state is dropped.
 */
#include "app/input/PollNativeA32Input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <SDL.h>
#include <imgui.h>

#include "app/input/NativeHostButtonSource.h"
#include "app/input/SdlController.h"
#include "frelk/engine_window/RastelWindow.h"
#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace WexorA32Window {
namespace {

using DuomarRecomp::Input::BindingCaptureState;
using DuomarRecomp::Input::MotionSource;
using WexorNativeGame::NativeControlConfig;
using WexorNativeGame::NativeControlHostInputState;

constexpr std::size_t kStartAction = static_cast<std::size_t>(WexorNativeGame::NativeControlAction::Start);
// Touch button bit n drives the action n places after this one, so the fourteen actions starting
// here must stay consecutive and in the order of the console button bits.
constexpr std::size_t kFirstTouchButtonAction = static_cast<std::size_t>(WexorNativeGame::NativeControlAction::A);
constexpr int kTouchButtonCount = 14;
constexpr Vuri::MouseBtn kLeftMouseButton = 0;
constexpr std::int32_t kEscapeKey = 1;

bool ImGuiWantsKeyboard() {
    // ImGui's IO may be read only while a context exists, so the context is tested first.
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureKeyboard;
}

DuomarRecomp::Input::SdlControllerSelection SelectGamepad(const NativeControlConfig& config, std::int32_t previousId) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const std::shared_ptr<Vuri::ControlDeck> deck = context != nullptr ? context->GetControlDeck() : nullptr;
    const std::shared_ptr<Vuri::ConnectedPhysicalDeviceManager> manager =
        deck != nullptr ? deck->GetConnectedPhysicalDeviceManager() : nullptr;
    // A missing context, deck or manager ends here with a default selection, so the poll goes on
    // without a gamepad.
    if (manager == nullptr) {
        return {};
    }
    return DuomarRecomp::Input::ResolveSdlController(manager->GetConnectedSDLGamepadsForPort(0), config.controller_guid,
                                                     config.controller_serial, previousId);
}

// The actions' held bytes with their press latches: a press shorter than the gap between two refreshes
// still reaches the next refresh. Start is not latched here; the refresh latches it itself.
void PollActions(const NativeControlConfig& config, bool guiCapturesInput, bool refreshThisFrame,
                 const NativeHostButtonSource& gameSource, const NativeHostButtonSource& captureSource,
                 NativeControlHostInputState& host, NativeControlPollingState& polling) {
    const DuomarRecomp::Input::HostDeviceEnablement devices{config.keyboard_enabled, config.mouse_enabled,
                                                            config.controller_enabled};
    for (std::size_t action = 0; action < WexorNativeGame::kNativeControlActionCount; ++action) {
        bool& latch = polling.action_latch[action];
        if (guiCapturesInput) {
            // Under GUI capture the game source answers false to every query, so dropping the
            // latch here is enough to keep an earlier press from firing once the GUI closes.
            latch = false;
        }
        const bool held = DuomarRecomp::Input::IsHostBindingHeld(config.bindings[action], devices, gameSource);
        // Only the change from up to down sets the latch. A button held across a refresh is
        // therefore not latched again, and its release is not followed by an extra press.
        if (held && action != kStartAction && !polling.action_held[action]) {
            latch = true;
        }
        // The raw state is stored, not the latched one, since the next poll's edge test compares
        // against it.
        polling.action_held[action] = held;
        host.action_held[action] = held;
        if (refreshThisFrame && action != kStartAction) {
            // For example, a key goes down in a poll without a refresh and is up again at the next
            // poll, which does refresh: held is false, the latch is true, and the refresh sees the
            // press exactly once.
            host.action_held[action] = held || latch;
            latch = false;
        }
    }
    if (guiCapturesInput) {
        // The GUI's own navigation reads Start from every enabled device.
        host.action_held[kStartAction] =
            DuomarRecomp::Input::IsHostBindingHeld(config.bindings[kStartAction], devices, captureSource);
    }
}

// Collects newly pressed gamepad buttons over several polls. It reads the buttons from the host
// state, so the controller must have been sampled before.
void PollGamepadEdges(bool guiCapturesInput, bool refreshThisFrame, NativeControlHostInputState& host,
                      NativeControlPollingState& polling) {
    const std::uint32_t held = host.physical.gamepad_buttons;
    // With previous buttons 0011 and held buttons 0110, the result is 0100: only the button that
    // was up before counts. OR-ing it in keeps presses from earlier polls that had no refresh.
    polling.pending_gamepad_presses |= held & ~polling.previous_gamepad_buttons;
    polling.previous_gamepad_buttons = held;
    if (refreshThisFrame) {
        host.physical.gamepad_buttons_pressed = polling.pending_gamepad_presses;
        polling.pending_gamepad_presses = 0;
    }
    // Comes after the hand-over, so presses gathered under the GUI do not wait for a later
    // refresh, and neither motion nor c-stick smoothing carries over into the game.
    if (guiCapturesInput) {
        polling.pending_gamepad_presses = 0;
        host.physical.motion = DuomarRecomp::Input::MotionObservation{};
        polling.c_stick_filter = {};
    }
}

// Automatic counts as mouse here. The free camera's source matters only in the single-screen
// profile with the free camera enabled; the aim source always does.
bool UsesMouseLook(const NativeControlConfig& config, bool singleScreenProfile, bool freeCameraEnabled) {
    const auto isMouse = [](MotionSource source) {
        return source == MotionSource::Mouse || source == MotionSource::Automatic;
    };
    return isMouse(config.aim_source) ||
           (singleScreenProfile && freeCameraEnabled && isMouse(config.free_camera_source));
}

// Motion is summed in 64 bits, and an oversized sum saturates instead of wrapping: 3000000000
// becomes 2147483647.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Who owns the mouse, the capture and the cursor, and the mouse-look motion handed to a refresh. A poll in
// which mouse look or the capture changes drops its motion, so a capture's warp never reads as a turn.
void PollMouse(Frelk::RastelWindow& window, const NativeControlConfig& config, bool touchInputEnabled,
               bool guiCapturesInput, bool mouseLook, bool refreshThisFrame, NativeControlHostInputState& host,
               NativeControlPollingState& polling) {
    // A requested screen probe uses the pointer as touch, so gameplay never owns the mouse during
    // one.
    const bool owned = !SolvaneFrontend::ScreenProbeRequested() &&
                       WexorNativeGame::ResolveNativeGameplayMouseOwnership(touchInputEnabled, guiCapturesInput,
                                                                            config.mouse_enabled, mouseLook);
    // Read before the capture is set, because the change test below compares it with the state
    // afterwards.
    const bool wasCaptured = window.IsMouseCaptured();
    window.SetMouseCapture(owned && config.capture_mouse);
    // The cursor follows the capture state the window reports, not the one just requested.
    window.SetCursorVisibility(!window.IsMouseCaptured());
    const bool lookActive = owned && !window.IsMouseCaptureReleased();
    const bool changed = lookActive != polling.gameplay_mouse_owned || wasCaptured != window.IsMouseCaptured();
    NativeMousePollingCounters& counters = polling.mouse_polling;
    // Counted before the early return below, so polls without a refresh are included. A poll can
    // raise several counters; eligible also includes polls in which the user had released the
    // capture.
    counters.eligible += owned ? 1 : 0;
    counters.released += window.IsMouseCaptureReleased() ? 1 : 0;
    counters.host_ui += guiCapturesInput ? 1 : 0;
    counters.native_ui += touchInputEnabled ? 1 : 0;
    counters.capture_transitions += changed ? 1 : 0;
    polling.gameplay_mouse_owned = lookActive;

    const Vuri::Coords motion = window.GetMouseDelta();
    counters.movement += (motion.x != 0 || motion.y != 0) ? 1 : 0;
    // Motions of 3 and 4 in two polls without a refresh, then 5 in one with it, hand over 12.
    if (lookActive && !changed) {
        polling.pending_mouse_x += motion.x;
        polling.pending_mouse_y += motion.y;
        if (!refreshThisFrame) {
            // Leaves before the reset below, which keeps the sum for the coming refresh.
            return;
        }
        host.physical.mouse_delta_x = ClampToInt32(polling.pending_mouse_x);
        host.physical.mouse_delta_y = ClampToInt32(polling.pending_mouse_y);
    }
    // Reached after a hand-over and also when look is inactive or has just changed; in the latter
    // cases the gathered motion is discarded.
    polling.pending_mouse_x = 0;
    polling.pending_mouse_y = 0;
}

std::int16_t TouchStickAxis(float value) {
    // Clamping first keeps the cast in range: 1.5 gives 32767, -1.0 gives -32767, and 0.5 gives
    // 16383 because the fraction is cut off.
    return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
}

// The native front end's touch buttons and sticks, and Start from both stick buttons of the gamepad.
void PollFrontEnd(DuomarRecomp::Input::SdlGameController* controller, bool guiCapturesInput, bool refreshThisFrame,
                  NativeControlHostInputState& host) {
    // Stands ahead of the GUI check, so pressing both sticks gives Start even while the GUI
    // captures input.
    if (controller != nullptr && SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_LEFTSTICK) != 0 &&
        SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_RIGHTSTICK) != 0) {
        host.action_held[kStartAction] = true;
    }
    const SolvaneFrontend::TouchSample sample = SolvaneFrontend::SampleTouch(refreshThisFrame);
    if (guiCapturesInput) {
        return;
    }
    // The sample numbers its bits by on-screen control; the console's buttons come in another order.
    const std::uint32_t buttons = SolvaneFrontend::TouchConsoleButtons(sample.buttons);
    for (int bit = 0; bit < kTouchButtonCount; ++bit) {
        if ((buttons & (1u << bit)) != 0) {
            // Touch only ever adds a held action; a clear bit leaves whatever the bindings
            // reported.
            host.action_held[kFirstTouchButtonAction + static_cast<std::size_t>(bit)] = true;
        }
    }
    auto& physical = host.physical;
    // A stick off centre on either axis replaces both gamepad axes, while a centred one leaves the
    // gamepad's values alone.
    if (sample.leftStick[0] != 0.0f || sample.leftStick[1] != 0.0f) {
        physical.left_stick_x = TouchStickAxis(sample.leftStick[0]);
        physical.left_stick_y = TouchStickAxis(sample.leftStick[1]);
    }
    if (sample.rightStick[0] != 0.0f || sample.rightStick[1] != 0.0f) {
        physical.right_stick_x = TouchStickAxis(sample.rightStick[0]);
        physical.right_stick_y = TouchStickAxis(sample.rightStick[1]);
    }
}

// Runs after PollMouse within a poll, so the released capture and visible cursor set here are what
// stands.
void FreePointer(Frelk::RastelWindow& window) {
    if (window.IsMouseCaptured()) {
        window.SetMouseCapture(false);
    }
    window.SetCursorVisibility(true);
}

// The pointer as the lower touch screen: through the screen probe's layout while a probe is requested
// (for "duo" only while the guest runs its dual mode), else, with touch input enabled, through the
// letterboxed lower screen, falling back to the gamepad's touchpad when the pointer does not touch.
void PollPointerTouch(Frelk::RastelWindow& window, bool touchInputEnabled, bool guiCapturesInput,
                      bool singleScreenProfile, const NativeControlHostInputState& host,
                      WexorNativeGame::NativeA32InputFrame& frame) {
    if (guiCapturesInput) {
        return;
    }
    const bool probe = SolvaneFrontend::ScreenProbeRequested();
    const char* probeLayout = std::getenv("SOLVANE_SCREEN_PROBE");
    const bool duo = probeLayout != nullptr && std::strcmp(probeLayout, "duo") == 0;
    const bool dualActive = SolvaneFrontend::ProbeGuestDualActive.load();
    const Vuri::Coords pointer = window.GetMousePos();
    // A "duo" probe outside dual mode falls through to the ordinary touch path, which still
    // requires touch input to be enabled.
    if (probe && (!duo || dualActive)) {
        FreePointer(window);
        const SolvaneFrontend::ScreenProbeTouchPoint point = SolvaneFrontend::ScreenProbeTouch(
            static_cast<float>(window.GetWidth()), static_cast<float>(window.GetHeight()),
            static_cast<float>(pointer.x), static_cast<float>(pointer.y));
        // A pointer outside the probe's screens gives position 0, 0 and no press, even with the
        // button down.
        frame.touch_x = point.found ? point.x : 0;
        frame.touch_y = point.found ? point.y : 0;
        frame.touch_pressed = point.found && window.GetMouseState(kLeftMouseButton);
        return;
    }
    if (!touchInputEnabled) {
        return;
    }
    FreePointer(window);
    const DuomarRecomp::Input::TouchPoint touch = WexorNativeGame::MapHostPointerToNativeA32Touch(
        pointer.x, pointer.y, window.GetWidth(), window.GetHeight(), window.GetMouseState(kLeftMouseButton),
        singleScreenProfile ? 1 : 0);
    // The position is written even without a press; only the touchpad below may replace it.
    frame.touch_x = touch.x;
    frame.touch_y = touch.y;
    frame.touch_pressed = touch.pressed;
    if (!frame.touch_pressed) {
        const DuomarRecomp::Input::TouchPoint pad = DuomarRecomp::Input::MapNormalizedTouch(host.physical.touchpad);
        // Contact with the touchpad is enough, no click is needed: a point marked inside counts as
        // pressed.
        if (pad.inside) {
            frame.touch_x = pad.x;
            frame.touch_y = pad.y;
            frame.touch_pressed = true;
        }
    }
}

}  // namespace

WexorNativeGame::NativeA32InputFrame PollNativeA32Input(Frelk::RastelWindow& window, bool touchInputEnabled,
                                                        bool guiCapturesInput, bool singleScreenProfile,
                                                        bool freeCameraEnabled,
                                                        WexorNativeGame::NativeControlConfigRuntime& controls,
                                                        const WexorNativeGame::NativeAimProfileTransform& aim,
                                                        double deltaSeconds, bool refreshThisFrame,
                                                        NativeControlPollingState& polling) {
    // Taken once, so the whole poll works from one configuration even if the controls change
    // meanwhile.
    const NativeControlConfig snapshot = controls.Snapshot().config;
    NativeControlHostInputState host;
    if (guiCapturesInput) {
        // Drops time gathered before the GUI took over, and the flag passed below is true for
        // every GUI poll as well as for refreshes.
        polling.input_period_accumulator = 0.0;
    }
    host.physical.period_seconds = DuomarRecomp::Input::ConsumeInputPeriod(
        deltaSeconds, guiCapturesInput || refreshThisFrame, polling.input_period_accumulator);
    const bool imGuiWantsKeyboard = ImGuiWantsKeyboard();

    DuomarRecomp::Input::SdlControllerSelection selection = SelectGamepad(snapshot, polling.selected_controller_id);
    // State from the old gamepad must not mix with the new one. With the previous buttons zeroed,
    // a button already down on the new gamepad counts as a press in this poll.
    if (selection.id != polling.selected_controller_id) {
        polling.c_stick_filter = {};
        polling.virtual_motion.ResetController();
        polling.previous_gamepad_buttons = 0;
        polling.pending_gamepad_presses = 0;
    }
    polling.selected_controller_id = selection.id;
    const auto selected = std::find_if(selection.devices.begin(), selection.devices.end(),
                                       [](const DuomarRecomp::Input::DeviceDescriptor& d) { return d.selected; });
    // Must come before the device list is moved away below, because the selected iterator points
    // into it. The controller pointer is a separate member and stays usable after the move.
    const NativeControlConfig config =
        WexorNativeGame::ControlsForDevice(snapshot, selected != selection.devices.end() ? &*selected : nullptr);
    controls.ObserveDevices(std::move(selection.devices));

    const std::int16_t threshold = DuomarRecomp::Input::TriggerThresholdForPercent(config.trigger_dead_zone_percent);
    const NativeHostButtonSource captureSource(window, false, false, selection.controller, threshold);
    // The two blocks differ: ImGui wanting the keyboard stops only the game's keys, while GUI
    // capture stops keys, mouse and gamepad. The capture source has no block, so bindings can be
    // recorded while the GUI is open.
    const NativeHostButtonSource gameSource(window, guiCapturesInput || imGuiWantsKeyboard, guiCapturesInput,
                                            guiCapturesInput ? nullptr : selection.controller, threshold);
    if (guiCapturesInput) {
        // A binding capture advances only while the GUI captures input. Once that ends, any state
        // other than idle or cancelled is cancelled, and leaving out the cancelled state avoids
        // repeating the call in each poll.
        controls.ObserveBindingCapture(captureSource, window.IsKeyDown(kEscapeKey));
    } else if (const BindingCaptureState state = controls.BindingCaptureStatus().state;
               state != BindingCaptureState::Idle && state != BindingCaptureState::Cancelled) {
        controls.CancelBindingCapture();
    }

    PollActions(config, guiCapturesInput, refreshThisFrame, gameSource, captureSource, host, polling);
    // Fills the physical state that the next steps read. A disabled controller is passed as null
    // and a disabled touchpad as index -1, and the trigger threshold is the one the button sources
    // use.
    DuomarRecomp::Input::SampleSdlController(
        config.controller_enabled ? selection.controller : nullptr, host.physical, !guiCapturesInput,
        config.controller_touchpad_enabled ? config.controller_touchpad_index : -1, threshold);
    // Comes before PollGamepadEdges, which blanks the motion under GUI capture, so the controls
    // still observe it while the GUI is open.
    controls.ObserveMotion(host.physical.motion);
    PollGamepadEdges(guiCapturesInput, refreshThisFrame, host, polling);
    PollMouse(window, config, touchInputEnabled, guiCapturesInput,
              UsesMouseLook(config, singleScreenProfile, freeCameraEnabled), refreshThisFrame, host, polling);
    // Has to precede the mapping, since the touch buttons and sticks are written into the host
    // state that the mapping reads.
    if (SolvaneFrontend::NativeFrontendEnabled.load()) {
        PollFrontEnd(selection.controller, guiCapturesInput, refreshThisFrame, host);
    }

    WexorNativeGame::NativeA32InputFrame frame = WexorNativeGame::MapNativeControlInput(
        config, host, aim, &polling.c_stick_filter, refreshThisFrame, &polling.virtual_motion);
    PollPointerTouch(window, touchInputEnabled, guiCapturesInput, singleScreenProfile, host, frame);
    // While the on-screen controls are being touched, the same contact must not also press the
    // lower screen. Only the press is cleared; the position stays.
    if (SolvaneFrontend::SampleTouch(false).active) {
        frame.touch_pressed = false;
    }
    // Applied last, so the clearing above cannot remove a touch that a shortcut produces.
    WexorNativeGame::ApplyNativeControlShortcutTouch(host, frame);
    return frame;
}

}  // namespace WexorA32Window
