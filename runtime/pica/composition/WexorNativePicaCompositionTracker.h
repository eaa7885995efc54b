#pragma once

// Labels the ranges of the game's command buffer by watching the game's own code: at the hooked guest
// addresses (WexorNativePicaCompositionHookPcs) it reads registers, guest memory and the command-buffer
// cursor, and records composition spans: ranges labelled with a layer, a provenance, the actor and the light
// binding that produced them. A submitted command list takes the spans inside it through the provider
// interface. Every observed entry is first handed to the lighting probe.
//
// Guest values are never trusted: a failed read or an impossible range is counted and produces no span,
// nothing throws, address arithmetic does not wrap, and every span starts below its end with both on
// 8-byte boundaries. At most 16,384 spans wait for a command list; the oldest give way.
// Main thread only; no locks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/pica/composition/WexorNativePicaCompositionHooks.h"
#include "runtime/pica/composition/WexorNativePicaCompositionStats.h"
#include "runtime/pica/composition/WexorPicaLightingProbe.h"
#include "runtime/pica/composition/WexorPicaPendingCompositionSpans.h"
#include "runtime/pica/frontend/WexorPicaCommandListCompositionProvider.h"

namespace WexorNativeGame {

class WexorNativePicaCompositionTracker final : public WexorPicaCommandListCompositionProvider {
public:
    // `probe` is not owned and must outlive the tracker; without one the tracker uses an idle probe of its own.
    explicit WexorNativePicaCompositionTracker(WexorPicaLightingProbe* probe = nullptr);
    ~WexorNativePicaCompositionTracker() override = default;
    WexorNativePicaCompositionTracker(const WexorNativePicaCompositionTracker&) = delete;
    WexorNativePicaCompositionTracker& operator=(const WexorNativePicaCompositionTracker&) = delete;

    // One entry of guest execution into a hooked address; other addresses only reach the probe.
    void ObserveBlockEntry(std::uint32_t pc, const wexor::recomp::a32::GuestState& state,
                           wexor::recomp::a32::MemoryBus& bus);

    bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                         std::vector<WexorPicaCommandListCompositionSpan>& spans,
                                         std::string* error) override;

    // The lifetime number of the actor at the identity's low 32 bits; 0 when unknown.
    std::uint64_t ActorTemporalLifetime(std::uint64_t actor_identity) const;

    // Forgets everything tracked, starts a new reset generation and zeroes the statistics.
    void Reset();

    const WexorNativePicaCompositionStats& Stats() const { return stats_; }
    const WexorPicaPendingCompositionSpans& PendingSpans() const { return pending_; }

private:
    struct UiScope {
        bool active = false;
        std::uint32_t entry_pc = 0;
        std::uint32_t return_address = 0;
        std::uint32_t entry_cursor = 0;
        bool entry_cursor_read = false;
    };
    struct QueuedComposition {
        std::uint32_t key = 0;
        WexorPicaCompositionAttribution composition;
    };
    struct DrawPassContext {
        bool engaged = false;
        std::uint32_t pass = 0;
        std::uint32_t render_object = 0;
        std::uint32_t return_address = 0;
        bool return_watch = false;
        WexorPicaCompositionAttribution attribution;  // the template mesh and primitive packets copy
    };
    struct ActiveAtmosphereScope {
        std::uint32_t entry_pc = 0;
        std::uint32_t return_address = 0;
        std::uint32_t entry_cursor = 0;
        std::uint32_t selector = 0;
        bool entry_cursor_read = false;
        std::vector<WexorPicaCommandListCompositionSpan> packet_spans;
    };
    struct ActivePrimitivePacket {
        std::uint32_t descriptor = 0;
        std::uint32_t entry_pointer = 0;
        std::uint32_t return_address = 0;
        bool entry_read = false;
        WexorPicaCompositionAttribution composition;
        Frelk::RendererDuomar::PicaNativeLightBinding light_binding;
    };

    void ObserveActorDrawEntry(std::uint32_t actor, wexor::recomp::a32::MemoryBus& bus);
    void ObserveFrameStart(std::uint32_t play_state, wexor::recomp::a32::MemoryBus& bus);
    void ObserveProjectedShadow(const wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus);
    void ObserveQueuedComposition(const wexor::recomp::a32::GuestState& state);
    bool ObserveUiCall(std::uint32_t pc, std::uint32_t return_address, wexor::recomp::a32::MemoryBus& bus);
    void EnterAtmosphereScope(const WexorNativePicaAtmosphereScope& scope, const wexor::recomp::a32::GuestState& state,
                              wexor::recomp::a32::MemoryBus& bus);
    void ExitAtmosphereScope(wexor::recomp::a32::MemoryBus& bus);
    void EnterDrawPass(const wexor::recomp::a32::GuestState& state);
    void DisengageDrawPass();
    void ObserveMeshPacket(const wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus);
    void EnterPrimitivePacket(const wexor::recomp::a32::GuestState& state, wexor::recomp::a32::MemoryBus& bus);
    void ExitPrimitivePacket(wexor::recomp::a32::MemoryBus& bus);

    bool RecordPendingSpan(WexorPicaCommandListCompositionSpan span);
    std::uint64_t AdvanceLifetimeCounter();
    WexorPicaCompositionAttribution AtmosphereAttribution() const;
    Frelk::RendererDuomar::PicaNativeLightBinding WorldToViewBinding(wexor::recomp::a32::MemoryBus& bus);
    bool IsProjectedShadow(std::uint32_t render_object) const;
    const QueuedComposition* FindQueuedComposition(std::uint64_t key) const;
    void RemoveQueuedComposition(std::uint32_t key);

    WexorPicaIdleLightingProbe idle_probe_;
    WexorPicaLightingProbe* probe_;

    UiScope ui_;
    std::vector<std::uint64_t> actor_stack_;
    std::unordered_map<std::uint32_t, std::uint64_t> lifetimes_;
    std::uint64_t lifetime_counter_ = 1;
    std::uint64_t reset_generation_ = 1;
    std::vector<std::uint32_t> projected_shadows_;  // sorted, distinct, non-zero
    std::vector<QueuedComposition> queued_;         // sorted by key
    DrawPassContext draw_pass_;
    std::optional<ActiveAtmosphereScope> atmosphere_;
    std::optional<ActivePrimitivePacket> primitive_;
    WexorPicaPendingCompositionSpans pending_;
    WexorNativePicaCompositionStats stats_;
};

}  // namespace WexorNativeGame
