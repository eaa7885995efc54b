// The composition tracker's UI and atmosphere scopes.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/pica/composition/support/CompositionTrackerFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

class PicaCompositionScopes : public CompositionTrackerFixture {};

// The scope notes the cursor when it opens and again at its return, and files the range between as
// one UI span if both ends are usable. Entry and exit are counted even when no span results.
TEST_F(PicaCompositionScopes, UiScopeRecordsTheCursorRangeBetweenEntryAndReturn) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> entry_cursor, exit_cursor;  // nullopt: unreadable
        bool span;
    };
    // Both ends must be multiples of 8, which 0x1004 and 0x103C are not although they are word
    // aligned, and the exit must lie above the entry.
    const Case cases[] = {
        {"aligned and rising", 0x1000, 0x1040, true},
        {"entry cursor misaligned", 0x1004, 0x1040, false},
        {"exit cursor misaligned", 0x1000, 0x103C, false},
        {"nothing written", 0x1000, 0x1000, false},
        {"cursor went back", 0x1040, 0x1000, false},
        {"entry cursor unreadable", std::nullopt, 0x1040, false},
        {"exit cursor unreadable", 0x1000, std::nullopt, false},
    };
    for (const auto& c : cases) {
        tracker->Reset();
        auto set = [&](std::optional<std::uint32_t> value) { value ? SetCursor(*value) : bus.MakeUnreadable(kCursor); };
        set(c.entry_cursor);
        Run({{kUiEntry, {{LR, kUiReturn}}}});
        set(c.exit_cursor);
        Run({{kUiReturn, {}}});
        const auto pending = Pending();
        // Asserted, not just expected, because the first element is read next.
        ASSERT_EQ(pending.size(), c.span ? 1u : 0u) << c.name;
        if (c.span) {
            EXPECT_EQ(pending[0].start, 0x1000u);
            EXPECT_EQ(pending[0].end, 0x1040u);
            WexorPicaCompositionAttribution expected;
            expected.layer = Layer::Ui;
            expected.provenance = Provenance::UiLifecycle;
            expected.source_pc = kUiEntry;
            EXPECT_EQ(pending[0].composition, expected);
        }
        Stats expected;
        expected.ui_scope_entries = 1;
        expected.ui_scope_exits = 1;
        expected.ui_command_spans = c.span ? 1 : 0;
        EXPECT_EQ(Counters(), expected) << c.name;  // unreadable UI cursors are not counted
    }
}

TEST_F(PicaCompositionScopes, UiScopeNeedsItsPairAndDoesNotNest) {
    SetCursor(0x1000);
    // The entry address alone is not enough: the link register must hold a return address paired
    // with that same entry, or the call opens nothing.
    Run({{0x41EC50, {{LR, kUiReturn}}}});  // an entry of the table with another pair's return
    EXPECT_EQ(Counters().ui_scope_entries, 0u);

    Run({{0x41EC50, {{LR, 0x30055C}}}});  // the second pair of the same entry
    // Moves the cursor before the second entry, so a start of 0x1100 would reveal that the inner
    // call had replaced the open scope.
    SetCursor(0x1100);
    Run({{kUiEntry, {{LR, kUiReturn}}}, {kUiReturn, {}}});  // ignored while open
    EXPECT_EQ(Counters().ui_scope_entries, 1u);
    // The inner return closes nothing either, because the open scope waits for its own return,
    // 0x30055C.
    EXPECT_EQ(Counters().ui_scope_exits, 0u);
    Run({{0x30055C, {}}});
    ASSERT_EQ(Pending().size(), 1u);
    EXPECT_EQ(Pending()[0].start, 0x1000u);  // the first entry's cursor
    EXPECT_EQ(Pending()[0].composition.source_pc, 0x41EC50u);
}

