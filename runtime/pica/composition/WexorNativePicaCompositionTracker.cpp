// The composition tracker: hooked guest addresses turned into labelled command-buffer spans.

#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"

#include <algorithm>
#include <utility>

#include "runtime/pica/composition/WexorNativePicaCompositionGuestReads.h"

namespace WexorNativeGame {

using namespace detail;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

// Leaves probe_ non-null, so the other methods call it without a check. It may point into this
// very object, which a member-wise copy would get wrong.
WexorNativePicaCompositionTracker::WexorNativePicaCompositionTracker(WexorPicaLightingProbe* probe)
    : probe_(probe != nullptr ? probe : &idle_probe_) {}

// Cases that return claim their address outright. The actor draw return and unlisted addresses go
// on to the ui test, then the atmosphere entries, then the chain of returns and packet hooks.
void WexorNativePicaCompositionTracker::ObserveBlockEntry(std::uint32_t pc, const GuestState& state, MemoryBus& bus) {
    // Runs before the switch because many branches below return early and would keep the entry
    // from the probe.
    probe_->ObserveBlockEntry(pc, state, bus);
    const auto& r = state.r;
    switch (pc) {
        case kCompositionActorDrawEntryPc:
            ObserveActorDrawEntry(r[1], bus);
            return;
        case kCompositionActorDrawReturnPc:
            // Also the return address of an atmosphere scope, handled below.
            if (!actor_stack_.empty()) actor_stack_.pop_back();
            break;
        case kCompositionActorRemovalByR0Pc:
            // Once the number is dropped, a later actor at the same address gets a new one and is
            // not taken for the old actor.
            lifetimes_.erase(r[0]);
            return;
        case kCompositionActorRemovalByR4Pc:
            lifetimes_.erase(r[4]);
            return;
        case kCompositionFrameStartPc:
            ObserveFrameStart(r[0], bus);
            return;
        case kCompositionProjectedShadowPc:
            ObserveProjectedShadow(state, bus);
            return;
        case kCompositionQueuedCompositionPc:
            ObserveQueuedComposition(state);
            return;
        default:
            break;
    }
    // r14 is the ARM link register, so at a function's entry it holds the address the call returns
    // to.
    if (ObserveUiCall(pc, r[14], bus)) {
        return;
    }
    // An open ui scope only keeps atmosphere scopes from being entered; the chain below still
    // runs, so scopes already open can close.
    if (!ui_.active) {
        for (const auto& scope : kAtmosphereScopes) {
            if (scope.entry == pc) {
                EnterAtmosphereScope(scope, state, bus);
                return;
            }
        }
    }
    // Returns of open scopes and the packet hooks: the first rule that matches applies.
    if (atmosphere_ && pc == atmosphere_->return_address) {
        ExitAtmosphereScope(bus);
    } else if (draw_pass_.return_watch && pc == draw_pass_.return_address) {
        DisengageDrawPass();
        ++stats_.qmd_pass_exits;
    } else if (pc == kCompositionDrawPassEntryPc) {
        EnterDrawPass(state);
    } else if (primitive_ && pc == primitive_->return_address) {
        // Tested before the list of known return addresses: with a packet open, its own return
        // closes it, and only a return that matches no open packet is counted as unmatched.
        ExitPrimitivePacket(bus);
    } else if (Contains(kPrimitivePacketReturnPcs, pc)) {
        ++stats_.unmatched_primitive_packet_exits;
    } else if (pc == kCompositionMeshPacketPc) {
        ObserveMeshPacket(state, bus);
    } else if (pc == kCompositionPrimitivePacketEntryPc) {
        EnterPrimitivePacket(state, bus);
    }
}

// The identity holds the 16-bit id above the address: id 0x0012 at 0x08001000 gives
// 0x0000001208001000.
void WexorNativePicaCompositionTracker::ObserveActorDrawEntry(std::uint32_t actor, MemoryBus& bus) {
    std::uint64_t identity = 0;
    if (std::uint16_t id = 0; ReadGuestU16(bus, actor, &id)) {
        identity = (std::uint64_t{id} << 32) | actor;
    } else {
        ++stats_.read_failures;
    }
    // An actor drawn again keeps its number, including across frames, since the frame start does
    // not clear lifetimes_.
    if (identity != 0 && !lifetimes_.contains(actor)) {
        lifetimes_[actor] = AdvanceLifetimeCounter();
    }
    // Pushed even when the read failed, as identity 0, because the draw return pops one entry
    // regardless and would otherwise remove the enclosing actor's.
    actor_stack_.push_back(identity);
}

// Clearing the actor stack also drops entries whose draw return was not observed, so they cannot
// label work of the next frame.
void WexorNativePicaCompositionTracker::ObserveFrameStart(std::uint32_t play_state, MemoryBus& bus) {
    projected_shadows_.clear();
    queued_.clear();
    actor_stack_.clear();
    probe_->CaptureSceneLights(play_state, bus);
}

void WexorNativePicaCompositionTracker::ObserveProjectedShadow(const GuestState& state, MemoryBus& bus) {
    const std::uint32_t argument = state.r[0];
    // Only calls from the listed sites count. The highest accepted argument, 0xFFFFFFE7, still
    // leaves room for an offset of 0x18, which lands on 0xFFFFFFFF.
    if (!Contains(kProjectedShadowCallerPcs, state.r[14]) || argument > 0xFFFFFFE7u) {
        return;
    }
    for (std::uint32_t offset : kCompositionShadowObjectOffsets) {
        std::uint32_t object = 0;
        if (!ReadGuestU32(bus, std::uint64_t{argument} + offset, &object) || object == 0) {
            continue;
        }
        // Inserting at the lower bound keeps the list sorted and free of duplicates, which the
        // binary search in IsProjectedShadow relies on.
        const auto at = std::lower_bound(projected_shadows_.begin(), projected_shadows_.end(), object);
        if (at == projected_shadows_.end() || *at != object) {
            projected_shadows_.insert(at, object);
        }
    }
}

void WexorNativePicaCompositionTracker::ObserveQueuedComposition(const GuestState& state) {
    const std::uint32_t key = state.r[1];
    // With nothing to attribute the key to, an entry from an earlier call is removed so that it
    // does not label the new use.
    const bool withdrawn = ui_.active || state.r[2] == 0 || (!atmosphere_ && actor_stack_.empty());
    if (withdrawn) {
        RemoveQueuedComposition(key);
        return;
    }
    // Starts from the open atmosphere scope, if there is one; the innermost actor's fields are
    // then written over it, so both can contribute.
    WexorPicaCompositionAttribution composition =
        atmosphere_ ? AtmosphereAttribution() : WexorPicaCompositionAttribution{};
    if (!actor_stack_.empty()) {
        const std::uint64_t top = actor_stack_.back();
        composition.actor_geometry = true;
        composition.native_actor_identity = top;
        composition.isolated_lighting = ActorId(top) == kCompositionIsolatedActorId;
        composition.temporal_instance.lifetime = ActorTemporalLifetime(top);
    }
    const auto at = std::lower_bound(queued_.begin(), queued_.end(), key,
                                     [](const QueuedComposition& entry, std::uint32_t k) { return entry.key < k; });
    // Replacing in place keeps one entry per key, and the latest call wins.
    if (at != queued_.end() && at->key == key) {
        at->composition = composition;
    } else {
        queued_.insert(at, QueuedComposition{key, composition});
    }
}

// The result points into queued_, so it holds only until the next insertion, removal or clear.
const WexorNativePicaCompositionTracker::QueuedComposition* WexorNativePicaCompositionTracker::FindQueuedComposition(
    std::uint64_t key) const {
    // Keys are compared in 64 bits, so 0x100000010 is not mistaken for 0x10.
    if (key > 0xFFFFFFFFull) {
        return nullptr;
    }
    const auto at = std::lower_bound(queued_.begin(), queued_.end(), key,
                                     [](const QueuedComposition& entry, std::uint64_t k) { return entry.key < k; });
    return at != queued_.end() && at->key == key ? &*at : nullptr;
}

void WexorNativePicaCompositionTracker::RemoveQueuedComposition(std::uint32_t key) {
    std::erase_if(queued_, [key](const QueuedComposition& entry) { return entry.key == key; });
}

bool WexorNativePicaCompositionTracker::TakeCommandListCompositionSpans(
    std::uint32_t address, std::uint32_t size, std::vector<WexorPicaCommandListCompositionSpan>& spans,
    std::string* error) {
    return pending_.Take(address, size, spans, error, stats_);
}

bool WexorNativePicaCompositionTracker::RecordPendingSpan(WexorPicaCommandListCompositionSpan span) {
    return pending_.Record(std::move(span), stats_);
}

// 0 can stand for unknown because AdvanceLifetimeCounter does not hand it out.
std::uint64_t WexorNativePicaCompositionTracker::ActorTemporalLifetime(std::uint64_t actor_identity) const {
    const auto found = lifetimes_.find(ActorAddress(actor_identity));
    return found != lifetimes_.end() ? found->second : 0;
}

// Actors and reset generations draw from this one counter. It starts at 1, so the first number
// given is 2; on overflow it skips 0 and goes to 1.
std::uint64_t WexorNativePicaCompositionTracker::AdvanceLifetimeCounter() {
    if (++lifetime_counter_ == 0) {
        lifetime_counter_ = 1;
    }
    return lifetime_counter_;
}

bool WexorNativePicaCompositionTracker::IsProjectedShadow(std::uint32_t render_object) const {
    return std::binary_search(projected_shadows_.begin(), projected_shadows_.end(), render_object);
}

// The counter is advanced, not rewound, so numbers from before the reset are not given out again:
// if it stood at 5, the generation becomes 6 and the next new actor gets 7.
void WexorNativePicaCompositionTracker::Reset() {
    reset_generation_ = AdvanceLifetimeCounter();
    lifetimes_.clear();
    ui_ = {};
    draw_pass_ = {};
    projected_shadows_.clear();
    queued_.clear();
    actor_stack_.clear();
    probe_->Reset();
    atmosphere_.reset();
    primitive_.reset();
    pending_.Clear();
    stats_ = {};
}

}  // namespace WexorNativeGame
