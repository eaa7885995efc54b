/*
 * Maps guest PCs to the steps of the actor-visibility hook and owns the bookkeeping around an
 * actor's update. An actor reserved at the walk's start gives its weight back when its update
 * returns or when it is removed, and its changed bytes are then restored. All steps share one
 * NativeActorVisibilityState, so they rely on the guest reaching the walk's begin, decision,
 * return and end in that order. A reservation that does not add up marks the walk invalid, which
 * stops further grants but not the restores.
 */
#include "game/hooks/actors/NativeActorVisibilityHook.h"

#include <algorithm>
#include <array>
#include <bit>

#include "game/hooks/actors/ActorCulling.h"
#include "game/hooks/actors/ActorVisibilitySites.h"

namespace WexorNativeGame {

namespace actors {

namespace {

constexpr std::uint32_t kPlayPointer = 0x5043E0;
constexpr std::uint32_t kAllowanceOffset = 0x2094;
constexpr std::uint8_t kAllowanceLimit = 165;
// The same address is a hook PC below: a removal that returns here is followed at once by
// ApplyPendingRestore, which restores the actor noted by ApplyRemoval.
constexpr std::uint32_t kRemovalFromUpdate = 0x461D2C;

constexpr std::array<std::uint32_t, 6> kUnbudgetedDrawRoutines = {0x135384, 0x228A34, 0x278B20,
                                                                  0x37A590, 0x382B1C, 0x3B5290};

// Releases the actor's reservation; false when the walk has none for it.
NativeActorVisibilityReservation* ReleaseReservation(NativeActorVisibilityState& state, std::uint32_t actor) {
    NativeActorVisibilityReservation* reservation = FindReservation(state, actor);
    // An actor missing from the reservations was not counted in the reserve, so the budget no
    // longer describes this walk and grants stop.
    if (reservation == nullptr) {
        state.walkValid = false;
        return nullptr;
    }
    // A second release of the same actor must not take its weight from the reserve twice.
    if (reservation->pending) {
        reservation->pending = false;
        // A reserve smaller than the weight means the sums disagree; it is left alone instead of
        // being taken below zero.
        if (state.reserve < reservation->weight) {
            state.walkValid = false;
        } else {
            state.reserve -= reservation->weight;
        }
    }
    return reservation;
}

void ApplyVisibilityQuery(GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    if (guest.r[0] != 0 || !state.extended || !ExtensionAllowed(bus)) {
        return;
    }
    std::optional<ActorCullingSample> sample = ReadCullingSample(bus, guest.r[4]);
    // Written as a negated comparison so that NaN is rejected along with zero and negative values,
    // before the division.
    if (!sample || !(sample->w > 0.0f)) {
        return;
    }
    // This query hands the classifier the reciprocal of the sampled w, so 4 becomes 0.25. The
    // walk's decision passes the sample unchanged.
    sample->w = 1.0f / sample->w;
    const ActorCullingVolume volume = PresentedVolume(bus, guest.r[11] - 0x2000, state);
    if (ClassifyExtendedActorCulling(*sample, volume) == ActorCullingClass::Visible) {
        guest.r[0] = 1;
    }
}

// r1 holds the actor. Its weight is released at once, but the bytes are restored only when the
// guest reaches the return address, and only for removals made from the update.
void ApplyRemoval(const GuestState& guest, NativeActorVisibilityState& state) {
    if (state.budgetActive) {
        (void)ReleaseReservation(state, guest.r[1]);
    }
    if (guest.r[14] == kRemovalFromUpdate) {
        state.pendingRestoreActor = guest.r[1];
    }
}

void ApplyUpdateReturn(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    // r5 must equal the position saved at the last decision; a return from any other call would
    // release the wrong actor.
    if (!state.budgetActive || guest.r[5] != state.walkPosition) {
        return;
    }
    if (NativeActorVisibilityReservation* reservation = ReleaseReservation(state, guest.r[4])) {
        RestoreNativeCulling(bus, *reservation);
    }
}

void ApplyPendingRestore(MemoryBus& bus, NativeActorVisibilityState& state) {
    if (state.budgetActive && state.pendingRestoreActor != 0) {
        // Looks the reservation up without releasing it, since ApplyRemoval already took its
        // weight off the reserve.
        if (NativeActorVisibilityReservation* reservation = FindReservation(state, state.pendingRestoreActor)) {
            RestoreNativeCulling(bus, *reservation);
        }
    }
    state.pendingRestoreActor = 0;
}

void ZeroS0(GuestState& guest) {
    guest.vfp[0] = std::bit_cast<std::uint32_t>(0.0f);
}

}  // namespace

bool ExtensionAllowed(MemoryBus& bus) {
    std::uint32_t play = 0;
    std::uint8_t allowance = 0;
    // Unreadable memory, a null play pointer or an allowance of 165 or more all refuse the
    // extension; 164 is the highest value that passes.
    return bus.Read32(kPlayPointer, &play) && play != 0 && play <= UINT32_MAX - kAllowanceOffset &&
           bus.Read8(play + kAllowanceOffset, &allowance) && allowance < kAllowanceLimit;
}

bool HasUnbudgetedDraw(std::uint32_t drawRoutine) {
    return std::find(kUnbudgetedDrawRoutines.begin(), kUnbudgetedDrawRoutines.end(), drawRoutine) !=
           kUnbudgetedDrawRoutines.end();
}

// The pointer refers into the vector, so it must not be kept across a push_back or clear of the
// reservations.
NativeActorVisibilityReservation* FindReservation(NativeActorVisibilityState& state, std::uint32_t actor) {
    for (NativeActorVisibilityReservation& reservation : state.reservations) {
        if (reservation.actor == actor) {
            return &reservation;
        }
    }
    return nullptr;
}

}  // namespace actors

// The result tells whether `pc` belongs to the hook, not whether anything changed: a hook PC
// returns true even with the extension off.
bool ApplyNativeActorVisibilityHook(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                    wexor::recomp::a32::MemoryBus& bus, NativeActorVisibilityState& state) {
    using namespace actors;
    switch (pc) {
        case 0x1B5FE0:
        case 0x1B60E8:
            if (state.extended) {
                ZeroS0(guest);
            }
            return true;
        case 0x341CD8: {
            std::uint16_t id = 0;
            if (state.extended && bus.Read16(guest.r[4], &id) && (id == 365 || id == 326)) {
                ZeroS0(guest);
            }
            return true;
        }
        case 0x34E854:
            ApplyVisibilityQuery(guest, bus, state);
            return true;
        case 0x41633C:
            // The finished frame's count must be copied before it is zeroed.
            state.previousLights = state.lights;
            state.lights = 0;
            ++state.epoch;
            return true;
        case 0x35BFB4:
            ApplyLightAllocation(guest, bus, state);
            return true;
        case 0x3AEF48:
        case 0x3B30AC:
            ApplyObjMure2Distance(guest, bus, state);
            return true;
        case 0x3BC5DC:
        case 0x3CC298:
            PatchObjMureDistances(bus, state);
            return true;
        case 0x461904:
            BeginActorWalk(guest, bus, state);
            return true;
        case 0x461AC4:
            DecideActorVisibility(guest, bus, state);
            return true;
        case 0x2D5F68:
            ApplyRemoval(guest, state);
            return true;
        case 0x461BBC:
            ApplyUpdateReturn(guest, bus, state);
            return true;
        case 0x461D2C:
            ApplyPendingRestore(bus, state);
            return true;
        case 0x461EC8:
            EndActorWalk(bus, state);
            return true;
        default:
            return false;
    }
}

void RestoreNativeCulling(wexor::recomp::a32::MemoryBus& bus, NativeActorVisibilityReservation& reservation) {
    if (!reservation.restorePending) {
        return;
    }
    const std::uint32_t actor = reservation.actor;
    (void)bus.Read8(actor + 0x19E, &reservation.retainedFade);
    std::uint32_t flags = 0;
    if (bus.Read32(actor + 4, &flags)) {
        // Flag 0x40 follows the saved fade: with flags 0x60, a fade of 0 gives 0x20 and any other
        // fade leaves 0x60.
        flags = reservation.fade != 0 ? (flags | 0x40u) : (flags & ~0x40u);
        (void)bus.Write32(actor + 4, flags);
    }
    (void)bus.Write8(actor + 0x120, reservation.savedCullingClass);
    (void)bus.Write8(actor + 0x19E, reservation.fade);
    if (!reservation.keepSecondaryByte) {
        (void)bus.Write8(actor + 0x121, 0);
    }
    // Makes a second call harmless, which EndActorWalk needs because it calls this for every
    // reservation.
    reservation.restorePending = false;
}

bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState& state) {
    return std::any_of(state.reservations.begin(), state.reservations.end(),
                       [](const NativeActorVisibilityReservation& reservation) { return reservation.restorePending; });
}

// Nothing is written back to the guest: the reservations describe actors from before the load, and
// restoring them would write old bytes into the loaded memory.
void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState& state) {
    state.cachedVolume = ActorCullingVolume{};
    state.cachedVolumeValid = false;
    state.epoch = 0;
    state.lights = 0;
    state.previousLights = 0;
    state.peakLights = 0;
    state.denied = 0;
    state.reserve = 0;
    state.lightRecord = 0;
    state.walkPosition = 0;
    state.pendingRestoreActor = 0;
    state.budgetActive = false;
    state.walkValid = false;
    state.reservations.clear();
    state.retained.clear();
}

}  // namespace WexorNativeGame
