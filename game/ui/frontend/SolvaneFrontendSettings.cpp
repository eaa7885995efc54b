/*
 * Keeps the player's options and carries them between the saved configuration and the running
 * guest game. Initialize reads the manifest and any saved block; Apply, called repeatedly
 * afterwards, writes or sends the options once the game's context exists, first adopting the
 * game's own values if nothing was saved. Set and SetManualJump save a choice and leave its
 * delivery to the next Apply. All this state is guarded by mutex_: the public methods lock it, and
 * those ending in Locked expect it to be held. An error in Apply switches the settings off until
 * the next Initialize.
 */
#include "game/ui/frontend/SolvaneFrontendSettings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"

namespace SolvaneFrontend {

std::atomic<std::int32_t> TouchManualJumpMode{0};

namespace {

// The game's save-context bytes of options 0, 1 and 2.
constexpr std::array<std::uint32_t, 3> kSaveContextOffsets = {0x2D, 0x13D8, 0x0F};
constexpr std::array<std::int32_t, 4> kHudPercents = {0, 75, 100, 125};
// How the front end calls the game's routines.
constexpr std::uint32_t kReturnAddress = 0xFFFF0000;
constexpr std::uint32_t kBlockBudget = 1000000;
constexpr std::uint32_t kDispatchRounds = 1024;

constexpr const char* kSaveFailed = "Could not save settings. Your previous selection remains active.";

std::shared_ptr<Vuri::Config> EngineConfig() {
    // Without a context there is no configuration: loading then finds no saved block, and saving
    // reports failure.
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

std::string ReadManifestText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot read process manifest: " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// Throws std::out_of_range for an index outside the table; a negative one becomes a huge size_t
// and throws as well.
std::int32_t HudPercent(std::int32_t hudSize) {
    return kHudPercents.at(static_cast<std::size_t>(hudSize));
}

// The reverse of HudPercent. A percentage without an entry of its own, such as 110, becomes index
// 2, which is 100 percent.
std::int32_t HudSizeFromPercent(std::int32_t percent) {
    switch (percent) {
        case 0:
            return 0;
        case 75:
            return 1;
        case 125:
            return 3;
        default:
            return 2;
    }
}

void Settings::ResetLocked() {
    songUiReady_ = false;
    manifest_ = {};
    // The defaults are 100 percent for both HUD size and camera distance, each at index 2, and 0
    // for the rest.
    values_ = {0, 0, 0, 2, 2, 0, 0, 0, 0};
    applied_ = {};
    manualJump_ = 0;
    // No valid mode equals -1, so the first Apply sends the manual-jump mode even when it is 0.
    appliedManualJump_ = -1;
    initialized_ = false;
    loaded_ = false;
    appliedValid_ = false;
    hudScaleHeld_ = false;
    error_.clear();
}

void Settings::Initialize(const std::filesystem::path& manifestPath) {
    std::lock_guard lock(mutex_);
    // Every Initialize starts a new game: nothing sent to an earlier process counts as applied here.
    ResetLocked();
    try {
        manifest_ = ParseFrontendManifest(ReadManifestText(manifestPath));
        ReadSavedBlockLocked();
    } catch (const std::exception& e) {
        error_ = e.what();
        // Leaving here keeps initialized_ false, so Apply does nothing and the panel shows the
        // error above greyed-out rows.
        return;
    }
    initialized_ = true;
    TouchManualJumpMode.store(0, std::memory_order_release);
}

void Settings::ReadSavedBlockLocked() {
    const std::shared_ptr<Vuri::Config> config = EngineConfig();
    if (config == nullptr) {
        return;
    }
    const nlohmann::json nested = config->GetNestedJson();
    const auto block = nested.is_object() ? nested.find("Oxbrim") : nested.end();
    if (block == nested.end()) {
        // No saved block is not an error: loaded_ stays false, which makes Apply take over the
        // game's current options.
        return;
    }
    // The block is decoded completely before any member changes, so a refused block leaves the
    // defaults in place.
    const SavedOxbrimSettings saved = ReadOxbrimBlock(*block);
    values_ = saved.values;
    manualJump_ = saved.manualJump;
    loaded_ = true;
}

void Settings::Apply(WexorNativeGame::NativeA32Process& process) {
    std::lock_guard lock(mutex_);
    if (!initialized_) {
        return;
    }
    std::uint32_t context = 0;
    if (!process.Memory().Read32(manifest_.contextPointer, &context) || context == 0) {
        return;  // the game is not running yet
    }
    try {
        ApplyLocked(process, manifest_.saveContext);
    } catch (const std::exception& e) {
        error_ = e.what();
        // Stops further attempts, so a failing guest call is not repeated on each refresh.
        initialized_ = false;
    }
}

void Settings::ApplyLocked(WexorNativeGame::NativeA32Process& process, std::uint32_t saveContext) {
    // Only this one name is tested; a manifest that has it must also name the other two functions
    // the guard calls, or CallLocked throws.
    if (HasFunctionLocked("InputRemap_IsVelloruUiReady")) {
        GuardSongInputLocked(process);
    }
    // Adoption that does not succeed yet is tried again on the next Apply. A choice saved through
    // Set also sets loaded_, and then the values held here go to the game instead.
    if (!loaded_ && !AdoptGameOptionsLocked(process, saveContext)) {
        return;
    }
    WexorNativeGame::NativeA32Memory& memory = process.Memory();
    for (std::size_t i = 0; i < kSaveContextOffsets.size(); ++i) {
        // These three bytes are written on every pass, whether or not an option changed, unlike
        // the calls below. Option 1 with a save context at 0x1000 goes to 0x23D8.
        if (!memory.Write8(saveContext + kSaveContextOffsets[i], static_cast<std::uint8_t>(values_[i]))) {
            throw std::runtime_error("Game options are not writable");
        }
    }
    // appliedValid_ is needed besides the comparison: after a reset applied_ is all zeros, which
    // could equal real choices that were never sent.
    if (!appliedValid_ || values_ != applied_) {
        const std::uint32_t percent = static_cast<std::uint32_t>(HudPercent(values_[3]));
        CallLocked(process, "NativeHud_SetScalePercent", std::array{percent});
        CallLocked(process, "Camera_SetDistanceOption", std::array{static_cast<std::uint32_t>(values_[4])});
        CallLocked(process, "Camera_SetControlMode", std::array{static_cast<std::uint32_t>(values_[5])});
        for (std::uint32_t slot = 0; slot < 3; ++slot) {
            // Slots 0, 1 and 2 stand for options 6, 7 and 8: movement speed, roll speed and roll
            // recovery.
            CallLocked(process, "MovementOptions_Set", std::array{slot, static_cast<std::uint32_t>(values_[6 + slot])});
        }
        // Recorded only after all the calls have returned; one that throws leaves applied_
        // unchanged.
        applied_ = values_;
        appliedValid_ = true;
    }
    if (HasFunctionLocked("ManualJump_Set") && manualJump_ != appliedManualJump_) {
        CallLocked(process, "ManualJump_Set", std::array{static_cast<std::uint32_t>(manualJump_)});
        appliedManualJump_ = manualJump_;
    }
    CoupleTouchHudLocked(process);
}

// Closes the UI when it is open and was ready but no longer is. If the ready answers while open
// are 0, 1, 0, the first is left alone, the second is remembered and the third triggers one close.
// Clearing songUiReady_ keeps the close from repeating until the UI has been ready again.
void Settings::GuardSongInputLocked(WexorNativeGame::NativeA32Process& process) {
    if (CallLocked(process, "InputRemap_IsVelloruUiOpen") == 0) {
        songUiReady_ = false;
    } else if (CallLocked(process, "InputRemap_IsVelloruUiReady") != 0) {
        songUiReady_ = true;
    } else if (songUiReady_) {
        songUiReady_ = false;
        CallLocked(process, "InputRemap_CloseVelloruUi");
    }
}

bool Settings::AdoptGameOptionsLocked(WexorNativeGame::NativeA32Process& process, std::uint32_t saveContext) {
    std::array<std::int32_t, 9> adopted{};
    for (std::size_t i = 0; i < kSaveContextOffsets.size(); ++i) {
        std::uint8_t byte = 0;
        // An unreadable byte only postpones adoption, whereas an invalid option value below throws
        // and switches the settings off.
        if (!process.Memory().Read8(saveContext + kSaveContextOffsets[i], &byte)) {
            return false;
        }
        // Only the lowest bit counts, so a byte of 3 is adopted as 1.
        adopted[i] = byte & 1;
    }
    adopted[3] = HudSizeFromPercent(CallLocked(process, "NativeHud_GetScalePercent"));
    adopted[4] = CallLocked(process, "Camera_GetDistanceOption");
    adopted[5] = CallLocked(process, "Camera_GetControlMode");
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        adopted[6 + slot] = CallLocked(process, "MovementOptions_Get", std::array{slot});
    }
    // The game's answers are checked as a set before values_ changes; a negative answer fails too,
    // because the check compares as unsigned.
    if (!ValidOptionValues(adopted)) {
        throw std::runtime_error("Invalid settings returned by Oxbrim");
    }
    values_ = adopted;
    // Set locks mutex_ although Apply already holds it, so the mutex has to allow its owner to
    // lock it again. If saving fails, loaded_ stays false and the adoption is repeated on the next
    // Apply.
    Set(0, values_[0]);  // saves the whole block
    return loaded_;
}

// Publishes the manual-jump mode for the touch HUD and keeps the game's HUD scale in force while
// that HUD is active. The mode is non-zero only if both hooks are configured, the bridge is bound
// and both flag bytes can be read as 0.
void Settings::CoupleTouchHudLocked(WexorNativeGame::NativeA32Process& process) {
    const TouchHudBridge::Configuration& touch = NativeTouchHud.configuration;
    if (touch.itemsHookPc == 0 || touch.actionHookPc == 0) {
        TouchManualJumpMode.store(0, std::memory_order_release);
    } else {
        std::int32_t mode = 0;
        std::uint8_t flagA = 1;
        std::uint8_t flagB = 1;
        if (NativeTouchHud.Bound() && process.Memory().Read8(touch.flagA, &flagA) &&
            process.Memory().Read8(touch.flagB, &flagB) && flagA == 0 && flagB == 0) {
            // Uses the mode the game has actually been given, not the one chosen; the -1 for
            // "never sent" is published as 0.
            mode = std::max(appliedManualJump_, 0);
        }
        TouchManualJumpMode.store(mode, std::memory_order_release);
    }
    // While the touch HUD is on, the game's HUD scale is asserted every refresh; once more when it goes off.
    const bool hold = NativeTouchHud.Bound() && TouchHudActive.load(std::memory_order_acquire);
    if (hold || hudScaleHeld_) {
        const std::uint32_t percent = static_cast<std::uint32_t>(HudPercent(values_[3]));
        CallLocked(process, "NativeHud_SetScalePercent", std::array{percent});
    }
    // Updated last, because the test above needs the previous state: going from held to not held
    // causes one final call, and after that the calls stop.
    hudScaleHeld_ = hold;
}

// Calls a title function by its manifest name and returns its result word as signed, so 0xFFFFFFFF
// arrives as -1. An unknown name, a non-executable entry and a failed run all throw with the
// function's name in the text.
std::int32_t Settings::CallLocked(WexorNativeGame::NativeA32Process& process, const std::string& name,
                                  std::span<const std::uint32_t> arguments) {
    const std::string prefix = "Oxbrim setting could not be applied: " + name + " ";
    const auto found = manifest_.functions.find(name);
    if (found == manifest_.functions.end()) {
        throw std::runtime_error(prefix + "is not named in the process manifest");
    }
    std::string error;
    std::uint32_t result = 0;
    if (!process.Memory().IsExecutable(found->second, 4)) {
        error = "native A32 function entry is not executable";
    } else if (process.InvokeFunctionWithResult(found->second, arguments, kReturnAddress, &result, &error, kBlockBudget,
                                                kDispatchRounds)) {
        return static_cast<std::int32_t>(result);
    }
    throw std::runtime_error(prefix + error);
}

bool Settings::HasFunctionLocked(std::string_view name) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    return manifest_.functions.find(name) != manifest_.functions.end();
}

bool Settings::SaveLocked(const std::array<std::int32_t, 9>& values, std::int32_t manualJump) {
    const std::shared_ptr<Vuri::Config> config = EngineConfig();
    return config != nullptr && config->SetBlock("Oxbrim", OxbrimBlock(values, manualJump));
}

// Saves first and changes memory only on success, so the configuration and values_ do not drift
// apart. An out-of-range value is ignored silently, while an index above 8 throws from at.
void Settings::Set(std::size_t index, std::int32_t value) {
    std::lock_guard lock(mutex_);
    std::array<std::int32_t, 9> changed = values_;
    changed.at(index) = value;
    if (!ValidOptionValues(changed)) {
        return;
    }
    if (!SaveLocked(changed, manualJump_)) {
        error_ = kSaveFailed;
        return;
    }
    values_ = changed;
    loaded_ = true;
    error_.clear();
}

void Settings::SetManualJump(std::int32_t mode) {
    std::lock_guard lock(mutex_);
    // The unsigned comparison also rejects negative modes.
    if (static_cast<std::uint32_t>(mode) > static_cast<std::uint32_t>(kManualJumpMaximum)) {
        return;
    }
    if (!SaveLocked(values_, mode)) {
        error_ = kSaveFailed;
        return;
    }
    manualJump_ = mode;
    error_.clear();
}

bool Settings::HasManualJump() const {
    std::lock_guard lock(mutex_);
    return initialized_ && HasFunctionLocked("ManualJump_Set");
}

std::int32_t Settings::Value(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return values_.at(index);
}

std::int32_t Settings::ManualJump() const {
    std::lock_guard lock(mutex_);
    return manualJump_;
}

bool Settings::Initialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

std::string Settings::Error() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, since error_ may be replaced as soon as the lock is released.
    return error_;
}

Settings& Current() {
    // Created on the first call and shared by all callers; the language guarantees that concurrent
    // first calls construct it once.
    static Settings settings;
    return settings;
}

}  // namespace SolvaneFrontend
