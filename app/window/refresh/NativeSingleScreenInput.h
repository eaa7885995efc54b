#pragma once

// The single-screen profile's share of each guest refresh's input, and the state it keeps from one refresh
// to the next: Start's latch and routing, whether the guest's input-context word was valid, the guest word
// the HUD routed last (a button is "new" when set now and not then), the gameplay pad record and the
// routing state the hooks read.
//
// Routing runs first in a refresh's services. In the single-screen profile it reads the instrument page
// and the HUD's routing word, turns the D-pad into the HUD's actions while the game is in the field,
// rewrites the pad record, then routes item descriptions and SELECT, the view and song actions, the
// guide sound, the gameplay actions and the pause menu, taking from the guest frame what the HUD consumed.
// In every profile the c-stick feeds the free camera's axis. Guest calls that fail end the run with
// std::runtime_error naming the step.

#include <cstdint>

#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "game/input/NativeInputLatches.h"
#include "game/input/model/AxisInputAccumulator.h"
#include "game/input/model/InputFrames.h"
#include "game/topscreen/routing/TopScreenDpadActions.h"
#include "game/topscreen/song/TopScreenVelloruState.h"

namespace WexorNativeGame {
class NativeA32Memory;
class NativeA32Process;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class WexorNativeUiLifecycleBridge;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

namespace WexorA32Window {

class NativeSessionAppliers;

struct NativeSingleScreenInputState {
    WexorNativeGame::TopScreenStartRoutingState startRouting;
    bool guestWordValid = false;
    std::uint32_t previousGuestWord = 0;
    NativeSingleScreenPadRecord pad;
    NativeSingleScreenRouting routing;
};

// What one refresh's routing reaches; none of it is owned. The runtimes and the bridge may be null.
struct NativeSingleScreenInputContext {
    WexorNativeGame::NativeA32Memory& memory;
    WexorNativeGame::NativeA32Process& process;
    // The session's HUD configuration; the appliers change its minimap flag.
    const WexorNativeGame::TopScreenUiConfig& config;
    NativeSingleScreenInputState& state;
    NativeSingleScreenRouteStats& stats;
    DuomarRecomp::Input::AxisInputAccumulator& freeCameraAxis;
    bool singleScreen = false;
    bool gameplayMouseOwned = false;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    WexorNativeGame::TopScreenItemDescriptionRuntime* itemDescription = nullptr;
    WexorNativeGame::TopScreenPauseTransactionRuntime* pauseTransactions = nullptr;
    NativeSessionAppliers& appliers;
};

// Rewrites the pad record from the routed word (ZR, ZL and the D-pad) and the entered frame (X, Y).
void RewriteSingleScreenPad(NativeSingleScreenPadRecord& pad, const WexorNativeGame::NativeA32InputFrame& entered,
                            std::uint32_t word, bool restorationLayout);

class NativeSingleScreenInputRouter {
public:
    explicit NativeSingleScreenInputRouter(const NativeSingleScreenInputContext& context) : context_(context) {}

    // The refresh's routing of `guest`, which it may change; `gameplay` tells that the game is in the field.
    void Route(bool gameplay, WexorNativeGame::NativeA32InputFrame& guest);

private:
    // The D-pad's actions, only in the field and never while the instrument page owns the D-pad.
    WexorNativeGame::TopScreenDpadActionState ResolveDpadActions(bool gameplay,
                                                                 const WexorNativeGame::NativeA32InputFrame& guest);
    void RewritePad(const WexorNativeGame::TopScreenDpadActionState& actions,
                    WexorNativeGame::NativeA32InputFrame& guest);
    void ObserveFreeCameraStick(const WexorNativeGame::NativeA32InputFrame& guest);
    void RouteHud(const WexorNativeGame::TopScreenDpadActionState& actions,
                  WexorNativeGame::NativeA32InputFrame& guest);
    void RouteDescriptionAndSelect(bool newSelect, bool minimapPressed, WexorNativeGame::NativeA32InputFrame& guest);
    void RouteViewAndSong(bool viewPressed, bool songPressed, const WexorNativeGame::NativeA32InputFrame& guest);
    void RoutePause(bool newStart, bool newB, WexorNativeGame::NativeA32InputFrame& guest);
    bool& DescriptionShown();

    NativeSingleScreenInputContext context_;
    WexorNativeGame::TopScreenVelloruState instrument_;
    bool instrumentActive_ = false;
    bool noDescription_ = false;  // stands in for the description's flag when there is no runtime
};

}  // namespace WexorA32Window