// Mesh packets inside the scope are held back until it closes. A rising, aligned cursor range
// replaces them with one span over the whole scope; otherwise the held packets are filed one by
// one.
TEST_F(PicaCompositionScopes, AtmosphereScopeRecordsOneDirectSpanOrItsMeshPackets) {
    struct Case {
        const char* name;
        std::uint32_t exit_cursor;
        bool direct;
        std::uint64_t invalid_ranges;
    };
    // 0x2044 is not a multiple of 8, and 0x1FF8 is aligned but lies below the entry, so both count
    // as an invalid range. An exit equal to the entry is an empty range, not an invalid one.
    const Case cases[] = {
        {"the whole scope as one span", 0x2040, true, 0},
        {"exit cursor equal to entry: packets on their own", 0x2000, false, 0},
        {"exit cursor misaligned: packets on their own", 0x2044, false, 1},
        {"exit cursor below entry: packets on their own", 0x1FF8, false, 1},
    };
    // Gives the probe a view matrix to hand out, so the test can tell whether a span carries one.
    probe.world_to_view = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& c : cases) {
        tracker->Reset();
        SetCursor(0x2000);
        Run({{kSkyEntry, {{LR, kSkyReturn}}}});
        MeshPacket(0x2000, 0x20);
        MeshPacket(0x2028, 0x10);  // apart from the first, so the two do not merge when filed
        SetCursor(c.exit_cursor);
        Run({{kSkyReturn, {}}});

        WexorPicaCompositionAttribution atmosphere;
        atmosphere.layer = Layer::Atmosphere;
        atmosphere.provenance = Provenance::ControlFlow;
        atmosphere.source_pc = kSkyEntry;
        const auto pending = Pending();
        if (c.direct) {
            ASSERT_EQ(pending.size(), 1u) << c.name;
            EXPECT_EQ(pending[0].start, 0x2000u);
            EXPECT_EQ(pending[0].end, 0x2040u);
            // The span over the whole scope carries no view matrix, while the separately filed
            // packets below do.
            EXPECT_FALSE(pending[0].light_binding.hasWorldToView);
        } else {
            ASSERT_EQ(pending.size(), 2u) << c.name;
            EXPECT_EQ(pending[0].start, 0x2000u);
            EXPECT_EQ(pending[0].end, 0x2020u);
            EXPECT_EQ(pending[1].end, 0x2038u);
            EXPECT_TRUE(pending[1].light_binding.hasWorldToView);
            EXPECT_EQ(pending[1].light_binding.worldToView, *probe.world_to_view);
        }
        for (const auto& span : pending)
            EXPECT_EQ(span.composition, atmosphere) << c.name;

        Stats expected;
        expected.atmosphere_scope_entries = 1;
        expected.atmosphere_scope_exits = 1;
        expected.mesh_packet_entries = 2;
        // The packets are counted when their hook runs, before the scope's outcome is known, so
        // these two counters are 2 in every case.
        expected.atmosphere_packet_spans = 2;
        expected.recorded_packet_spans = 2;
        expected.direct_atmosphere_spans = c.direct ? 1 : 0;
        expected.direct_atmosphere_bytes = c.direct ? 0x40 : 0;
        // Counts the held packets that were filed because no direct span could be made.
        expected.recovered_atmosphere_packet_spans = c.direct ? 0 : 2;
        expected.invalid_atmosphere_command_ranges = c.invalid_ranges;
        EXPECT_EQ(Counters(), expected) << c.name;
    }
}

