#pragma once

// The actor culling arithmetic of the visibility hook: the game's own test of an actor against the console's
// view, the same test against the widened and deepened presented volume, the choice of the actors that get
// the extension, the light budget and the guest records the hook reads for them. Pure except for the
// readers, which only read guest memory and fail without touching anything.

#include <cstdint>
#include <optional>
#include <span>

#include "game/timing/NativeActorVisibilityState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

enum class ActorCullingClass : std::uint8_t {
    Visible = 0,
    Outside = 1,  // outside the view volume
    Beyond = 2,   // beyond the forward distance
};

// An actor in projected space, as the game keeps it at actor + 0xEC..+0x104 or as the walk computes it.
struct ActorCullingSample {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float w = 0.0f;
    float forward = 0.0f;
    float scale = 0.0f;
    float downward = 0.0f;
};

struct ActorExtensionCandidate {
    std::uint64_t key = 0;  // (actor address << 16) | actor id
    float score = 0.0f;     // squared distance in projected space
    bool retained = false;  // the key was extended in the previous walk
    bool selected = false;
};

inline constexpr std::size_t kMaximumActorExtensions = 32;

inline std::uint64_t ActorVisibilityKey(std::uint32_t actor, std::uint16_t id) {
    return (static_cast<std::uint64_t>(actor) << 16) | id;
}

ActorCullingClass ClassifyNativeActorCulling(const ActorCullingSample& sample);
ActorCullingClass ClassifyExtendedActorCulling(const ActorCullingSample& sample, const ActorCullingVolume& volume);
float ObjMure2DistanceScalar(bool extendedAllowed, float base, float x, float z, float horizontalWidening);
// Marks at most 32 candidates selected: retained ones first, then the nearest, then the smaller key;
// candidates whose score is negative or not finite are never selected. The order of the span is kept.
void SelectActorExtensions(std::span<ActorExtensionCandidate> candidates);
bool ActorLightBudgetAllows(std::uint32_t lightsUsed, std::uint32_t reserve, bool overflowAvailable);
std::uint8_t NativeCulledActorFade(std::uint8_t cullingClass, std::uint8_t fade);

// The lights in use of the game's light-pool record at `record` (its own pool, then the overflow region);
// nothing when the record is not the game's or its pointer lies nowhere a light can start.
std::optional<std::uint32_t> ReadLightUsage(wexor::recomp::a32::MemoryBus& bus, std::uint32_t record);
std::optional<ActorCullingSample> ReadCullingSample(wexor::recomp::a32::MemoryBus& bus, std::uint32_t actor);
// The volume presented for the game's play context at `play` (its view-projection rows at +0x5BB4), with
// the scene projection and the extended draw distance of `state`; neutral widening when unreadable.
ActorCullingVolume PresentedVolume(wexor::recomp::a32::MemoryBus& bus, std::uint32_t play,
                                   const NativeActorVisibilityState& state);

}  // namespace WexorNativeGame
