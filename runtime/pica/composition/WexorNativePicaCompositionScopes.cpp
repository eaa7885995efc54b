// The scopes of the composition tracker (UI calls, atmosphere scopes, model draw passes, primitive packets)
// and the mesh packets recorded inside them.

#include <optional>
#include <utility>

#include "runtime/pica/composition/WexorNativePicaCompositionGuestReads.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"

namespace WexorNativeGame {

using namespace detail;
using Frelk::RendererDuomar::PicaNativeLightBinding;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

namespace {

using Layer = WexorPicaCompositionLayer;
using Provenance = WexorPicaCompositionProvenance;

// Turns guest control flow into labelled spans of the command buffer. UI, atmosphere and primitive
// scopes read a write position on entry and again on exit, and the range between the two goes to
// RecordPendingSpan. A draw pass stores only a label, which mesh and primitive packets copy while
// it is engaged. The open scopes live in ui_, atmosphere_, draw_pass_ and primitive_, so an exit
// handler relies on its entry having run first.
bool IsUiCall(std::uint32_t pc, std::uint32_t return_address) {
    for (const auto& call : kUiCalls) {
        // Both halves must match: 0x41EC50 is listed with return addresses 0x419830 and 0x30055C,
        // and a call to it from anywhere else is not a UI call.
        if (call.entry == pc && call.return_address == return_address) return true;
    }
    return false;
}

WexorPicaCommandListCompositionSpan MakeSpan(std::uint32_t start, std::uint32_t end,
                                             WexorPicaCompositionAttribution composition,
                                             PicaNativeLightBinding light_binding = {}) {
    return {start, end, composition, std::move(light_binding)};
}

// The span of a scope from two cursor readings, when both were read, are 8-byte aligned and in order.
std::optional<std::pair<std::uint32_t, std::uint32_t>> CursorRange(bool entry_read, std::uint32_t entry, bool exit_read,
                                                                   std::uint32_t exit) {
    // Equal cursors pass as an empty range, so callers must test for that themselves. 0x1000 to
    // 0x1000 is accepted, while 0x1000 to 0x1004 fails the alignment test.
    if (!entry_read || !exit_read || entry % 8 != 0 || exit % 8 != 0 || exit < entry) {
        return std::nullopt;
    }
    return std::pair{entry, exit};
}

}  // namespace

// Returns true when the PC opened, nested in or closed a UI scope, and false when it has no
// meaning for UI tracking. Only the outermost call is tracked: a listed call made while a scope is
// active returns true but changes nothing.
bool WexorNativePicaCompositionTracker::ObserveUiCall(std::uint32_t pc, std::uint32_t return_address, MemoryBus& bus) {
    if (IsUiCall(pc, return_address)) {
        if (!ui_.active) {
            ui_.active = true;
            ui_.entry_pc = pc;
            ui_.return_address = return_address;
            // The scope opens even if this read fails, because other handlers use ui_.active to
            // choose labels. The stored flag then makes CursorRange refuse a span at the exit.
            ui_.entry_cursor_read = ReadCommandCursor(bus, &ui_.entry_cursor);
            ++stats_.ui_scope_entries;
        }
        return true;
    }
    // Only the return address of the outermost call closes the scope; the return of a nested call
    // falls through here as false.
    if (!ui_.active || pc != ui_.return_address) {
        return false;
    }
    std::uint32_t cursor = 0;
    const bool read = ReadCommandCursor(bus, &cursor);
    if (const auto range = CursorRange(ui_.entry_cursor_read, ui_.entry_cursor, read, cursor);
        range && range->first < range->second) {
        WexorPicaCompositionAttribution composition;
        composition.layer = Layer::Ui;
        composition.provenance = Provenance::UiLifecycle;
        composition.source_pc = ui_.entry_pc;
        if (RecordPendingSpan(MakeSpan(range->first, range->second, composition))) {
            ++stats_.ui_command_spans;
        }
    }
    ++stats_.ui_scope_exits;
    // Clears the active flag together with the old cursor and addresses, so the next listed call
    // opens a fresh scope.
    ui_ = {};
    return true;
}

void WexorNativePicaCompositionTracker::EnterAtmosphereScope(const WexorNativePicaAtmosphereScope& scope,
                                                             const GuestState& state, MemoryBus& bus) {
    // The outer scope stays in charge, and whatever a nested call writes falls inside the outer
    // cursor range.
    if (atmosphere_) {
        ++stats_.nested_atmosphere_scope_entries;
        return;
    }
    const std::uint32_t return_address = state.r[14];
    // The entry alone does not make a scope, since the same function can be called from elsewhere.
    // Unlisted callers are expected for the command-list executor, hence its separate counter.
    if (!Contains(scope.return_addresses, return_address)) {
        if (scope.entry == kAtmosphereCommandListExecutionPc) {
            ++stats_.ignored_unrelated_command_list_executions;
        } else {
            ++stats_.invalid_atmosphere_return_addresses;
        }
        return;
    }
    ActiveAtmosphereScope opened;
    opened.entry_pc = scope.entry;
    opened.return_address = return_address;
    opened.entry_cursor_read = ReadCommandCursor(bus, &opened.entry_cursor);
    // A failed read does not stop the scope from opening: it can yield no span of its own, but the
    // packets collected inside it can still be recorded at the exit.
    if (!opened.entry_cursor_read) ++stats_.read_failures;
    if (scope.entry == kAtmosphereSelectorFromR2Pc) {
        opened.selector = state.r[2] & 0xFFFFu;
    } else if (scope.entry == kAtmosphereSelectorFromArgumentPc) {
        std::uint16_t selector = 0xFFFF;
        // The sum is made in 64 bits, so r0 = 0xFFFFFFF0 gives 0x10000000C, which ReadGuestU16
        // rejects instead of reading guest address 0xC. A failed read leaves the selector at
        // 0xFFFF.
        if (!ReadGuestU16(bus, std::uint64_t{state.r[0]} + kCompositionAtmosphereSelectorOffset, &selector)) {
            selector = 0xFFFF;
            ++stats_.atmosphere_selector_read_failures;
        }
        opened.selector = selector;
    }
    atmosphere_ = std::move(opened);
    ++stats_.atmosphere_scope_entries;
}

// Must be called only while atmosphere_ holds a scope, because it is dereferenced unchecked.
// Either one span for the whole scope is recorded or the packet spans collected in it are offered,
// not both, so the same commands are not labelled twice.
void WexorNativePicaCompositionTracker::ExitAtmosphereScope(MemoryBus& bus) {
    ActiveAtmosphereScope scope = std::move(*atmosphere_);
    atmosphere_.reset();
    std::uint32_t cursor = 0;
    const bool read = ReadCommandCursor(bus, &cursor);
    if (!read) ++stats_.read_failures;
    const auto range = CursorRange(scope.entry_cursor_read, scope.entry_cursor, read, cursor);
    // An empty range is valid and is not counted here, although it produces no direct span either.
    if (!range) ++stats_.invalid_atmosphere_command_ranges;

    bool direct = false;
    if (range && range->first < range->second) {
        WexorPicaCompositionAttribution composition;
        composition.layer = Layer::Atmosphere;
        composition.provenance = Provenance::ControlFlow;
        composition.source_pc = scope.entry_pc;
        composition.native_value = scope.selector;
        // Stays false for a missing or empty range and also when RecordPendingSpan refuses the
        // span; each case leads to the packet fallback below.
        direct = RecordPendingSpan(MakeSpan(range->first, range->second, composition));
    }
    if (direct) {
        ++stats_.direct_atmosphere_spans;
        stats_.direct_atmosphere_bytes += range->second - range->first;
    } else {
        // Without one span for the whole scope, the mesh packets written inside it still carry their labels.
        for (auto& span : scope.packet_spans) {
            if (RecordPendingSpan(std::move(span))) ++stats_.recovered_atmosphere_packet_spans;
        }
    }
    ++stats_.atmosphere_scope_exits;
}

// Leaves pass and attribution as they were, so readers must test engaged before using them.
void WexorNativePicaCompositionTracker::DisengageDrawPass() {
    draw_pass_.engaged = false;
    draw_pass_.return_watch = false;
    draw_pass_.return_address = 0;
    draw_pass_.render_object = 0;
}

// Takes the render object from r0, the pass from r1 (0 opaque, 1 transparent) and the caller from
// r14, and builds the label that later packets copy.
void WexorNativePicaCompositionTracker::EnterDrawPass(const GuestState& state) {
    const std::uint32_t render_object = state.r[0];
    const std::uint32_t pass = state.r[1];
    const std::uint32_t return_address = state.r[14];
    if (pass >= 2 || !Contains(kQmdReturnPcs, return_address)) {
        // A rejected entry also ends the previous pass; otherwise later packets would be labelled
        // with a pass that no longer applies.
        DisengageDrawPass();
        ++(pass >= 2 ? stats_.invalid_qmd_pass_entries : stats_.invalid_qmd_return_addresses);
        return;
    }
    WexorPicaCompositionAttribution composition;
    composition.layer = pass == 0 ? Layer::OpaqueWorld : Layer::TransparentWorld;
    composition.provenance = Provenance::ModelDrawPass;
    composition.source_pc = kCompositionDrawPassEntryPc;
    composition.native_value = pass;
    // Geometry belongs to an actor only if one is on the stack and no UI scope is open. The next
    // line relies on this before it calls back() on the stack.
    composition.actor_geometry = !actor_stack_.empty() && !ui_.active;
    composition.native_actor_identity = composition.actor_geometry ? actor_stack_.back() : 0;
    composition.temporal_instance.lifetime = ActorTemporalLifetime(composition.native_actor_identity);
    // The id is the upper half of the identity: 0x0000017108001234 gives 0x171, which is 369.
    composition.isolated_lighting =
        composition.actor_geometry && ActorId(composition.native_actor_identity) == kCompositionIsolatedActorId;
    if (!Contains(kQmdPassWithoutQueuedCompositionPcs, return_address)) {
        // Widened before multiplying so that a large r4 does not wrap. For r4 = 0x100 and r8 =
        // 0x2000 the key is 0x2800.
        const std::uint64_t key = std::uint64_t{state.r[4]} * 8 + state.r[8];
        if (const QueuedComposition* queued = FindQueuedComposition(key)) {
            const auto& q = queued->composition;
            // A queued entry with an unknown layer supplies just the actor fields, and the layer,
            // source PC and pass value set above remain. With a known layer it replaces the whole
            // label.
            if (q.layer == Layer::Unknown) {
                composition.actor_geometry = q.actor_geometry;
                composition.native_actor_identity = q.native_actor_identity;
                composition.temporal_instance.lifetime = q.temporal_instance.lifetime;
                composition.isolated_lighting = q.isolated_lighting;
            } else {
                composition = q;
            }
        }
    }
    // Values are matched by position, and render_object and return_address have the same type, so
    // swapping them would still compile. The pass is stored apart from the label because a queued
    // composition may have replaced native_value.
    draw_pass_ = {true, pass, render_object, return_address, true, composition};
    ++(pass == 0 ? stats_.qmd_opaque_pass_entries : stats_.qmd_transparent_pass_entries);
}

// Requires an open atmosphere scope, as atmosphere_ is dereferenced without a test.
WexorPicaCompositionAttribution WexorNativePicaCompositionTracker::AtmosphereAttribution() const {
    WexorPicaCompositionAttribution composition;
    composition.layer = Layer::Atmosphere;
    composition.provenance = Provenance::ControlFlow;
    composition.source_pc = atmosphere_->entry_pc;
    composition.native_value = atmosphere_->selector;
    return composition;
}

PicaNativeLightBinding WexorNativePicaCompositionTracker::WorldToViewBinding(MemoryBus& bus) {
    PicaNativeLightBinding binding;
    // Without a captured transform the binding keeps its defaults, and the caller still records
    // its span.
    if (const auto transform = probe_->CaptureWorldToView(bus)) {
        binding.hasWorldToView = true;
        binding.worldToView = *transform;
    }
    return binding;
}

// Labels the range from the current cursor to cursor plus the size stated in the packet, so no
// exit hook is needed. An open atmosphere scope takes precedence over an engaged draw pass.
void WexorNativePicaCompositionTracker::ObserveMeshPacket(const GuestState& state, MemoryBus& bus) {
    ++stats_.mesh_packet_entries;
    const std::uint32_t packet = state.r[0];
    std::uint32_t size = 0;
    std::uint32_t cursor = 0;
    if (!ReadGuestU32(bus, std::uint64_t{packet} + kCompositionMeshPacketSizeOffset, &size) ||
        !ReadCommandCursor(bus, &cursor)) {
        ++stats_.read_failures;
        return;
    }
    // The size is treated as signed, so 0xFFFFFFF8 counts as -8. Such packets and empty ones are
    // skipped without being counted as invalid.
    if (static_cast<std::int32_t>(size) <= 0) {
        return;
    }
    // A span must end inside the address space: an end of exactly 2^32 has no 32-bit form.
    const std::uint64_t end = std::uint64_t{cursor} + size;
    if (size % 8 != 0 || cursor % 8 != 0 || end > 0xFFFFFFFFull) {
        ++stats_.invalid_packet_spans;
        return;
    }
    if (!atmosphere_ && !draw_pass_.engaged) {
        ++stats_.unattributed_packet_spans;
        return;
    }
    if (atmosphere_) {
        // Kept with the scope: they are recorded only if the scope yields no span of its own.
        atmosphere_->packet_spans.push_back(
            MakeSpan(cursor, static_cast<std::uint32_t>(end), AtmosphereAttribution(), WorldToViewBinding(bus)));
        ++stats_.atmosphere_packet_spans;
        ++stats_.recorded_packet_spans;
        return;
    }
    // A copy, so that the fields set for this packet do not leak into the next packet of the same
    // pass.
    WexorPicaCompositionAttribution composition = draw_pass_.attribution;
    const std::uint32_t render_object = draw_pass_.render_object;
    // A temporal instance needs a render object and a packet address, and actor geometry also
    // needs a known identity. UI drawing gets none.
    if (!ui_.active && render_object != 0 && packet != 0 &&
        !(composition.actor_geometry && composition.native_actor_identity == 0)) {
        // Actor geometry keeps the lifetime of its actor, while other geometry uses the tracker's
        // reset generation.
        const std::uint64_t lifetime =
            composition.actor_geometry ? composition.temporal_instance.lifetime : reset_generation_;
        // The pass sits in the upper half of its field: pass 0 gives 0 and pass 1 gives
        // 0x100000000. The same packet drawn in both passes therefore has two distinct instances.
        composition.temporal_instance = {composition.native_actor_identity, render_object, packet,
                                         std::uint64_t{draw_pass_.pass} << 32, lifetime};
        composition.slot_base_address = cursor;
    }
    // Looked up for each packet rather than at pass entry, so the answer is the one that holds
    // when the packet is seen.
    composition.projected_shadow = IsProjectedShadow(render_object);
    PicaNativeLightBinding binding;
    if (!ui_.active) {
        binding = probe_->CaptureRenderer(render_object, bus);
    }
    if (RecordPendingSpan(MakeSpan(cursor, static_cast<std::uint32_t>(end), composition, std::move(binding)))) {
        ++stats_.recorded_packet_spans;
    }
}

// Opens a packet scope and fixes its label at entry, so a change of UI, atmosphere or pass state
// before the exit does not affect it. Nested entries leave the outer packet in place.
void WexorNativePicaCompositionTracker::EnterPrimitivePacket(const GuestState& state, MemoryBus& bus) {
    if (primitive_) {
        ++stats_.nested_primitive_packet_entries;
        return;
    }
    const std::uint32_t return_address = state.r[14];
    if (!Contains(kPrimitivePacketReturnPcs, return_address)) {
        ++stats_.invalid_primitive_packet_return_addresses;
        return;
    }
    ActivePrimitivePacket opened;
    opened.return_address = return_address;
    // r0 points to a word holding the descriptor address, and the write pointer lies at descriptor
    // + 8. The descriptor is kept because the exit reads the pointer through it again, without
    // needing r0.
    opened.entry_read = ReadGuestU32(bus, state.r[0], &opened.descriptor) &&
                        ReadGuestU32(bus, std::uint64_t{opened.descriptor} + kCompositionPrimitiveWritePointerOffset,
                                     &opened.entry_pointer);
    if (!opened.entry_read) ++stats_.read_failures;

    auto& composition = opened.composition;
    // The order decides the label when scopes overlap: UI first, then atmosphere, then draw pass.
    // UI packets keep an empty light binding.
    if (ui_.active) {
        composition.layer = Layer::Ui;
        composition.provenance = Provenance::UiLifecycle;
        composition.source_pc = ui_.entry_pc;
    } else if (atmosphere_) {
        composition = AtmosphereAttribution();
        opened.light_binding = WorldToViewBinding(bus);
    } else if (draw_pass_.engaged) {
        composition = draw_pass_.attribution;
        composition.projected_shadow = IsProjectedShadow(draw_pass_.render_object);
        opened.light_binding = probe_->CaptureRenderer(draw_pass_.render_object, bus);
    } else {
        composition.layer = Layer::Unknown;
        composition.provenance = Provenance::ControlFlow;
        composition.source_pc = kCompositionPrimitivePacketEntryPc;
        // With no enclosing scope, the caller's return address is stored here, where other labels
        // hold a pass or a selector.
        composition.native_value = return_address;
    }
    primitive_ = std::move(opened);
    ++stats_.primitive_packet_entries;
}

// Must be called only while primitive_ holds a packet. The range comes from the descriptor's own
// write pointer, not from the command cursor.
void WexorNativePicaCompositionTracker::ExitPrimitivePacket(MemoryBus& bus) {
    const ActivePrimitivePacket packet = std::move(*primitive_);
    primitive_.reset();
    std::uint32_t exit_pointer = 0;
    if (!ReadGuestU32(bus, std::uint64_t{packet.descriptor} + kCompositionPrimitiveWritePointerOffset, &exit_pointer)) {
        ++stats_.read_failures;
        ++stats_.invalid_primitive_packet_ranges;
    } else if (const auto range = CursorRange(packet.entry_read, packet.entry_pointer, true, exit_pointer);
               !range || range->first == range->second) {
        // Unlike an atmosphere scope, a packet that wrote nothing counts as invalid here, as does
        // one whose entry read failed.
        ++stats_.invalid_primitive_packet_ranges;
    } else if (RecordPendingSpan(MakeSpan(range->first, range->second, packet.composition, packet.light_binding))) {
        ++stats_.primitive_packet_spans;
        // Bytes are added only for accepted spans: 0x1000 to 0x1040 adds 64.
        stats_.primitive_packet_bytes += range->second - range->first;
    }
    ++stats_.primitive_packet_exits;
}

}  // namespace WexorNativeGame