TEST_F(PicaCompositionScopes, AtmosphereSelectorAndRefusedEntries) {
    struct Case {
        const char* name;
        std::uint32_t entry, return_address, r0, r2;
        std::optional<std::uint16_t> argument;  // u16 at r0 + 28
        std::uint32_t selector;
        std::uint64_t selector_failures;
    };
    // The selector source depends on the entry. 0x2D9664 uses the low 16 bits of r2, so 0x12345
    // gives 0x2345. 0x297508 reads a halfword at r0 + 28: for 0x8000 that is 0x801C, and for
    // 0xFFFFFFF0 it is 0x10000000C, beyond the address space. A failed read gives 0xFFFF and is
    // counted; a scope without a selector gives 0.
    const Case cases[] = {
        {"low half of r2", 0x2D9664, 0x45D3E8, 0, 0x12345, std::nullopt, 0x2345, 0},
        {"argument block", 0x297508, 0x2D6314, 0x8000, 0x12345, 0x0077, 0x77, 0},
        {"argument block unreadable", 0x297508, 0x2D6314, 0x8000, 0, std::nullopt, 0xFFFF, 1},
        {"argument block past the address space", 0x297508, 0x2D6314, 0xFFFFFFF0, 0, std::nullopt, 0xFFFF, 1},
        {"other scopes", 0x2D9490, 0x2E2DA4, 0x8000, 0x12345, 0x0077, 0, 0},
    };
    for (const auto& c : cases) {
        tracker->Reset();
        bus.Clear();
        if (c.argument) bus.SetU16(c.r0 + 28, *c.argument);
        SetCursor(0x2000);
        Run({{c.entry, {{R0, c.r0}, {R2, c.r2}, {LR, c.return_address}}}});
        // Advances by 8 bytes, the smallest range that is recorded, so there is a span from which
        // to read the selector.
        SetCursor(0x2008);
        Run({{c.return_address, {}}});
        ASSERT_EQ(Pending().size(), 1u) << c.name;
        EXPECT_EQ(Pending()[0].composition.native_value, c.selector) << c.name;
        EXPECT_EQ(Counters().atmosphere_selector_read_failures, c.selector_failures) << c.name;
    }

    tracker->Reset();
    // Four entries, each handled differently: a command-list execution with an unknown caller is
    // ignored under its own counter, another scope with a wrong caller is an invalid return
    // address, the third opens, and the fourth is refused as nested.
    Run({{0x35BF50, {{LR, 0x2E2BD0}}},  // command-list execution for something else
         {0x45C25C, {{LR, 0x2E2BD0}}},  // a scope entry from a foreign caller
         {kSkyEntry, {{LR, kSkyReturn}}},
         {0x45C25C, {{LR, 0x2E2BDC}}}});  // nested
    EXPECT_EQ(Counters().ignored_unrelated_command_list_executions, 1u);
    EXPECT_EQ(Counters().invalid_atmosphere_return_addresses, 1u);
    EXPECT_EQ(Counters().nested_atmosphere_scope_entries, 1u);
    // The nested entry is not counted as an opened scope, so entries and exits can still pair up.
    EXPECT_EQ(Counters().atmosphere_scope_entries, 1u);
    Run({{0x2E2BDC, {}}});  // the nested scope's return closes nothing
    EXPECT_EQ(Counters().atmosphere_scope_exits, 0u);

    // Inside the UI scope no atmosphere scope opens.
    tracker->Reset();
    Run({{kUiEntry, {{LR, kUiReturn}}}, {kSkyEntry, {{LR, kSkyReturn}}}});
    EXPECT_EQ(Counters().atmosphere_scope_entries, 0u);
}

TEST_F(PicaCompositionScopes, ActorDrawReturnAlsoClosesTheAtmosphereScopeSharingIt) {
    ActorDraw(0x9000, 12);
    SetCursor(0x2000);
    // This scope returns to the same address as the actor draw, so one hook has to close both.
    Run({{0x297508, {{R0, 0x8000}, {LR, kActorReturnPc}}}});
    DrawPass(0x7000, 0);
    SetCursor(0x2010);
    Run({{kActorReturnPc, {}}});
    ASSERT_EQ(Pending().size(), 1u);
    // The span runs from the scope's entry at 0x2000 to the cursor at the shared return, so the
    // scope was closed by that hook.
    EXPECT_EQ(Pending()[0].end, 0x2010u);
    // The actor stack was popped too: a new pass is no longer actor geometry.
    DrawPass(0x7000, 0);
    MeshPacket(0x3000, 8);
    EXPECT_FALSE(Pending().back().composition.actor_geometry);
}

