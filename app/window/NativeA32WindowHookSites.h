#pragma once

// The guest PCs at which the window session intercepts the recompiled game: the hook-site set on whose
// block entries the block-entry callback runs, the single-screen and block-entry native sites, and the
// checks that the title module starts a compiled block wherever a native replacement enters or resumes.
// Every set comes out sorted ascending and free of duplicates. The tables that belong to the gameplay
// hooks, the UI bridge and the single-screen runtimes are inputs, so their owners keep them; the tables
// fixed here are the session's own. A missing block start is refused with a message that lists every
// missing PC and the rebuild hint; nothing else is checked.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace WexorA32Window {

inline constexpr std::uint32_t kPauseUiUpdate = 0x41E968;
// 32 bytes into the pause-screen UI update: where the single-screen input update takes over.
inline constexpr std::uint32_t kTopScreenInputUpdateBoundary = 0x41E988;
inline constexpr std::uint32_t kTopScreenGameplayCompositionPrefix = 0x2E278C;
inline constexpr std::uint32_t kPauseRendererVisibilityNativeDraw = 0x427A3C;
// The resume PC after the single-screen gameplay composition, which must start a block of its own.
inline constexpr std::uint32_t kTopScreenCompositionResume = 0x478EBC;

inline constexpr std::array<std::uint32_t, 8> kProjectionSites = {0x1E1B54, 0x2FDE9C, 0x300AA8, 0x3FD27C,
                                                                  0x3FD3A8, 0x3FD3B8, 0x417014, 0x466E2C};
inline constexpr std::array<std::uint32_t, 11> kTopScreenHookGroupA = {
    0x2E6CD4, 0x2FBC50, 0x2FEABC, 0x300588, 0x311364, 0x419830, 0x41EC50, 0x427A3C, 0x42B86C, 0x42B884, 0x42B9F4};
inline constexpr std::array<std::uint32_t, 34> kTopScreenHookGroupB = {
    0x23A930, 0x2D84C4, 0x2D84C8, 0x2E278C, 0x300520, 0x30052C, 0x300538, 0x300544, 0x300550,
    0x30055C, 0x41952C, 0x419838, 0x419850, 0x419874, 0x41988C, 0x4198B0, 0x41DDC8, 0x41E984,
    0x41E9A4, 0x41EAE0, 0x41EB28, 0x41EB40, 0x41EE1C, 0x41EE74, 0x424C34, 0x425878, 0x42E644,
    0x42EC2C, 0x42F5CC, 0x434B98, 0x434CDC, 0x434D48, 0x442F38, 0x478EB8};
inline constexpr std::array<std::uint32_t, 21> kDiagnosticSites = {
    0x16CB78, 0x18CBB8, 0x1DA4F4, 0x1DA9F8, 0x2CE040, 0x2D2EF4, 0x2D33CC, 0x2DBCBC, 0x2E2E60, 0x2E7AE0, 0x3025C0,
    0x30AB9C, 0x3FD420, 0x415AE4, 0x41E968, 0x41EC50, 0x42F9A8, 0x450B60, 0x4667B8, 0x46B114, 0x490D60};
inline constexpr std::array<std::uint32_t, 36> kTopScreenNativeGroup = {
    0x1DADCC, 0x23A930, 0x2D84C4, 0x2D84C8, 0x300520, 0x30052C, 0x300538, 0x300544, 0x300550,
    0x30055C, 0x41952C, 0x419830, 0x419838, 0x419850, 0x419874, 0x41988C, 0x4198B0, 0x41DDC8,
    0x41E984, 0x41E9A4, 0x41EAE0, 0x41EB28, 0x41EB40, 0x41EE1C, 0x41EE74, 0x424C34, 0x425878,
    0x42B9F4, 0x42E644, 0x42EC2C, 0x42F5CC, 0x434B98, 0x434CDC, 0x434D48, 0x442F38, 0x478EB8};
inline constexpr std::array<std::uint32_t, 5> kBlockEntryExtraGroup = {0x1DADCC, 0x23A930, 0x2D84C4, 0x2E278C,
                                                                       0x42B9F4};

// One verified control-flow contract as far as the sites need it: the guest PC and where it continues.
struct NativeControlFlowSite {
    std::uint32_t guestPc = 0;
    std::uint32_t targetPc = 0;
};

// The tables of the neighbouring subsystems that the sites are built from; spans stay owned by them.
struct NativeHookSiteTables {
    std::span<const std::uint32_t> actorVisibilityHooks;
    std::span<const std::uint32_t> objectBankHooks;
    std::span<const std::uint32_t> objectBankResumes;
    std::span<const std::uint32_t> objectBankNativeCalls;
    std::span<const std::uint32_t> rainHooks;
    std::span<const std::uint32_t> rainResumes;
    std::span<const std::uint32_t> rainNativeCalls;
    std::span<const std::uint32_t> compositionHooks;
    std::span<const std::uint32_t> playerTemporalHooks;
    std::span<const std::uint32_t> uiLifecycleEntries;
    std::span<const NativeControlFlowSite> controlFlowContracts;
    std::span<const std::uint32_t> floatLoadContractPcs;
    std::span<const std::uint32_t> dungeonMapIconSites;
    std::span<const std::uint32_t> itemDispatchEntries;
    std::span<const std::uint32_t> gameplayRuntimeHooks;
    std::span<const std::uint32_t> hdFontSites;  // empty unless HD fonts are loaded
};

struct NativeHookSiteChoices {
    bool topScreen = false;            // --ui-profile "topscreen"
    bool extendedDiagnostics = false;  // --extended-diagnostics
    bool playerTemporalBridge = false;
};

// The PCs on whose block entry the block-entry callback runs.
std::vector<std::uint32_t> BuildNativeHookSiteSet(const NativeHookSiteTables& tables, NativeHookSiteChoices choices);

// The single-screen replacements: where they run, the dispatch list handed to the candidate dispatch and
// the block starts the title module must offer.
struct NativeTopScreenSites {
    std::vector<std::uint32_t> nativeSites;
    std::vector<std::uint32_t> dispatchSites;        // sorted
    std::vector<std::uint32_t> requiredBlockStarts;  // in the order their misses are reported
};
NativeTopScreenSites BuildNativeTopScreenSites(const NativeHookSiteTables& tables);

// The object-bank and rain block starts, in the order their misses are reported.
std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const NativeHookSiteTables& tables);

// Throws std::runtime_error "the title module does not start a block at the <what> sites" followed by
// " 0x%08X" per missing PC and "; rebuild it with whole_aot_observed_sites.json" when any required PC is
// not among the module's block entries.
void RequireTitleModuleBlockStarts(std::span<const std::uint32_t> moduleEntries,
                                   std::span<const std::uint32_t> required, std::string_view what);

// Sorts ascending and removes duplicates in place.
void SortUniquePcs(std::vector<std::uint32_t>& pcs);

}  // namespace WexorA32Window
