#pragma once

// The guest PCs the window session itself fixes for its hook sites (the tables of the gameplay hooks, the
// UI bridge and the single-screen runtimes stay with their owners; the two the native block dispatch
// treats itself are its own). Header-only and free of other includes but those, so that test title
// modules can publish block starts for them.

#include <array>
#include <cstdint>

#include "game/hooks/dispatch/NativeDispatchPcs.h"

namespace WexorA32Window {

inline constexpr std::uint32_t kPauseUiUpdate = 0x41E968;
// 32 bytes into the pause-screen UI update: where the single-screen input update takes over.
inline constexpr std::uint32_t kTopScreenInputUpdateBoundary = 0x41E988;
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

}  // namespace WexorA32Window
