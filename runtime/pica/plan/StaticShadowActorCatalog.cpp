// The static shadow actor catalog, with its process-wide switch read once from the environment.

#include "runtime/pica/plan/StaticShadowActorCatalog.h"

#include <algorithm>
#include <cstdlib>

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kActorIdentityLimit = std::uint64_t{1} << 48;

// Actor types that never count as static shadow actors, whatever the catalog lists.
constexpr std::array<std::uint16_t, 2> kExcludedActorTypes = {20, 154};

bool CatalogListsActorType(std::uint16_t actorType) {
    const auto& entries = StaticShadowActorCatalogDetail::kEntries;
    return std::any_of(entries.begin(), entries.end() - 1, [actorType](const StaticShadowActorCatalogEntry& entry) {
        return entry.actorType == actorType;
    });
}

}  // namespace

bool StaticShadowActorCatalogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_STATIC_SHADOW_CATALOG");
        return value == nullptr || value[0] != '0';
    }();
    return enabled;
}

bool IsWexorPicaStaticShadowActor(bool nativeActorGeometry, std::uint64_t nativeActorIdentity) {
    if (!nativeActorGeometry || nativeActorIdentity == 0 || nativeActorIdentity >= kActorIdentityLimit) {
        return false;
    }
    const auto actorType = static_cast<std::uint16_t>(nativeActorIdentity >> 32);
    if (actorType == 0 ||
        std::find(kExcludedActorTypes.begin(), kExcludedActorTypes.end(), actorType) != kExcludedActorTypes.end()) {
        return false;
    }
    return CatalogListsActorType(actorType) && StaticShadowActorCatalogEnabled();
}

}  // namespace WexorNativeGame
