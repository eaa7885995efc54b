#pragma once

// The actor types whose models keep a static shadow, and the rule that marks a draw as such an actor's.
// The catalog can be switched off for the whole process: the environment variable
// KESTROWE_STATIC_SHADOW_CATALOG with a value beginning with "0", read once on first use.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

struct StaticShadowActorCatalogEntry {
    std::uint16_t actorType = 0;
};

namespace StaticShadowActorCatalogDetail {

// Ends the table; never an actor type.
inline constexpr std::uint16_t kSentinelActorType = 0xFFFF;

inline constexpr std::array<StaticShadowActorCatalogEntry, 51> kEntries = {{
    {57},  {62},  {108},
    {119}, {146}, {156},
    {157}, {184}, {185},
    {194}, {205}, {208},
    {248}, {255}, {256},
    {259}, {260}, {263},
    {264}, {272}, {273},
    {286}, {293}, {295},
    {298}, {299}, {300},
    {301}, {320}, {321},
    {325}, {328}, {334},
    {335}, {370}, {400},
    {401}, {404}, {413},
    {414}, {415}, {416},
    {424}, {425}, {441},
    {451}, {452}, {465},
    {466}, {470}, {kSentinelActorType},
}};

}  // namespace StaticShadowActorCatalogDetail

// False only when KESTROWE_STATIC_SHADOW_CATALOG is set and begins with "0"; read once per process.
bool StaticShadowActorCatalogEnabled();

// True when the catalog is enabled, the draw belongs to an actor's geometry, the actor identity lies in
// 1 .. 2^48 - 1 and its actor type (bits 32..47) is a listed, non-zero type other than 20 and 154.
bool IsWexorPicaStaticShadowActor(bool nativeActorGeometry, std::uint64_t nativeActorIdentity);

}  // namespace WexorNativeGame
