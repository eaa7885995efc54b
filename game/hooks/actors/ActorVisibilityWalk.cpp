// The game's actor update walk as the hook follows it: at its start every actor of the twelve lists is
// reserved and the culled ones that the presented volume shows become candidates, at each culling decision a
// granted actor is let through while the light budget allows, and at its end every changed byte is put back.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>
#include <vector>

#include "game/hooks/actors/ActorCulling.h"
#include "game/hooks/actors/ActorVisibilitySites.h"
#include "game/hooks/actors/NativeActorVisibilityHook.h"

namespace WexorNativeGame::actors {

namespace {

// BeginActorWalk accepts the walk only when r14 holds this address and r1 is play + 0x208C. Any
// other entry leaves walkValid false, so that walk extends no actor.
constexpr std::uint32_t kWalkReturn = 0x2E2CE0;
constexpr std::uint32_t kActorListsOffset = 0x208C;
constexpr std::uint32_t kViewProjectionOffset = 0x5BB4;
constexpr std::size_t kMaximumReservations = 1023;
// Leaves 512 bytes above the highest accepted actor, so the field offsets used here, up to 0x19E,
// cannot wrap past the end of the 32-bit address space.
constexpr std::uint32_t kHighestActor = 0xFFFFFFFFu - 512;
constexpr std::uint32_t kWideDrawRoutine = 0x4BF618;
constexpr std::uint16_t kNeverExtendedId = 42;

// The vectors run in parallel: entry i of `reservations` is the index in state.reservations that
// belongs to candidate i. BeginActorWalk reads the selected flags back by that index, so the order
// must not change in between.
struct WalkCandidates {
    std::vector<ActorExtensionCandidate> candidates;
    std::vector<std::size_t> reservations;  // the reservation of each candidate
};

// Scratch of the walk, main thread only; keeps its capacity between frames.
WalkCandidates& Scratch() {
    static thread_local WalkCandidates scratch;
    return scratch;
}

// `fade` is written only on a match, so a reservation without a record from the previous walk
// keeps its default retained fade.
bool IsRetained(const NativeActorVisibilityState& state, std::uint64_t key, std::uint8_t* fade) {
    for (const NativeActorVisibilityRetained& record : state.retained) {
        if (record.key == key) {
            *fade = record.fade;
            return true;
        }
    }
    return false;
}

struct ActorHead {
    std::uint16_t id = 0;
    std::uint32_t next = 0;
    std::uint32_t init = 0;
    std::uint32_t draw = 0;
};

// Reserves `actor` and, when the game culls it but the presented volume shows it, makes it a candidate.
// False aborts the walk.
bool ReserveActor(MemoryBus& bus, std::uint32_t actor, const std::array<float, 16>& m,
                  NativeActorVisibilityState& state, ActorHead* head) {
    // The range test comes first because the reads after it add offsets to `actor`. The duplicate
    // test also ends a list that loops back on itself. A draw routine on the unbudgeted list
    // aborts the whole walk, not just this actor, because the reserve could not be relied on with
    // it present.
    if (actor > kHighestActor || state.reservations.size() >= kMaximumReservations ||
        FindReservation(state, actor) != nullptr || !bus.Read16(actor, &head->id) ||
        !bus.Read32(actor + 0x130, &head->next) || !bus.Read32(actor + 0x134, &head->init) ||
        !bus.Read32(actor + 0x140, &head->draw) || HasUnbudgetedDraw(head->draw)) {
        return false;
    }
    NativeActorVisibilityReservation reservation;
    reservation.actor = actor;
    reservation.drawRoutine = head->draw;
    reservation.actorId = head->id;
    // The condition groups as (id is 0 or the routine is the wide one), giving 2, with 1 for every
    // other actor. Actors weighing 2, 1 and 1 raise the reserve to 4.
    reservation.weight = head->id == 0 || head->draw == kWideDrawRoutine ? 2 : 1;
    reservation.pending = true;
    const std::uint64_t key = ActorVisibilityKey(actor, head->id);
    const bool retained = IsRetained(state, key, &reservation.retainedFade);
    // The reservation is made before the candidate tests, so actors the game shows itself and
    // actors that can never be extended hold their share of the reserve too. ReleaseReservation
    // gives each share back once.
    state.reservations.push_back(reservation);
    state.reserve += reservation.weight;
    // These actors stay reserved but are never candidates: the init word is still set, there is no
    // draw routine, or the id is excluded. Returning true keeps the walk going.
    if (head->init != 0 || head->draw == 0 || head->id == kNeverExtendedId) {
        return true;
    }
    float p[3] = {};
    ActorCullingSample sample;
    if (!ReadFloat(bus, actor + 0x28, &p[0]) || !ReadFloat(bus, actor + 0x2C, &p[1]) ||
        !ReadFloat(bus, actor + 0x30, &p[2]) || !ReadFloat(bus, actor + 0xFC, &sample.forward) ||
        !ReadFloat(bus, actor + 0x100, &sample.scale) || !ReadFloat(bus, actor + 0x104, &sample.downward)) {
        return false;
    }
    // Row-major 4x4 matrix times (x, y, z, 1). The third row is negated to give the depth, so a
    // row result of -50 becomes a depth of 50.
    sample.x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
    sample.y = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
    sample.depth = -(m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]);
    sample.w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
    // Only the gap between the two volumes matters: an actor the game already shows needs no
    // grant, and one outside the presented volume gains nothing from one.
    if (ClassifyNativeActorCulling(sample) != ActorCullingClass::Visible &&
        ClassifyExtendedActorCulling(sample, state.cachedVolume) == ActorCullingClass::Visible) {
        // Squared length of the transformed position, with no square root since it serves as a
        // relative score. For x 3, y 4 and depth 12 it is 9 + 16 + 144 = 169.
        const float score = sample.x * sample.x + sample.y * sample.y + sample.depth * sample.depth;
        Scratch().candidates.push_back({key, score, retained, false});
        // An index is kept, not a pointer, because later push_back calls may move the
        // reservations.
        Scratch().reservations.push_back(state.reservations.size() - 1);
    }
    return true;
}

bool WalkActorLists(MemoryBus& bus, std::uint32_t lists, NativeActorVisibilityState& state) {
    std::array<float, 16> m{};
    for (std::uint32_t index = 0; index < 16; ++index) {
        // `lists` is play + 0x208C, so subtracting that offset returns to play before the matrix
        // offset is added. The matrix is read once and serves all actors of the walk.
        if (!ReadFloat(bus, lists - kActorListsOffset + kViewProjectionOffset + 4 * index, &m[index])) {
            return false;
        }
    }
    for (std::uint32_t list = 0; list < 12; ++list) {
        std::uint32_t actor = 0;
        // List heads lie 8 bytes apart: list 0 is read at lists + 0x10 and list 11 at lists +
        // 0x68. A zero head is an empty list.
        if (!bus.Read32(lists + 0x10 + 8 * list, &actor)) {
            return false;
        }
        while (actor != 0) {
            ActorHead head;
            if (!ReserveActor(bus, actor, m, state, &head)) {
                return false;
            }
            actor = head.next;
        }
    }
    return true;
}

// The budget and guest checks of one granted actor; true when the actor may be shown.
bool ApplyBudgetedCulling(GuestState& guest, MemoryBus& bus, std::uint8_t cullingClass,
                          NativeActorVisibilityState& state) {
    const std::uint32_t actor = guest.r[4];
    NativeActorVisibilityReservation* reservation = FindReservation(state, actor);
    // A grant counts only while the whole walk is valid and the actor's reservation has not been
    // released yet.
    if (!state.budgetActive || !state.walkValid || reservation == nullptr || !reservation->pending ||
        !reservation->extensionGranted) {
        return false;
    }
    const std::optional<std::uint32_t> usage = ReadLightUsage(bus, state.lightRecord);
    const bool overflow = state.memory != nullptr && !state.overflowUnavailable;
    // The reserve still contains this actor's own weight and that of every actor not yet released,
    // so the check leaves room for those that follow.
    if (!usage || !ActorLightBudgetAllows(*usage, state.reserve, overflow)) {
        return false;
    }
    std::uint8_t fadeByte = 0;
    std::uint32_t flags = 0;
    std::uint32_t init = 0;
    std::uint32_t draw = 0;
    // The fields are read again because the game has run since the walk began. If the draw routine
    // changed, the weight reserved for the actor may no longer fit, so the walk becomes invalid
    // and grants nothing more.
    if (!bus.Read8(actor + 0x19E, &fadeByte) || !bus.Read32(actor + 4, &flags) || !bus.Read32(actor + 0x134, &init) ||
        !bus.Read32(actor + 0x140, &draw) || draw != reservation->drawRoutine || HasUnbudgetedDraw(draw)) {
        state.walkValid = false;
        return false;
    }
    const std::uint8_t fade = NativeCulledActorFade(cullingClass, fadeByte);
    // Shows the stepped-down fade or the one kept from the last walk, whichever is larger. Fade 5
    // with 0 retained gives 4, fade 3 with 6 retained gives 6, and fade 0 stays 0 instead of
    // wrapping to 255.
    const std::uint8_t shown = std::max<std::uint8_t>(fade > 0 ? fade - 1 : 0, reservation->retainedFade);
    if (!bus.Write8(actor + 0x120, 0) || !bus.Write8(actor + 0x19E, shown)) {
        state.walkValid = false;
        return false;
    }
    reservation->savedCullingClass = cullingClass;
    // Saves the fade before the step-down, not `shown`: RestoreNativeCulling writes this value
    // back and derives flag 0x40 from it.
    reservation->fade = fade;
    reservation->keepSecondaryByte = init == 0 && draw != 0 && (fade != 0 || (flags & 0x20) != 0);
    reservation->extendedThisFrame = true;
    reservation->restorePending = true;
    guest.r[0] = 1;
    guest.r[1] = 2;
    ++state.extendedActors;
    return true;
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
// Zero itself is excluded.
bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

void BeginActorWalk(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    const std::uint32_t play = guest.r[0];
    // The volume is computed once per walk, so candidate selection and the later decisions judge
    // by the same bounds.
    state.cachedVolume = PresentedVolume(bus, play, state);
    state.cachedVolumeValid = true;
    PatchObjMure3Distances(bus, state);
    state.budgetActive = state.extended;
    // Stays false until the last statement of this function, so every early return leaves a walk
    // in which nothing is granted. budgetActive is already set by then, so EndActorWalk still runs
    // and counts it as invalid.
    state.walkValid = false;
    state.reservations.clear();
    state.denied = 0;
    state.reserve = 0;
    state.pendingRestoreActor = 0;
    if (!state.extended) {
        state.retained.clear();
        return;
    }
    // The extra 64 bytes are the sixteen floats of the matrix, so reading them cannot wrap around
    // the address space.
    if (guest.r[14] != kWalkReturn || play > UINT32_MAX - kViewProjectionOffset - 64 ||
        guest.r[1] != play + kActorListsOffset || !bus.Read32(play, &state.lightRecord)) {
        return;
    }
    CountLights(bus, state.lightRecord, state);
    WalkCandidates& scratch = Scratch();
    scratch.candidates.clear();
    scratch.reservations.clear();
    if (!WalkActorLists(bus, guest.r[1], state)) {
        return;
    }
    SelectActorExtensions(scratch.candidates);
    for (std::size_t index = 0; index < scratch.candidates.size(); ++index) {
        if (scratch.candidates[index].selected) {
            state.reservations[scratch.reservations[index]].extensionGranted = true;
        }
    }
    state.walkValid = true;
}

void DecideActorVisibility(GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    // Saved before any early return, because ApplyUpdateReturn compares r5 with it to recognise
    // the return that belongs to this decision.
    state.walkPosition = guest.r[5];
    if (guest.r[0] != 0) {
        ++state.visible;
        return;
    }
    ++state.culled;
    const ActorCullingVolume volume =
        state.cachedVolumeValid ? state.cachedVolume : PresentedVolume(bus, guest.r[7] - 0x2000, state);
    // `culled` was just incremented, so the line is printed at 1, 4097, 8193 and so on.
    if (state.diagnostics && state.culled % 4096 == 1) {
        std::fprintf(stderr,
                     "[actor-visibility] presented=%.4f,%.4f visible=%llu culled=%llu extended=%llu "
                     "budget_denied=%llu limited_walks=%llu invalid_walks=%llu lights=%u previous=%u peak=%u "
                     "overflow=%llu wraps=%llu\n",
                     volume.horizontalWidening, volume.verticalWidening, (unsigned long long)state.visible,
                     (unsigned long long)state.culled, (unsigned long long)state.extendedActors,
                     (unsigned long long)state.budgetDenied, (unsigned long long)state.walks,
                     (unsigned long long)state.invalidWalks, state.lights, state.previousLights, state.peakLights,
                     (unsigned long long)state.lightOverflows, (unsigned long long)state.lightWraps);
    }
    const std::uint32_t actor = guest.r[4];
    std::uint16_t id = 0;
    std::uint8_t cullingClass = 0;
    // A NaN component never counts as wider.
    if (!(volume.depthFactor > 1.0f || volume.horizontalWidening > 1.0f || volume.verticalWidening > 1.0f) ||
        actor > UINT32_MAX - 0x1A0 || !bus.Read16(actor, &id) || id == kNeverExtendedId) {
        return;
    }
    const std::optional<ActorCullingSample> sample = ReadCullingSample(bus, actor);
    if (!sample || !bus.Read8(actor + 0x120, &cullingClass)) {
        return;
    }
    const ActorCullingClass extended = ClassifyExtendedActorCulling(*sample, volume);
    if (state.extended) {
        // A refusal counts twice: budgetDenied runs on across walks, while `denied` restarts with
        // each walk and makes EndActorWalk report it. Actors outside the wider volume too are left
        // as the game decided.
        if (extended == ActorCullingClass::Visible && !ApplyBudgetedCulling(guest, bus, cullingClass, state)) {
            ++state.budgetDenied;
            ++state.denied;
        }
        return;
    }
    const auto rewritten = static_cast<std::uint8_t>(extended);
    if (rewritten != cullingClass) {
        (void)bus.Write8(actor + 0x120, rewritten);
    }
    if (extended == ActorCullingClass::Visible) {
        guest.r[0] = 1;
        ++state.extendedActors;
    }
}

void EndActorWalk(MemoryBus& bus, NativeActorVisibilityState& state) {
    if (!state.budgetActive) {
        return;
    }
    state.retained.clear();
    for (NativeActorVisibilityReservation& reservation : state.reservations) {
        // Restoring comes before the retained record is built because it refreshes retainedFade
        // from the actor. It does nothing for actors already restored when their update returned.
        RestoreNativeCulling(bus, reservation);
        if (reservation.extendedThisFrame) {
            state.retained.push_back(
                {ActorVisibilityKey(reservation.actor, reservation.actorId), reservation.retainedFade});
        }
    }
    if (!state.walkValid || state.denied != 0) {
        if (!state.walkValid) {
            ++state.invalidWalks;
        }
        // Counts only walks that were invalid or refused an actor. Printing at powers of two (1,
        // 2, 4, 8) keeps a lasting condition from flooding the log.
        ++state.walks;
        if (IsPowerOfTwo(state.walks)) {
            std::fprintf(stderr,
                         "KESTROWE_ACTOR_VISIBILITY_BUDGET walks=%llu epoch=%llu denied=%u valid=%u lights=%u "
                         "previous=%u peak=%u budget=%u reserve=%u retained=%zu\n",
                         (unsigned long long)state.walks, (unsigned long long)state.epoch,
                         static_cast<unsigned>(state.denied), state.walkValid ? 1u : 0u, state.lights,
                         state.previousLights, state.peakLights, 120u, 4u, state.retained.size());
        }
    }
    // With this cleared, update returns and removals outside a walk no longer touch the
    // reservations.
    state.budgetActive = false;
    state.walkValid = false;
    state.reserve = 0;
}

}  // namespace WexorNativeGame::actors
