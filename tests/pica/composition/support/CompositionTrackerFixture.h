/*
 * Gives each test its own composition tracker and turns guest activity into short calls. A helper
 * first stores in the fake bus the values that belong to a step, then Run plays the hooked pc and
 * its registers through RunCompositionScript. The bus keeps its bytes between steps, so a cursor
 * or packet size stays in force until something overwrites it. Results are read back from the
 * tracker through Pending and Counters, and from the call log of the probe.
 */
#pragma once

// A tracker wired to a fake guest bus and a recording probe, with steps for the guest's usual moves.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "tests/pica/composition/support/CompositionScript.h"
#include "tests/pica/composition/support/FakeGuestBus.h"
#include "tests/pica/composition/support/RecordingLightingProbe.h"

namespace wexor::test {

class CompositionTrackerFixture : public ::testing::Test {
protected:
    using Span = WexorNativeGame::WexorPicaCommandListCompositionSpan;
    using Layer = WexorNativeGame::WexorPicaCompositionLayer;
    using Provenance = WexorNativeGame::WexorPicaCompositionProvenance;
    using Stats = WexorNativeGame::WexorNativePicaCompositionStats;

    static constexpr std::uint32_t kCursor = WexorNativeGame::kCompositionCommandCursorAddress;
    static constexpr std::uint32_t kMeshPc = WexorNativeGame::kCompositionMeshPacketPc;
    static constexpr std::uint32_t kDrawPassPc = WexorNativeGame::kCompositionDrawPassEntryPc;
    static constexpr std::uint32_t kActorPc = WexorNativeGame::kCompositionActorDrawEntryPc;
    static constexpr std::uint32_t kActorReturnPc = WexorNativeGame::kCompositionActorDrawReturnPc;
    static constexpr std::uint32_t kQueuedPc = WexorNativeGame::kCompositionQueuedCompositionPc;
    static constexpr std::uint32_t kFrameStartPc = WexorNativeGame::kCompositionFrameStartPc;
    static constexpr std::uint32_t kShadowPc = WexorNativeGame::kCompositionProjectedShadowPc;
    static constexpr std::uint32_t kPrimitivePc = WexorNativeGame::kCompositionPrimitivePacketEntryPc;
    static constexpr std::uint32_t kQmdReturn = 0x2FADDC;
    static constexpr std::uint32_t kUiEntry = 0x42B9F4, kUiReturn = 0x3004E0;
    static constexpr std::uint32_t kSkyEntry = 0x46423C, kSkyReturn = 0x2E2BD0;  // an atmosphere scope
    static constexpr std::uint32_t kPrimitiveReturn = 0x3FB984;

    FakeGuestBus bus;
    RecordingLightingProbe probe;
    // Must stay declared after probe: the initializer hands the tracker a pointer to it, and
    // members are destroyed in reverse order, so the probe outlives the tracker.
    std::unique_ptr<WexorNativeGame::WexorNativePicaCompositionTracker> tracker = NewTracker();

    // A tracker as constructed, with its lifetime counter and reset generation at 1.
    std::unique_ptr<WexorNativeGame::WexorNativePicaCompositionTracker> NewTracker() {
        return std::make_unique<WexorNativeGame::WexorNativePicaCompositionTracker>(&probe);
    }
    void Run(std::initializer_list<CompositionStep> steps) { RunCompositionScript(*tracker, bus, steps); }
    void SetCursor(std::uint32_t value) { bus.SetU32(kCursor, value); }

    // The game writes a mesh packet of `size` bytes at `cursor`; the packet block lives at `packet`.
    void MeshPacket(std::uint32_t cursor, std::uint32_t size, std::uint32_t packet = 0x01000000) {
        // The size word at packet + 16 and the cursor have to be in guest memory before Run,
        // because the tracker gets the bus only during the block entry.
        bus.SetU32(packet + 16, size);
        SetCursor(cursor);
        Run({{kMeshPc, {{R0, packet}}}});
    }
    // An actor with `id` at `address` starts drawing.
    void ActorDraw(std::uint32_t address, std::uint16_t id) {
        bus.SetU16(address, id);
        Run({{kActorPc, {{R1, address}}}});
    }
    // Registers not named by the caller enter as zero, except LR, which defaults to kQmdReturn.
    void DrawPass(std::uint32_t render_object, std::uint32_t pass, std::uint32_t return_address = kQmdReturn,
                  std::uint32_t r4 = 0, std::uint32_t r8 = 0) {
        Run({{kDrawPassPc, {{R0, render_object}, {R1, pass}, {R4, r4}, {R8, r8}, {LR, return_address}}}});
    }

    std::vector<Span> Pending() const { return tracker->PendingSpans().InRecordingOrder(); }
    // Unlike the vector from Pending this is a reference, so don't keep it after replacing
    // tracker.
    const Stats& Counters() const { return tracker->Stats(); }
};

}  // namespace wexor::test
