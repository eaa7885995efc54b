#pragma once

// The guest facts the composition tracker relies on: the code addresses it hooks, the command-buffer
// cursor, the offsets it reads from argument blocks and the actor id it singles out. They hold for the one
// supported game build only; every other file refers to them by name, and the hook table is assembled from
// the named tables here so that no address is written twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace WexorNativeGame {

// The u32 at this guest address is where the game writes its next command word.
inline constexpr std::uint32_t kCompositionCommandCursorAddress = 0x54CC4C;

// Actors begin with their u16 id; this one is lit in isolation.
inline constexpr std::uint32_t kCompositionIsolatedActorId = 369;

// Offsets into the argument blocks read at the hooks.
inline constexpr std::uint32_t kCompositionMeshPacketSizeOffset = 16;  // u32 at r0 + 16 (mesh packet)
inline constexpr std::array<std::uint32_t, 2> kCompositionShadowObjectOffsets = {20, 24};  // u32s at r0 + 20, + 24
inline constexpr std::uint32_t kCompositionAtmosphereSelectorOffset = 28;                  // u16 at r0 + 28
inline constexpr std::uint32_t kCompositionPrimitiveWritePointerOffset = 8;                // u32 at descriptor + 8

// Single hooks.
inline constexpr std::uint32_t kCompositionDrawPassEntryPc = 0x30F4D0;
inline constexpr std::uint32_t kCompositionMeshPacketPc = 0x466E2C;
inline constexpr std::uint32_t kCompositionFrameStartPc = 0x2E25F0;
inline constexpr std::uint32_t kCompositionProjectedShadowPc = 0x372170;
inline constexpr std::uint32_t kCompositionQueuedCompositionPc = 0x31487C;
inline constexpr std::uint32_t kCompositionActorDrawEntryPc = 0x2D5F68;
inline constexpr std::uint32_t kCompositionActorDrawReturnPc = 0x2D6314;  // also an atmosphere return below
inline constexpr std::uint32_t kCompositionActorRemovalByR0Pc = 0x2D644C;
inline constexpr std::uint32_t kCompositionActorRemovalByR4Pc = 0x4615D8;
inline constexpr std::uint32_t kCompositionPrimitivePacketEntryPc = 0x313444;

// Callers (r14) of the projected-shadow registration that register real shadows.
inline constexpr std::array<std::uint32_t, 3> kProjectedShadowCallerPcs = {0x1D04DC, 0x33E684, 0x33EA3C};

// Draw-pass entries from these callers never consult the queued compositions.
inline constexpr std::array<std::uint32_t, 2> kQmdPassWithoutQueuedCompositionPcs = {0x2FEA68, 0x2FEA74};

// UI calls that write user-interface commands, as (entry, return address).
struct WexorNativePicaUiCall {
    std::uint32_t entry;
    std::uint32_t return_address;
};

inline constexpr std::array<WexorNativePicaUiCall, 14> kUiCalls = {{
    {0x42B9F4, 0x3004E0},
    {0x41EC50, 0x419830},
    {0x41EC50, 0x30055C},
    {0x41F308, 0x41983C},
    {0x425930, 0x41EB14},
    {0x2FFF7C, 0x419824},
    {0x41AFAC, 0x419890},
    {0x4228E4, 0x300524},
    {0x471F60, 0x30051C},
    {0x477E30, 0x41984C},
    {0x42CB54, 0x300530},
    {0x42A278, 0x30053C},
    {0x427A3C, 0x300548},
    {0x42CBCC, 0x300554},
}};

// Return addresses of the model draw pass.
inline constexpr std::array<std::uint32_t, 10> kQmdReturnPcs = {0x2FADDC, 0x2FADF4, 0x2FAEC0, 0x2FAED8, 0x2FEA68,
                                                                0x2FEA74, 0x3FE408, 0x3FE414, 0x3FE430, 0x3FE43C};

// Atmosphere scopes: an entry and the return addresses that make a call of it a scope.
struct WexorNativePicaAtmosphereScope {
    std::uint32_t entry;
    std::span<const std::uint32_t> return_addresses;
};

inline constexpr std::uint32_t kAtmosphereSelectorFromArgumentPc = 0x297508;  // selector: u16 at r0 + 28
inline constexpr std::uint32_t kAtmosphereSelectorFromR2Pc = 0x2D9664;        // selector: low 16 bits of r2
inline constexpr std::uint32_t kAtmosphereCommandListExecutionPc = 0x35BF50;  // also runs unrelated lists

