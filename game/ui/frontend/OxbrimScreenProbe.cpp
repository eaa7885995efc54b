/*
 * Drives a guest game between single and dual presentation by calling two of its functions and
 * checking their answers. Initialize takes both addresses from the manifest; Apply then picks a
 * wanted mode from the simulated display and an optional control file and hands it to
 * ScreenPresentationBridge::Update, which reaches the guest through InvokeGuestFunction. Update
 * records the outcome in guestMode and failed, and Apply publishes guestMode through
 * ProbeGuestDualActive. While either address is 0, Apply does nothing, so Initialize has to
 * succeed first.
 */
#include "game/ui/frontend/OxbrimScreenProbe.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "game/ui/frontend/SolvaneFrontendManifest.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace SolvaneFrontend {

OxbrimScreenProbe NativeScreenProbe;

namespace {

constexpr std::int32_t kSingle = static_cast<std::int32_t>(GamePresentation::Single);
constexpr std::int32_t kDual = static_cast<std::int32_t>(GamePresentation::Dual);
// How the front end calls the game's routines.
constexpr std::uint32_t kReturnAddress = 0xFFFF0000;
constexpr std::uint32_t kBlockBudget = 1000000;
constexpr std::uint32_t kDispatchRounds = 1024;

constexpr const char* kIncompatible = "The screen probe requires a compatible prepared game";

// The comparison is exact: an unset variable or any text other than "duo" means no simulated
// device.
bool DuoProbe() {
    const char* mode = std::getenv("SOLVANE_SCREEN_PROBE");
    return mode != nullptr && std::string_view(mode) == "duo";
}

void SimulateDuoDevice() {
    std::lock_guard lock(DuoDisplay.mutex);
    DuoDisplay.spanned = true;
    DuoDisplay.dualBlocked = false;
    DuoDisplay.bounds = {0.0f, 0.0f, 669.0f, 680.0f};
    DuoDisplay.pane = {0.0f, 0.0f, 669.0f, 680.0f};
    DuoDisplay.separator = {0.0f, 218.5f, 669.0f, 40.0f};
    DuoDisplay.blockedTouchRegions.clear();
    DuoDisplay.mode = 1;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot read process manifest: " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The control file's first word: single, dual, or nothing (missing, empty, another word) to skip the refresh.
std::optional<std::int32_t> ControlledPresentation(const char* path) {
    std::ifstream file(path);
    std::string word;
    if (!(file >> word)) {
        return std::nullopt;
    }
    if (word == "single") {
        return kSingle;
    }
    if (word == "dual") {
        return kDual;
    }
    return std::nullopt;
}

// Exact float comparison is intended to catch a change of any size; there is no tolerance.
bool SameLayout(const GameScreenLayout& a, const GameScreenLayout& b) {
    const auto same = [](const ScreenRect& l, const ScreenRect& r) {
        return l.x == r.x && l.y == r.y && l.width == r.width && l.height == r.height;
    };
    return same(a.gameScreen, b.gameScreen) && same(a.bottomScreen, b.bottomScreen);
}

// An absent result (the call failed) and an answer such as 2 are both invalid.
bool ValidMode(std::optional<std::uint32_t> mode) {
    return mode && (*mode == 0 || *mode == 1);
}

}  // namespace

void OxbrimScreenProbe::Initialize(const std::filesystem::path& manifestPath) {
    if (!ScreenProbeEnabled()) {
        return;
    }
    ProbeGuestBridgeBound.store(true);
    if (DuoProbe()) {
        SimulateDuoDevice();
    }
    // Parsing comes before the reset below, so a manifest that throws leaves the probe's earlier
    // fields as they were.
    const PresentationManifest manifest = ParsePresentationManifest(ReadText(manifestPath));
    *this = OxbrimScreenProbe{};
    // A value that was no unsigned 32-bit number becomes 0 here and is refused by the same test as
    // a literal 0.
    const std::uint32_t getMode = manifest.getMode.value_or(0);
    const std::uint32_t trySetMode = manifest.trySetMode.value_or(0);
    // The entries must be two different, non-zero multiples of 4, the size of an A32 instruction:
    // 0x1002 leaves remainder 2 and is refused. On a throw both stored addresses are still 0,
    // which keeps Apply inert.
    if (getMode == trySetMode || getMode == 0 || trySetMode == 0 || getMode % 4 != 0 || trySetMode % 4 != 0 ||
        manifest.schema != 1u) {
        throw std::runtime_error(kIncompatible);
    }
    getModeFunction = getMode;
    trySetModeFunction = trySetMode;
}

// Asks the game for its mode, requests a change only if it differs, then asks again to confirm.
// With mode 0 and 1 requested, the answers 0, 1, 1 end with guestMode 1; the answers 0, 0 mean a
// refusal and leave guestMode 0 without setting failed.
bool ScreenPresentationBridge::Update(OxbrimScreenProbe& probe, std::int32_t requested,
                                      const GuestFunctionInvoke& invoke) {
    if (probe.getModeFunction == 0 || probe.trySetModeFunction == 0 || (requested != kSingle && requested != kDual) ||
        probe.failed) {
        return false;
    }
    const std::optional<std::uint32_t> mode = invoke(probe.getModeFunction, std::nullopt);
    if (!ValidMode(mode)) {
        probe.failed = true;
        return false;
    }
    // Stored even if the later request is refused, so guestMode follows a change the game made by
    // itself.
    probe.guestMode = static_cast<std::int32_t>(*mode);
    if (probe.guestMode == requested) {
        return true;
    }
    const std::optional<std::uint32_t> accepted =
        invoke(probe.trySetModeFunction, static_cast<std::uint32_t>(requested));
    if (!ValidMode(accepted)) {
        probe.failed = true;
        return false;
    }
    if (*accepted == 0) {
        return false;  // refused for now; asked again next refresh
    }
    // An accepted request is not taken as proof; if the game still reports the other mode, the
    // probe counts as failed.
    const std::optional<std::uint32_t> confirmed = invoke(probe.getModeFunction, std::nullopt);
    if (confirmed && *confirmed == static_cast<std::uint32_t>(requested)) {
        probe.guestMode = requested;
        return true;
    }
    probe.failed = true;
    return false;
}

std::optional<std::uint32_t> InvokeGuestFunction(WexorNativeGame::NativeA32Process& process, std::uint32_t address,
                                                 std::optional<std::uint32_t> argument) {
    if (!process.Memory().IsExecutable(address, 4)) {
        return std::nullopt;
    }
    const std::uint32_t value = argument.value_or(0);
    // The span points at the local value, which outlives the call; without an argument its length
    // is 0 and the placeholder 0 is not passed.
    const std::span<const std::uint32_t> arguments(&value, argument ? 1 : 0);
    std::uint32_t result = 0;
    std::string error;
    // The error text is dropped here; the caller learns of a failure only through the empty
    // result.
    if (!process.InvokeFunctionWithResult(address, arguments, kReturnAddress, &result, &error, kBlockBudget,
                                          kDispatchRounds)) {
        return std::nullopt;
    }
    return result;
}

bool OxbrimScreenProbe::Apply(WexorNativeGame::NativeA32Process& process, std::uint64_t frameNumber) {
    if (getModeFunction == 0 || trySetModeFunction == 0) {
        return false;
    }
    const bool duo = DuoProbe();
    std::int32_t requested = kDual;
    if (duo) {
        requested = DuoDisplay.Requested(true) ? kDual : kSingle;
    }
    // The control file is read again on each call, so its word can be changed while the game runs.
    if (const char* control = std::getenv("SOLVANE_SCREEN_PROBE_CONTROL")) {
        const std::optional<std::int32_t> wanted = ControlledPresentation(control);
        if (!wanted) {
            return false;
        }
        // The file can only force single. With "dual" the earlier choice stands, so a simulated
        // device that asks for single still gets it.
        if (*wanted == kSingle) {
            requested = kSingle;
        }
    }
    // Kept because Update overwrites guestMode; comparing the two afterwards is what detects a
    // switch.
    const std::int32_t previousMode = guestMode;
    // The returned bool is ignored on purpose: a refusal is simply retried on the next call, and
    // only failed stops the run.
    ScreenPresentationBridge::Update(*this, requested,
                                     [&process](std::uint32_t address, std::optional<std::uint32_t> argument) {
                                         return InvokeGuestFunction(process, address, argument);
                                     });
    if (failed) {
        throw std::runtime_error("Screen-presentation handshake failed; stopping the isolated probe");
    }
    const bool dualActive = guestMode == kDual;
    ProbeGuestDualActive.store(dualActive);
    if (duo) {
        // The layout is computed from the mode the game reports, not the one requested, and
        // LayoutLocked is called with the display's mutex held.
        GameScreenLayout layout;
        {
            std::lock_guard lock(DuoDisplay.mutex);
            layout = DuoDisplay.LayoutLocked(1.0f, 1.0f, dualActive);
        }
        // The first layout after Initialize counts as changed because there is nothing to compare
        // it with.
        const bool changed = !layoutKnown || !SameLayout(layout, lastLayout);
        lastLayout = layout;
        layoutKnown = true;
        // A layout change alone returns true without printing; the switch line below is reached
        // only when the mode itself changed.
        if (guestMode == previousMode) {
            return changed;
        }
    } else if (guestMode == previousMode) {
        return false;
    }
    std::cout << "SOLVANE_SCREEN_SWITCH frame=" << frameNumber
              << " mode=" << (ProbeGuestDualActive.load() ? "dual" : "single") << std::endl;
    return true;
}

}  // namespace SolvaneFrontend
