#pragma once

// The actor-visibility hook's state inside the block-entry policy state: the scene projection it culls
// against, copied with every scene presentation update, and its per-walk bookkeeping. The hook owns the
// meaning of every counter; this record only holds them, zero and empty when created.

#include <cstdint>
#include <vector>

namespace WexorNativeGame {

class NativeA32Memory;

// One actor met during the current update walk.
struct NativeActorVisibilityReservation {
    uint32_t actor = 0;
    uint32_t drawRoutine = 0;
    uint16_t actorId = 0;
    uint32_t weight = 0;
    bool pending = false;
    bool extensionGranted = false;
    bool extendedThisFrame = false;
    bool restorePending = false;
    bool keepSecondaryByte = false;
    uint8_t savedCullingClass = 0;
    uint8_t fade = 0;
    uint8_t retainedFade = 0;
};

// An actor extended in the previous walk.
struct NativeActorVisibilityRetained {
    uint64_t key = 0;  // (actor address << 16) | actor id
    uint8_t fade = 0;
};

// The presented volume the hook culls against, computed at the start of each actor update walk: how much
// deeper (the extended draw distance) and wider than the console's view the presented picture reaches.
struct ActorCullingVolume {
    float depthFactor = 1.0f;
    float horizontalWidening = 1.0f;
    float verticalWidening = 1.0f;
};

struct NativeActorVisibilityState {
    bool extended = false;  // the graphics setting for the extended draw distance
    float nativeAspect = 5.0f / 3.0f;
    float outputAspect = 5.0f / 3.0f;
    float horizontalExpansion = 1.0f;
    float verticalExpansion = 1.0f;
    uint8_t aspectMode = 0;
    uint8_t aspectValid = 0;
    float fovMultiplier = 1.0f;
    ActorCullingVolume cachedVolume;
    bool cachedVolumeValid = false;
    NativeA32Memory* memory = nullptr;
    bool overflowUnavailable = false;
    bool diagnostics = false;
    bool distanceWarningGiven = false;
    uint64_t visible = 0;
    uint64_t culled = 0;
    uint64_t extendedActors = 0;
    uint64_t epoch = 0;
    uint32_t lights = 0;
    uint32_t previousLights = 0;
    uint32_t peakLights = 0;
    uint64_t lightOverflows = 0;
    uint64_t lightWraps = 0;
    uint64_t walks = 0;
    uint64_t budgetDenied = 0;
    uint64_t invalidWalks = 0;
    int32_t denied = 0;
    uint32_t reserve = 0;
    uint32_t lightRecord = 0;
    uint32_t walkPosition = 0;
    uint32_t pendingRestoreActor = 0;
    bool budgetActive = false;
    bool walkValid = false;
    std::vector<NativeActorVisibilityReservation> reservations;
    std::vector<NativeActorVisibilityRetained> retained;
};

}  // namespace WexorNativeGame