namespace detail {
inline constexpr std::uint32_t kReturns297508[] = {kCompositionActorDrawReturnPc};
inline constexpr std::uint32_t kReturns2D9664[] = {0x2E2B8C, 0x2E2BB8, 0x45D3E8};
inline constexpr std::uint32_t kReturns46423C[] = {0x2E2BD0};
inline constexpr std::uint32_t kReturns45C25C[] = {0x2E2BDC};
inline constexpr std::uint32_t kReturns45FEB0[] = {0x2E2BE8};
inline constexpr std::uint32_t kReturns463544[] = {0x2E2CD0};
inline constexpr std::uint32_t kReturns45945C[] = {0x2E2D2C};
inline constexpr std::uint32_t kReturns45FE28[] = {0x2E2D34};
inline constexpr std::uint32_t kReturns2D9490[] = {0x2E2D78, 0x2E2DA4};
inline constexpr std::uint32_t kReturns35BF50[] = {0x2E2C04};
inline constexpr std::uint32_t kReturns3FB5EC[] = {0x3FBC5C};
}  // namespace detail

inline constexpr std::array<WexorNativePicaAtmosphereScope, 11> kAtmosphereScopes = {{
    {kAtmosphereSelectorFromArgumentPc, detail::kReturns297508},
    {kAtmosphereSelectorFromR2Pc, detail::kReturns2D9664},
    {0x46423C, detail::kReturns46423C},
    {0x45C25C, detail::kReturns45C25C},
    {0x45FEB0, detail::kReturns45FEB0},
    {0x463544, detail::kReturns463544},
    {0x45945C, detail::kReturns45945C},
    {0x45FE28, detail::kReturns45FE28},
    {0x2D9490, detail::kReturns2D9490},
    {kAtmosphereCommandListExecutionPc, detail::kReturns35BF50},
    {0x3FB5EC, detail::kReturns3FB5EC},
}};

// Return addresses of the primitive-packet writer.
inline constexpr std::array<std::uint32_t, 3> kPrimitivePacketReturnPcs = {0x3FB984, 0x3FB998, 0x4527BC};

// Entry points the lighting probe observes.
inline constexpr std::array<std::uint32_t, 9> kLightingProbePcs = {0x213DFC, 0x253A74, 0x2CF63C, 0x35BFB4, 0x35BBE0,
                                                                   0x340F44, 0x310F7C, 0x33D174, 0x33D14C};

namespace detail {
inline constexpr std::size_t kHookCount = 84;

consteval std::array<std::uint32_t, kHookCount> BuildHookPcs() {
    std::array<std::uint32_t, kHookCount> pcs{};
    std::size_t n = 0;
    for (const auto& call : kUiCalls) {
        pcs[n++] = call.entry;
        pcs[n++] = call.return_address;
    }
    for (std::uint32_t pc :
         {kCompositionDrawPassEntryPc, kCompositionMeshPacketPc, kCompositionFrameStartPc,
          kCompositionProjectedShadowPc, kCompositionQueuedCompositionPc, kCompositionActorDrawEntryPc,
          kCompositionActorRemovalByR0Pc, kCompositionActorRemovalByR4Pc}) {
        pcs[n++] = pc;
    }
    for (std::uint32_t pc : kQmdReturnPcs)
        pcs[n++] = pc;
    for (const auto& scope : kAtmosphereScopes) {
        pcs[n++] = scope.entry;
        for (std::uint32_t pc : scope.return_addresses)
            pcs[n++] = pc;
    }
    pcs[n++] = kCompositionPrimitivePacketEntryPc;
    for (std::uint32_t pc : kPrimitivePacketReturnPcs)
        pcs[n++] = pc;
    for (std::uint32_t pc : kLightingProbePcs)
        pcs[n++] = pc;
    // A miscount fails here: writing past the end is not a constant expression, and a short count is caught.
    if (n != kHookCount) throw "hook table count";
    return pcs;
}
}  // namespace detail

// Every guest address the tracker is called at, in the fixed registration order (0x41EC50 appears twice).
inline constexpr std::array<std::uint32_t, detail::kHookCount> kCompositionHookPcs = detail::BuildHookPcs();

inline std::span<const std::uint32_t> WexorNativePicaCompositionHookPcs() {
    return kCompositionHookPcs;
}

}  // namespace WexorNativeGame