// A draw pass does not nest: a new entry replaces the open one, and a refused entry also ends it,
// so packets that follow are not labelled with a stale pass.
TEST_F(PicaCompositionScopes, DrawPassEntriesAndExits) {
    struct Case {
        const char* name;
        std::uint32_t pass, return_address;
        bool engaged;
        std::uint64_t Stats::*counter;
    };
    // Pass 0 is opaque and 1 is transparent; 2 is out of range. 0x2FADE0 is 4 past a listed
    // return, so near misses are refused.
    const Case cases[] = {
        {"opaque pass", 0, kQmdReturn, true, &Stats::qmd_opaque_pass_entries},
        {"transparent pass", 1, 0x3FE43C, true, &Stats::qmd_transparent_pass_entries},
        {"pass index 2", 2, kQmdReturn, false, &Stats::invalid_qmd_pass_entries},
        {"foreign return address", 0, 0x2FADE0, false, &Stats::invalid_qmd_return_addresses},
    };
    for (const auto& c : cases) {
        tracker->Reset();
        DrawPass(0x7000, 0, 0x2FAED8);  // an open pass that a bad entry must close
        DrawPass(0x7000, c.pass, c.return_address);
        MeshPacket(0x3000, 8);
        // If the refused entry had left the first pass open, the packet would have taken its label
        // and this count would be 0.
        EXPECT_EQ(Counters().unattributed_packet_spans, c.engaged ? 0u : 1u) << c.name;
        // The preparatory pass is opaque too, so the first case counts 1 + 1 = 2, while the other
        // counters see just the entry under test.
        EXPECT_EQ(Counters().*c.counter, c.pass == 0 && c.engaged ? 2u : 1u) << c.name;
        if (c.engaged) {
            EXPECT_EQ(Pending().back().composition.layer, c.pass == 0 ? Layer::OpaqueWorld : Layer::TransparentWorld);
            EXPECT_EQ(Pending().back().composition.provenance, Provenance::ModelDrawPass);
            EXPECT_EQ(Pending().back().composition.native_value, c.pass);
            Run({{0x2FAED8, {}}});  // the replaced pass's return no longer closes anything
            EXPECT_EQ(Counters().qmd_pass_exits, 0u) << c.name;
            Run({{c.return_address, {}}});
            EXPECT_EQ(Counters().qmd_pass_exits, 1u) << c.name;
            // Sent after the pass has returned, so it has no scope and becomes the first
            // unattributed packet of this case.
            MeshPacket(0x3008, 8);
            EXPECT_EQ(Counters().unattributed_packet_spans, 1u) << c.name;
        }
    }
}

// A primitive packet's range is found through two reads: r0 points to a slot, the slot holds a
// descriptor address, and the write pointer is the word at descriptor + 8. It is read at the entry
// and again at the return.
TEST_F(PicaCompositionScopes, PrimitivePackets) {
    constexpr std::uint32_t kSlot = 0x5000, kDescriptor = 0x6000;
    struct Case {
        const char* name;
        std::uint32_t descriptor;
        std::optional<std::uint32_t> entry_pointer, exit_pointer;  // nullopt: unreadable
        bool span;
        std::uint64_t read_failures;
    };
    // 0xFFFFFFF8 + 8 is 0x100000000, past the address space, so both the entry and the exit read
    // fail and read_failures is 2. A single unreadable pointer counts 1, and a range that is
    // merely empty, falling or misaligned counts none.
    const Case cases[] = {
        {"valid", kDescriptor, 0x7000, 0x7040, true, 0},
        {"nothing written", kDescriptor, 0x7000, 0x7000, false, 0},
        {"pointer went back", kDescriptor, 0x7040, 0x7000, false, 0},
        {"entry pointer misaligned", kDescriptor, 0x7004, 0x7040, false, 0},
        {"exit pointer misaligned", kDescriptor, 0x7000, 0x7044, false, 0},
        {"entry pointer unreadable", kDescriptor, std::nullopt, 0x7040, false, 1},
        {"exit pointer unreadable", kDescriptor, 0x7000, std::nullopt, false, 1},
        {"descriptor at the top of the address space", 0xFFFFFFF8, std::nullopt, std::nullopt, false, 2},
    };
    for (const auto& c : cases) {
        tracker->Reset();
        bus.Clear();
        bus.SetU32(kSlot, c.descriptor);
        auto set = [&](std::optional<std::uint32_t> value) {
            // The last case has a descriptor of its own whose pointer cannot be planted, so the
            // bus is left as it is.
            if (c.descriptor != kDescriptor) return;
            value ? bus.SetU32(kDescriptor + 8, *value) : bus.MakeUnreadable(kDescriptor + 8);
        };
        set(c.entry_pointer);
        Run({{kPrimitivePc, {{R0, kSlot}, {LR, kPrimitiveReturn}}}});
        set(c.exit_pointer);
        Run({{kPrimitiveReturn, {}}});

        Stats expected;
        expected.primitive_packet_entries = 1;
        expected.primitive_packet_exits = 1;
        expected.primitive_packet_spans = c.span ? 1 : 0;
        expected.primitive_packet_bytes = c.span ? 0x40 : 0;
        // One invalid range is counted for every packet that gives no span, whether the pointers
        // were unusable or could not be read.
        expected.invalid_primitive_packet_ranges = c.span ? 0 : 1;
        expected.read_failures = c.read_failures;
        EXPECT_EQ(Counters(), expected) << c.name;
        ASSERT_EQ(Pending().size(), c.span ? 1u : 0u) << c.name;
        if (c.span) {
            WexorPicaCompositionAttribution unscoped;
            unscoped.provenance = Provenance::ControlFlow;
            unscoped.source_pc = kPrimitivePc;
            // Outside any scope the label names the packet's entry as its source and the caller's
            // return address as its value; the layer stays at its default.
            unscoped.native_value = kPrimitiveReturn;
            EXPECT_EQ(Pending()[0].composition, unscoped);
            EXPECT_EQ(Pending()[0].start, 0x7000u);
            EXPECT_EQ(Pending()[0].end, 0x7040u);
        }
    }

    tracker->Reset();
    // The fourth entry is refused because a packet is open, and the last return belongs to that
    // refused one. The open packet expects 0x4527BC, so this return counts as unmatched, which
    // with the first stray makes 2.
    Run({{kPrimitiveReturn, {}},                                 // stray
         {kPrimitivePc, {{R0, kSlot}, {LR, 0x3FB990}}},          // foreign caller
         {kPrimitivePc, {{R0, kSlot}, {LR, 0x4527BC}}},          // opens
         {kPrimitivePc, {{R0, kSlot}, {LR, kPrimitiveReturn}}},  // nested
         {kPrimitiveReturn, {}}});                               // not this packet's return: stray
    EXPECT_EQ(Counters().unmatched_primitive_packet_exits, 2u);
    EXPECT_EQ(Counters().invalid_primitive_packet_return_addresses, 1u);
    EXPECT_EQ(Counters().nested_primitive_packet_entries, 1u);
    EXPECT_EQ(Counters().primitive_packet_entries, 1u);
}

