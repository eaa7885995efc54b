// The composition tracker's mesh packets, actor lifetimes, shadows and queued compositions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/pica/composition/support/CompositionTrackerFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

class PicaCompositionPackets : public CompositionTrackerFixture {};

constexpr std::uint32_t kObject = 0x7000;
// The mesh hook gets this block's address in r0. The packet's size is the word at offset 16, while
// its start address comes from the cursor word.
constexpr std::uint32_t kPacket = 0x01000000;

// Each case runs one mesh hook on a freshly reset tracker and compares the complete counter
// record, so a counter that moves without being expected fails as surely as one that stays still.
TEST_F(PicaCompositionPackets, MeshPacketsThatRecordNothing) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> size, cursor;  // nullopt: unreadable
        bool engaged;
        std::uint64_t Stats::*counter;  // null: only "mesh_packet_entries"
    };
    // Sizes and cursors must be multiples of 8, which 0x44 and 0x3004 are not. The end is start
    // plus size: 0xFFFFFFE0 + 0x40 is 0x100000020, and 0xFFFFFFC0 + 0x40 is exactly 0x100000000,
    // which is refused too because it no longer fits in 32 bits. A size of 0 or with the top bit
    // set is dropped without counting an error.
    const Case cases[] = {
        {"size 0", 0, 0x3000, true, nullptr},
        {"negative size", 0x80000000, 0x3000, true, nullptr},
        {"size unreadable", std::nullopt, 0x3000, true, &Stats::read_failures},
        {"cursor unreadable", 0x40, std::nullopt, true, &Stats::read_failures},
        {"size misaligned", 0x44, 0x3000, true, &Stats::invalid_packet_spans},
        {"cursor misaligned", 0x40, 0x3004, true, &Stats::invalid_packet_spans},
        {"end past the address space", 0x40, 0xFFFFFFE0, true, &Stats::invalid_packet_spans},
        {"end at the top of the address space", 0x40, 0xFFFFFFC0, true, &Stats::invalid_packet_spans},
        {"neither pass nor atmosphere", 0x40, 0x3000, false, &Stats::unattributed_packet_spans},
    };
    for (const auto& c : cases) {
        tracker->Reset();
        bus.Clear();
        // Without this pass the packet has no scope to take a label from, which is the last case;
        // the other cases need it so that their own fault is the one counted.
        if (c.engaged) DrawPass(kObject, 0);
        c.size ? bus.SetU32(kPacket + 16, *c.size) : bus.MakeUnreadable(kPacket + 16);
        c.cursor ? SetCursor(*c.cursor) : bus.MakeUnreadable(kCursor);
        Run({{kMeshPc, {{R0, kPacket}}}});
        Stats expected;
        expected.qmd_opaque_pass_entries = c.engaged ? 1 : 0;
        expected.mesh_packet_entries = 1;
        // A pointer to member picks the one extra counter; null leaves just the entry counters
        // set.
        if (c.counter) expected.*c.counter = 1;
        EXPECT_EQ(Counters(), expected) << c.name;
        EXPECT_TRUE(Pending().empty()) << c.name;
    }
    // The size offset is added in 64 bits: a packet block at the top of memory does not wrap to address 12.
    tracker->Reset();
    // 0xFFFFFFFC + 16 is 0x10000000C, which would be 12 if cut to 32 bits. A valid size is planted
    // there so that a wrapped read would succeed and leave read_failures at 0.
    bus.SetU32(12, 0x40);
    SetCursor(0x3000);
    DrawPass(kObject, 0);
    Run({{kMeshPc, {{R0, 0xFFFFFFFC}}}});
    EXPECT_EQ(Counters().read_failures, 1u);
}

