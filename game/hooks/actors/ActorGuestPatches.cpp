// The hook's changes outside actors: the light pool's allocation pointer moved into an overflow region, and
// the game's read-only draw-distance constants scaled with the extended draw distance.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <span>
#include <optional>
#include <string>

#include "game/hooks/actors/ActorCulling.h"
#include "game/hooks/actors/ActorVisibilitySites.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame::actors {

namespace {

constexpr std::uint32_t kLightPoolSize = 0x4000;
constexpr std::uint32_t kLightPoolBottom = 0x5656A0;
// ReadLightUsage in ActorCulling.cpp recognises the overflow region by its own copies of these
// bounds. They must change together, or a moved pointer can no longer be counted. The region holds
// 0x40000 / 128 = 2048 lights.
constexpr std::uint32_t kOverflowBottom = 0x6100000;
constexpr std::uint32_t kOverflowSize = 0x40000;
constexpr std::uint32_t kOverflowTop = kOverflowBottom + kOverflowSize;
constexpr std::uint32_t kLightSize = 128;

// A guest float and the value it holds while unscaled.
struct DistanceConstant {
    std::uint32_t address;
    float reference;
};

constexpr std::array<DistanceConstant, 6> kObjMureDistances = {{{0x5354B8, 1600.0f},
                                                                {0x5354BC, 1600.0f},
                                                                {0x5354C0, 1000.0f},
                                                                {0x5354C4, 1000.0f},
                                                                {0x5354C8, 1000.0f},
                                                                {0x3CC430, 40.0f}}};
// These are squares, of 1450 and 1150, so scaling them by 25 matches scaling a plain distance by
// 5.
constexpr std::array<DistanceConstant, 2> kObjMure3Distances = {{{0x3AF234, 2102500.0f}, {0x3B3274, 1322500.0f}}};

// Maps the overflow region on first need and accepts one that is already fully mapped. The caller
// must have checked that state.memory is not null.
bool MakeOverflowRegion(NativeActorVisibilityState& state) {
    NativeA32Memory& memory = *state.memory;
    if (memory.IsMapped(kOverflowBottom, kOverflowSize)) {
        return true;
    }
    std::string reason = "the range is partly mapped";
    // With the first byte already mapped no mapping is tried and the preset reason is reported;
    // otherwise MapRegion can supply its own.
    if (!memory.IsMapped(kOverflowBottom, 1)) {
        NativeA32MemoryRegionConfig config;
        config.name = "actor_light_overflow";
        config.base_address = kOverflowBottom;
        config.size = kOverflowSize;
        config.writable = true;
        config.executable = false;
        if (memory.MapRegion(config, &reason)) {
            return true;
        }
    }
    std::fprintf(stderr, "[actor-visibility] light overflow region unavailable: %s\n", reason.c_str());
    // ApplyLightAllocation checks this flag, so a failed mapping is neither retried nor reported
    // again while it is set.
    state.overflowUnavailable = true;
    return false;
}

// True when less than one whole light is left above the bottom: for the pool 0x5656A0 qualifies
// and 0x565720, with one light left, does not. The first comparison keeps the subtraction from
// wrapping.
bool NearBottom(std::uint32_t pointer, std::uint32_t bottom) {
    return pointer >= bottom && pointer - bottom < kLightSize;
}

// Patched also covers a constant that already held the wanted value; Failed means the write was
// refused or there was no memory object to write through.
enum class PatchOutcome { Patched, Unreadable, Unexpected, Failed };

// Sets a read-only constant to factor × reference when it holds the reference or `alternate` × it; any
// other value is the game's (another build's) and stays.
PatchOutcome PatchDistance(MemoryBus& bus, NativeA32Memory* memory, const DistanceConstant& constant, float factor,
                           float alternate, std::uint32_t* found) {
    float value = 0.0f;
    if (!ReadFloat(bus, constant.address, &value)) {
        return PatchOutcome::Unreadable;
    }
    *found = std::bit_cast<std::uint32_t>(value);
    const float wanted = factor * constant.reference;
    if (value == wanted) {
        return PatchOutcome::Patched;
    }
    // Accepting the alternate value lets the switch go both ways: 1600 becomes 8000 with factor 5,
    // and 8000 is recognised as 5 × 1600 and set back to 1600 with factor 1. Exact comparison
    // works because the patched value comes from the same product.
    if (value != constant.reference && value != alternate * constant.reference) {
        return PatchOutcome::Unexpected;
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(wanted);
    // Least significant byte first, the order in which the guest's Read32 puts the word together.
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                               static_cast<std::uint8_t>(bits >> 16),
                                               static_cast<std::uint8_t>(bits >> 24)};
    return memory != nullptr && memory->WriteHostBytes(constant.address, bytes) ? PatchOutcome::Patched
                                                                                : PatchOutcome::Failed;
}

void WarnDistance(NativeActorVisibilityState& state, const char* name, std::uint32_t bits, std::uint32_t address) {
    // One flag serves both object kinds, so only the first mismatch is printed while it stays set.
    if (!state.distanceWarningGiven) {
        state.distanceWarningGiven = true;
        std::fprintf(stderr, "[actor-visibility] %s distance %08x at %08x is not the EUR value\n", name,
                     static_cast<unsigned>(bits), static_cast<unsigned>(address));
    }
}

}  // namespace

