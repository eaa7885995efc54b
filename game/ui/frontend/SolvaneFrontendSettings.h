#pragma once

// The Oxbrim front end's game-side services as the guest refresh uses them: the player's front-end
// settings kept in step with the running game (the screen probe, which switches the game between its
// single and dual screen presentation, is in OxbrimScreenProbe.h).
//
// The settings are nine gameplay options and a manual-jump mode that the game implements itself: three
// are bytes of the game's save context, the rest go through small title functions that the process
// manifest's section "oxbrim_frontend" names. The player's choices are kept as the block "Oxbrim" of the
// engine configuration; without a block the running game's own options are adopted and saved once.
//
// Every member is guarded by one recursive mutex (Apply calls Set while holding it). Apply runs on the
// main thread between guest runs, the tabs draw on the main thread too; TouchManualJumpMode is read by
// the touch HUD placement on the guest hook path.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "game/ui/frontend/OxbrimScreenProbe.h"
#include "game/ui/frontend/SolvaneFrontendManifest.h"

namespace WexorNativeGame {
class NativeA32Process;
}

namespace SolvaneFrontend {

// hud_size 0..3 as the game's HUD scale percentage (0 hides the HUD); the game's percentage back as a
// size: 0, 75 and 125 have their own, any other percentage counts as 100.
std::int32_t HudPercent(std::int32_t hudSize);
std::int32_t HudSizeFromPercent(std::int32_t percent);

// The manual-jump mode the touch HUD places its buttons for (0 off), published with release order.
extern std::atomic<std::int32_t> TouchManualJumpMode;

class Settings {
public:
    // Reads the front end's manifest section and the player's saved block, starting from the initial
    // state. Errors are kept as the error text and leave the settings uninitialised; nothing is thrown.
    void Initialize(const std::filesystem::path& manifestPath);
    // One synchronisation step with the running game (main thread, between guest runs). Any failure of
    // the game's side is kept as the error text and makes the settings uninitialised.
    void Apply(WexorNativeGame::NativeA32Process& process);
    // Changes option `index` and saves the block; an index above 8 throws std::out_of_range. A value
    // out of its range changes nothing.
    void Set(std::size_t index, std::int32_t value);
    // Changes the manual-jump mode and saves the block; a mode outside 0..2 changes nothing.
    void SetManualJump(std::int32_t mode);
    // The manifest names "ManualJump_Set" (and the settings are initialised).
    bool HasManualJump() const;

    // What the tabs show, each read under the mutex.
    std::int32_t Value(std::size_t index) const;
    std::int32_t ManualJump() const;
    bool Initialized() const;
    std::string Error() const;

private:
    void ResetLocked();
    void ReadSavedBlockLocked();
    void ApplyLocked(WexorNativeGame::NativeA32Process& process, std::uint32_t saveContext);
    void GuardSongInputLocked(WexorNativeGame::NativeA32Process& process);
    bool AdoptGameOptionsLocked(WexorNativeGame::NativeA32Process& process, std::uint32_t saveContext);
    void CoupleTouchHudLocked(WexorNativeGame::NativeA32Process& process);
    bool SaveLocked(const std::array<std::int32_t, 9>& values, std::int32_t manualJump);
    std::int32_t CallLocked(WexorNativeGame::NativeA32Process& process, const std::string& name,
                            std::span<const std::uint32_t> arguments = {});
    bool HasFunctionLocked(std::string_view name) const;

    bool songUiReady_ = false;
    mutable std::recursive_mutex mutex_;
    FrontendManifest manifest_;
    std::array<std::int32_t, 9> values_{0, 0, 0, 2, 2, 0, 0, 0, 0};
    std::array<std::int32_t, 9> applied_{};
    std::int32_t manualJump_ = 0;
    std::int32_t appliedManualJump_ = -1;
    bool initialized_ = false;
    bool loaded_ = false;
    bool appliedValid_ = false;
    bool hudScaleHeld_ = false;
    std::string error_;
};

// The process-wide settings, made on first use.
Settings& Current();

}  // namespace SolvaneFrontend