// Shows which parts of a span's label depend on the actor, the UI scope and the packet address. A
// span is recorded in every case; what changes is how much of its label is filled in.
TEST_F(PicaCompositionPackets, MeshPacketInsideADrawPassCarriesItsTemporalInstance) {
    struct Case {
        const char* name;
        std::optional<std::uint16_t> actor_id;  // nullopt: no actor; 0xFFFF here: id unreadable
        bool ui;
        std::uint32_t packet;
        bool filled;
    };
    const Case cases[] = {
        {"actor", 5, false, kPacket, true},
        {"isolated actor", 369, false, kPacket, true},
        {"no actor: the reset generation", std::nullopt, false, kPacket, true},
        {"actor whose id could not be read", 0xFFFF, false, kPacket, false},
        {"inside the UI scope", 5, true, kPacket, false},
        {"packet block at address 0", 5, false, 0, false},
    };
    for (const auto& c : cases) {
        // A new tracker restarts the lifetime numbering, which a Reset alone carries on. The Reset
        // below then takes 2 and the case's actor takes 3, whatever cases ran before.
        tracker = NewTracker();
        tracker->Reset();  // reset generation 2
        bus.Clear();
        probe.calls.clear();
        // A value in the second light slot marks the object's binding, so the span shows whether
        // the probe's binding reached it.
        probe.bindings[kObject].selectedLights[1].radius = 2.0f;
        constexpr std::uint32_t kActor = 0x9000;
        if (c.actor_id == 0xFFFF) {
            // Enters the actor hook on a cleared bus, with no id planted for it. The actor still
            // counts as open, but it has no identity.
            Run({{kActorPc, {{R1, kActor}}}});
        } else if (c.actor_id) {
            ActorDraw(kActor, *c.actor_id);
        }
        if (c.ui) Run({{kUiEntry, {{LR, kUiReturn}}}});
        DrawPass(kObject, 1);
        if (c.packet != 0) bus.SetU32(c.packet + 16, 0x40);
        // Gives the block at address 0 a readable size as well, so that case still records a span
        // and differs just in its temporal instance.
        bus.SetU32(16, 0x40);
        SetCursor(0x3000);
        Run({{kMeshPc, {{R0, c.packet}}}});
        const auto pending = Pending();
        ASSERT_EQ(pending.size(), 1u) << c.name;
        const auto& span = pending[0];
        const auto& composition = span.composition;
        EXPECT_EQ(span.start, 0x3000u);
        EXPECT_EQ(span.end, 0x3040u);
        EXPECT_EQ(composition.layer, Layer::TransparentWorld) << c.name;

        // The UI scope hides the actor from the label, although the layer still comes from the
        // draw pass.
        const bool actor = c.actor_id && !c.ui;
        // The id goes in the upper half and the address in the lower: id 5 at 0x9000 gives
        // 0x500009000. An unreadable id leaves the identity at 0.
        const std::uint64_t identity =
            c.actor_id && c.actor_id != 0xFFFF ? (std::uint64_t{*c.actor_id} << 32) | kActor : 0;
        const std::uint64_t actor_lifetime = identity != 0 ? 3 : 0;  // the reset made 2
        EXPECT_EQ(composition.actor_geometry, actor) << c.name;
        EXPECT_EQ(composition.native_actor_identity, actor ? identity : 0) << c.name;
        EXPECT_EQ(composition.isolated_lighting, actor && c.actor_id == 369) << c.name;
        WexorPicaTemporalInstance expected;
        // For the block at address 0 the actor's lifetime, 3, is kept although the other instance
        // fields stay empty.
        expected.lifetime = actor ? actor_lifetime : 0;
        if (c.filled) {
            // Without an actor the identity is 0 and the lifetime falls back to the reset
            // generation, 2.
            expected = {identity, kObject, c.packet, std::uint64_t{1} << 32, actor ? actor_lifetime : 2};
        }
        EXPECT_EQ(composition.temporal_instance, expected) << c.name;
        EXPECT_EQ(composition.slot_base_address, c.filled ? 0x3000u : 0u) << c.name;
        EXPECT_EQ(span.light_binding.selectedLights[1].radius, c.ui ? 0.0f : 2.0f) << c.name;
        // Inside the UI scope the draw pass does not ask the probe for a binding, which is why the
        // radius above stays 0 there.
        EXPECT_EQ(probe.Captures().size(), c.ui ? 0u : 1u) << c.name;
    }
}

// Lifetimes come from one rising number shared by actors and resets, so a number is not handed out
// twice even when an actor returns at an address used before.
TEST_F(PicaCompositionPackets, ActorLifetimesAcrossReset) {
    ActorDraw(0xA000, 7);
    ActorDraw(0xB000, 8);
    ActorDraw(0xA000, 7);
    // The third draw repeats the first actor, which keeps its 2 instead of taking 4.
    EXPECT_EQ(tracker->ActorTemporalLifetime((std::uint64_t{7} << 32) | 0xA000), 2u);
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xB000), 3u);  // only the address part counts
    // The two removal hooks pass the actor's address in different registers, r0 for the first and
    // r4 for the second.
    Run({{0x2D644C, {{R0, 0xA000}}}, {0x4615D8, {{R4, 0xB000}}}});
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xA000), 0u);
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xB000), 0u);
    ActorDraw(0xA000, 7);
    // A removed actor that is drawn again starts a new lifetime, 4, and does not get its old 2
    // back.
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xA000), 4u);

    tracker->Reset();  // generation 5
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xA000), 0u);
    DrawPass(kObject, 0);
    MeshPacket(0x3000, 8);
    EXPECT_EQ(Pending().back().composition.temporal_instance.lifetime, 5u);
    ActorDraw(0xA000, 7);
    EXPECT_EQ(tracker->ActorTemporalLifetime(0xA000), 6u);
    DrawPass(kObject, 0);
    // Placed at 0x3010, clear of the span that ended at 0x3008, so it stays a span of its own and
    // is the last one pending.
    MeshPacket(0x3010, 8);
    EXPECT_EQ(Pending().back().composition.temporal_instance.lifetime, 6u);
}