// The three parts open scopes without closing the earlier ones, so the results also give the order
// of precedence: UI first, then atmosphere, then the draw pass.
TEST_F(PicaCompositionScopes, PrimitivePacketTakesTheLabelOfItsScope) {
    constexpr std::uint32_t kSlot = 0x5000, kDescriptor = 0x6000, kObject = 0x7000;
    bus.SetU32(kSlot, kDescriptor);
    probe.bindings[kObject].selectedLights[0].sourceIdentity = 42;
    probe.world_to_view = std::array<float, 16>{};
    // Plays one 8-byte packet by moving the write pointer between entry and return, and hands back
    // the span it left. The starts lie far apart, so the spans do not touch.
    auto packet = [&](std::uint32_t start) {
        bus.SetU32(kDescriptor + 8, start);
        Run({{kPrimitivePc, {{R0, kSlot}, {LR, kPrimitiveReturn}}}});
        bus.SetU32(kDescriptor + 8, start + 8);
        Run({{kPrimitiveReturn, {}}});
        return Pending().back();
    };

    DrawPass(kObject, 1);
    const auto in_pass = packet(0x100);
    EXPECT_EQ(in_pass.composition.layer, Layer::TransparentWorld);
    EXPECT_EQ(in_pass.light_binding.selectedLights[0].sourceIdentity, 42u);
    EXPECT_EQ(in_pass.composition.temporal_instance.instance, 0u);  // only mesh packets fill the instance

    SetCursor(0x200);
    Run({{kSkyEntry, {{LR, kSkyReturn}}}});
    const auto in_sky = packet(0x300);
    EXPECT_EQ(in_sky.composition.layer, Layer::Atmosphere);
    EXPECT_TRUE(in_sky.light_binding.hasWorldToView);
    // The draw pass is still open with its light, 42, but the atmosphere label takes the view
    // matrix and not the object's lights.
    EXPECT_EQ(in_sky.light_binding.selectedLights[0].sourceIdentity, 0u);

    Run({{kUiEntry, {{LR, kUiReturn}}}});
    const auto in_ui = packet(0x400);  // the UI scope wins over the open atmosphere scope
    EXPECT_EQ(in_ui.composition.layer, Layer::Ui);
    EXPECT_EQ(in_ui.composition.provenance, Provenance::UiLifecycle);
    EXPECT_EQ(in_ui.composition.source_pc, kUiEntry);
    // A UI packet gets an empty binding, although the probe still has a matrix and the atmosphere
    // scope is still open.
    EXPECT_FALSE(in_ui.light_binding.hasWorldToView);
}

}  // namespace