void CountLights(MemoryBus& bus, std::uint32_t record, NativeActorVisibilityState& state) {
    // When the usage cannot be read, the previous count and peak stay as they are.
    if (const std::optional<std::uint32_t> usage = ReadLightUsage(bus, record)) {
        state.lights = *usage + 1;
        state.peakLights = std::max(state.peakLights, state.lights);
    }
}

void ApplyLightAllocation(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    const std::uint32_t record = guest.r[1];
    if (record == 0) {
        return;
    }
    // When less than one light is left in the pool or in the overflow region, the pointer is set
    // to the overflow top, from where allocation runs downward again. A pool pointer of 0x5656A0
    // becomes 0x6140000, and the count is then 128 + 0 + 1 = 129.
    std::uint32_t size = 0;
    std::uint32_t bottom = 0;
    std::uint32_t pointer = 0;
    if (state.extended && state.memory != nullptr && !state.overflowUnavailable && record <= UINT32_MAX - 16 &&
        bus.Read32(record, &size) && bus.Read32(record + 4, &bottom) && size == kLightPoolSize &&
        bottom == kLightPoolBottom && bus.Read32(record + 12, &pointer)) {
        const bool fromPool = NearBottom(pointer, kLightPoolBottom);
        const bool fromOverflow = NearBottom(pointer, kOverflowBottom);
        // The region must exist before the guest's pointer is moved into it. The order of the
        // tests also means it is mapped only once it is needed.
        if ((fromPool || fromOverflow) && MakeOverflowRegion(state) && bus.Write32(record + 12, kOverflowTop)) {
            ++(fromPool ? state.lightOverflows : state.lightWraps);
        }
    }
    // Runs after the move so that the count reflects the pointer the allocation will use.
    CountLights(bus, record, state);
}

void ApplyObjMure2Distance(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state) {
    const std::uint32_t actor = guest.r[0];
    float base = 0.0f;
    float x = 0.0f;
    float z = 0.0f;
    // Only a base of 1 or 4 is adjusted, so a 25 written by an earlier call is not scaled again.
    if (actor > UINT32_MAX - 0x1E0 || !ReadFloat(bus, actor + 0x1DC, &base) || !ReadFloat(bus, actor + 0xEC, &x) ||
        !ReadFloat(bus, actor + 0xF4, &z) || (base != 1.0f && base != 4.0f)) {
        return;
    }
    const ActorCullingVolume volume = PresentedVolume(bus, guest.r[1], state);
    const bool allowed = state.extended && ExtensionAllowed(bus);
    const float scalar = ObjMure2DistanceScalar(allowed, base, x, z, volume.horizontalWidening);
    // Skips the guest write when nothing changed or when the scaling overflowed.
    if (scalar != base && std::isfinite(scalar)) {
        (void)bus.Write32(actor + 0x1DC, std::bit_cast<std::uint32_t>(scalar));
    }
}

void PatchObjMureDistances(MemoryBus& bus, NativeActorVisibilityState& state) {
    // Evaluated on every call: once the extension is switched off or no longer allowed, the next
    // call writes the reference values back.
    const float factor = state.extended && ExtensionAllowed(bus) ? 5.0f : 1.0f;
    for (const DistanceConstant& constant : kObjMureDistances) {
        std::uint32_t found = 0;
        const PatchOutcome outcome = PatchDistance(bus, state.memory, constant, factor, 5.0f, &found);
        if (outcome == PatchOutcome::Unexpected) {
            WarnDistance(state, "Obj_Mure", found, constant.address);
        }
        // The first constant that cannot be set ends the pass, leaving the later ones as they are.
        if (outcome != PatchOutcome::Patched) {
            return;
        }
    }
}

void PatchObjMure3Distances(MemoryBus& bus, NativeActorVisibilityState& state) {
    const float factor = state.extended && ExtensionAllowed(bus) ? 25.0f : 1.0f;
    for (const DistanceConstant& constant : kObjMure3Distances) {
        std::uint32_t found = 0;
        const PatchOutcome outcome = PatchDistance(bus, state.memory, constant, factor, 25.0f, &found);
        // Only an unexpected value ends this pass; after an unreadable constant or a failed write
        // the next one is still tried.
        if (outcome == PatchOutcome::Unexpected) {
            WarnDistance(state, "Obj_Mure3", found, constant.address);
            return;
        }
    }
}

}  // namespace WexorNativeGame::actors
