#pragma once

// The window session's one view of the game's own user interface: which native screen is shown (the
// gameplay HUD, a touch page, a front-end screen, the version choice). Nothing observes the game's UI
// functions yet, so no native screen is ever reported as shown.

namespace WexorNativeGame {

class NativeA32Memory;

class WexorNativeUiLifecycleBridge {
public:
    // Built once guest memory exists; every later read of the game's UI state goes through `memory`.
    explicit WexorNativeUiLifecycleBridge(NativeA32Memory& memory);

    WexorNativeUiLifecycleBridge(const WexorNativeUiLifecycleBridge&) = delete;
    WexorNativeUiLifecycleBridge& operator=(const WexorNativeUiLifecycleBridge&) = delete;

    // The gameplay HUD is presented.
    bool NativeGameplayPresentationActive() const;
    // A native front-end screen (the version choice or a front-end menu page) is presented.
    bool NativeFrontendPresentationActive() const;
    // A screen that takes touch input (a touch page, the version choice or a front-end menu page).
    bool NativeTouchPresentationActive() const;
    // The version choice is presented and its options are not revealed yet.
    bool NativeVersionChoiceAwaitingReveal() const;
    bool NativeVersionChoicePrompting() const;

private:
    NativeA32Memory& memory_;
};

}  // namespace WexorNativeGame