TEST_F(PicaCompositionPackets, ProjectedShadowsOnlyFromTheirThreeCallers) {
    constexpr std::uint32_t kArguments = 0x8000;
    // The argument block holds object addresses at offsets 20 and 24.
    bus.SetU32(kArguments + 20, kObject);
    bus.SetU32(kArguments + 24, 0);  // an empty slot registers nothing
    // Draws the object once and returns the label's shadow flag. Taking the range afterwards
    // empties it, so the next call can use address 0x3000 again.
    auto shadowed = [&](std::uint32_t object) {
        DrawPass(object, 0);
        MeshPacket(0x3000, 8);
        const bool result = Pending().back().composition.projected_shadow;
        std::vector<WexorPicaCommandListCompositionSpan> taken;
        tracker->TakeCommandListCompositionSpans(0x3000, 8, taken, nullptr);
        return result;
    };
    for (std::uint32_t caller : {0x1D04DCu, 0x33E684u, 0x33EA3Cu}) {
        // The frame start drops the objects registered in the previous round; without that the
        // first check of the second caller would already see a shadow.
        Run({{kFrameStartPc, {}}});
        EXPECT_FALSE(shadowed(kObject));
        Run({{kShadowPc, {{R0, kArguments}, {LR, caller}}}});
        EXPECT_TRUE(shadowed(kObject)) << std::hex << caller;
        EXPECT_FALSE(shadowed(0));
    }
    // 0x33E688 is 4 past an accepted caller, so the match has to be exact.
    Run({{kFrameStartPc, {}}, {kShadowPc, {{R0, kArguments}, {LR, 0x33E688}}}});
    EXPECT_FALSE(shadowed(kObject));
    // The first slot, at 0xFFFFFFFC, is readable and names the object, but the second would lie at
    // 0x100000000. The call registers nothing, not even the first slot.
    bus.SetU32(0xFFFFFFE8 + 20, kObject);
    Run({{kShadowPc, {{R0, 0xFFFFFFE8}, {LR, 0x1D04DC}}}});  // the arguments would pass the address space
    EXPECT_FALSE(shadowed(kObject));
}

TEST_F(PicaCompositionPackets, QueuedCompositionsLabelTheDrawPassTheyAreFoundFor) {
    // The draw pass rebuilds the key as r4 * 8 + r8: 0x246 * 8 is 0x1230, plus 8 is 0x1238.
    constexpr std::uint32_t kKey = 0x1238;  // r4 = 0x246, r8 = 8
    auto pass_label = [&](std::uint32_t return_address = kQmdReturn, std::uint32_t r4 = 0x246) {
        DrawPass(kObject, 0, return_address, r4, 8);
        MeshPacket(0x3000, 8);
        return Pending().back().composition;
    };
    auto clear = [&] {
        std::vector<WexorPicaCommandListCompositionSpan> taken;
        tracker->TakeCommandListCompositionSpans(0x3000, 8, taken, nullptr);
    };

    // Without an atmosphere scope: the actor's fields only.
    ActorDraw(0x9000, 369);
    // r1 carries the key, and a nonzero r2 queues the current label under it.
    Run({{kQueuedPc, {{R1, kKey}, {R2, 1}}}});
    Run({{kActorReturnPc, {}}});  // the actor finished; its queued composition remains
    const auto from_actor = pass_label();
    // The layer is still that of pass 0; the queued entry adds the actor's fields to it.
    EXPECT_EQ(from_actor.layer, Layer::OpaqueWorld);
    EXPECT_TRUE(from_actor.actor_geometry);
    EXPECT_TRUE(from_actor.isolated_lighting);
    EXPECT_EQ(from_actor.native_actor_identity, (std::uint64_t{369} << 32) | 0x9000);
    clear();

    // Skipped for the two callers that never queue, and for a key that only matches in 32 bits.
    EXPECT_FALSE(pass_label(0x2FEA68).actor_geometry);
    clear();
    // 0x20000246 * 8 + 8 is 0x100001238, whose low 32 bits equal the queued key, so the comparison
    // must be made in 64 bits.
    EXPECT_FALSE(pass_label(kQmdReturn, 0x20000246).actor_geometry);
    clear();

    // Inside an atmosphere scope: the whole label.
    SetCursor(0x2000);
    // No actor is open here, and the entry is accepted because an atmosphere scope is. The cursor
    // is the same at entry and exit, so the scope leaves no span of its own to disturb the checks.
    Run({{0x2D9664, {{R2, 0x31}, {LR, 0x2E2B8C}}}, {kQueuedPc, {{R1, kKey}, {R2, 1}}}});
    SetCursor(0x2000);
    Run({{0x2E2B8C, {}}});
    const auto from_sky = pass_label();
    EXPECT_EQ(from_sky.layer, Layer::Atmosphere);
    EXPECT_EQ(from_sky.source_pc, 0x2D9664u);
    EXPECT_EQ(from_sky.native_value, 0x31u);
    EXPECT_FALSE(from_sky.actor_geometry);
    clear();

    // r2 = 0, an open UI scope and, outside atmosphere, an empty actor stack withdraw the entry.
    for (int withdrawal = 0; withdrawal < 3; ++withdrawal) {
        tracker->Reset();
        ActorDraw(0x9000, 5);
        Run({{kQueuedPc, {{R1, kKey}, {R2, 1}}}});
        if (withdrawal == 0) Run({{kQueuedPc, {{R1, kKey}, {R2, 0}}}});
        if (withdrawal == 1) Run({{kUiEntry, {{LR, kUiReturn}}}, {kQueuedPc, {{R1, kKey}, {R2, 1}}}, {kUiReturn, {}}});
        if (withdrawal == 2) Run({{kActorReturnPc, {}}, {kQueuedPc, {{R1, kKey}, {R2, 1}}}});
        // Closes the actor that may still be open, so a true flag below could come just from the
        // queued entry. For the last withdrawal the stack is already empty and the extra return
        // does nothing.
        Run({{kActorReturnPc, {}}});
        EXPECT_FALSE(pass_label().actor_geometry) << withdrawal;
    }

    // Frame start forgets the queued compositions and the actor stack and lets the probe take the lights.
    tracker->Reset();
    // The actor is left open on purpose: both it and its queued entry have to be gone after the
    // frame start.
    ActorDraw(0x9000, 5);
    Run({{kQueuedPc, {{R1, kKey}, {R2, 1}}}});
    probe.calls.clear();
    Run({{kFrameStartPc, {{R0, 0x4440}}}});
    EXPECT_EQ(probe.Captures(), (std::vector<RecordingLightingProbe::Call>{{"scene_lights", 0x4440}}));
    const auto after_frame = pass_label();
    EXPECT_FALSE(after_frame.actor_geometry);
}

