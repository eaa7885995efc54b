#pragma once

// The screen probe's game side: two title functions named in the process manifest switch the game between
// its single and dual screen presentation, and the probe drives them once per guest refresh so the
// window's layout (vuri/window/gui/FrontendScreenProbe.h) follows what the game reports. A diagnostic mode:
// it stays inert unless SOLVANE_SCREEN_PROBE asks for it, and every error ends the run. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "vuri/window/gui/FrontendScreenProbe.h"

namespace WexorNativeGame {
class NativeA32Process;
}

namespace SolvaneFrontend {

class OxbrimScreenProbe {
public:
    // With the probe requested: binds the guest bridge, sets up the simulated "duo" device and reads the
    // two functions from the manifest's "presentation" member. Throws "Unsupported OxBrim presentation
    // modes", "The screen probe requires a compatible prepared game" or the JSON library's error.
    void Initialize(const std::filesystem::path& manifestPath);
    // One handshake step; true when the presentation changed this refresh (then the switch line is on
    // standard output). Throws "Screen-presentation handshake failed; stopping the isolated probe".
    bool Apply(WexorNativeGame::NativeA32Process& process, std::uint64_t frameNumber);

    std::uint32_t getModeFunction = 0;
    std::uint32_t trySetModeFunction = 0;
    bool failed = false;
    std::int32_t guestMode = 0;   // 0 single, 1 dual
    GameScreenLayout lastLayout;  // of a 1x1 window
    bool layoutKnown = false;
};

extern OxbrimScreenProbe NativeScreenProbe;

// Calls a guest function with zero or one argument; nothing when the call cannot be made or fails.
using GuestFunctionInvoke = std::function<std::optional<std::uint32_t>(std::uint32_t, std::optional<std::uint32_t>)>;

struct ScreenPresentationBridge {
    // True when the game now presents `requestedPresentation`. A refusal for now (TrySetMode answering 0)
    // is no failure; a failed call or an answer out of range marks the probe failed for good.
    static bool Update(OxbrimScreenProbe& probe, std::int32_t requestedPresentation, const GuestFunctionInvoke& invoke);
};

// The invoke callable over a guest process: entry must be executable, run with the front end's return
// address, block budget and rounds.
std::optional<std::uint32_t> InvokeGuestFunction(WexorNativeGame::NativeA32Process& process, std::uint32_t address,
                                                 std::optional<std::uint32_t> argument);

}  // namespace SolvaneFrontend