TEST_F(PicaCompositionPackets, TheProbeSeesEveryEntryFirstAndIsResetWithTheTracker) {
    // 0x12345678 is not in the hook table, yet the probe sees it. The frame start appears twice in
    // the log, first as a plain observation and then as the capture of the lights at r0.
    Run({{0x213DFC, {}}, {0x12345678, {}}, {kFrameStartPc, {{R0, 0x10}}}});
    const std::vector<RecordingLightingProbe::Call> expected = {
        {"observe", 0x213DFC}, {"observe", 0x12345678}, {"observe", kFrameStartPc}, {"scene_lights", 0x10}};
    EXPECT_EQ(probe.calls, expected);
    tracker->Reset();
    EXPECT_EQ(probe.calls.back(), (RecordingLightingProbe::Call{"reset", 0}));

    // Without a probe of its own the tracker still records, with empty bindings.
    WexorNativePicaCompositionTracker alone;
    bus.SetU32(kPacket + 16, 8);
    SetCursor(0x3000);
    // Runs the script directly on the second tracker, since the fixture's helpers drive the
    // fixture's own.
    RunCompositionScript(alone, bus, {{kDrawPassPc, {{R0, kObject}, {LR, kQmdReturn}}}, {kMeshPc, {{R0, kPacket}}}});
    ASSERT_EQ(alone.PendingSpans().Size(), 1u);
    EXPECT_EQ(alone.PendingSpans().InRecordingOrder()[0].light_binding,
              Frelk::RendererDuomar::PicaNativeLightBinding{});
}

TEST_F(PicaCompositionPackets, ResetForgetsOpenScopesPendingSpansAndCounters) {
    SetCursor(0x2000);
    DrawPass(kObject, 0);
    MeshPacket(0x3000, 8);
    Run({{kUiEntry, {{LR, kUiReturn}}}, {kSkyEntry, {{LR, kSkyReturn}}}});
    tracker->Reset();
    EXPECT_EQ(Counters(), Stats{});
    EXPECT_EQ(tracker->PendingSpans().Size(), 0u);
    // Moves the cursor on, so a scope that survived the reset would have a valid range, 0x2000 to
    // 0x2040, to record at its return.
    SetCursor(0x2040);
    Run({{kUiReturn, {}}, {kSkyReturn, {}}});
    MeshPacket(0x3000, 8);
    EXPECT_EQ(Counters().ui_scope_exits, 0u);
    EXPECT_EQ(Counters().atmosphere_scope_exits, 0u);
    // The packet finds no label, which shows that the draw pass was forgotten along with the
    // scopes.
    EXPECT_EQ(Counters().unattributed_packet_spans, 1u);
}

}  // namespace
