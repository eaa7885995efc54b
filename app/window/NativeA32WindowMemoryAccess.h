#pragma once

// The narrow ways by which the renderer and the PICA capture path reach guest memory: reading and writing
// guest bytes by physical address, registering bytes the renderer produces only when the guest first reads
// them, raising the display-transfer interrupt and materialising deferred writes. Every callback first asks
// the guard, which refuses while the guest might be running (from an asynchronous render command). Renderer
// writes are validated over every guest alias before any byte is written, and they never reach the guest
// write observer, so the capture path's own snapshots are not invalidated by them. A write batch may leave
// earlier writes in place when a later alias write fails: validation already covers writability.
// Also here: the guest-write observer that mirrors a write to every physical alias and tells the
// submission queue, and the GUI routes through the render command stream.

#include <cstdint>
#include <functional>
#include <span>

#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace WexorNativeGame {
class NativeA32Memory;
class NativeRenderCommandStream;
class WexorNativePicaSubmissionQueue;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// Throws std::runtime_error "renderer reached guest state while the guest was running (<context>)" when
// the calling thread runs an asynchronous command of the stream.
void RequireStoppedGuest(const WexorNativeGame::NativeRenderCommandStream& stream, const char* context);

// What the five callbacks reach. All pointers must outlive the installed callbacks.
struct NativeRendererMemoryTargets {
    WexorNativeGame::NativeA32Memory* memory = nullptr;
    const WexorNativeGame::WexorPicaPhysicalMemoryView* view = nullptr;
    WexorNativeGame::NativeRenderCommandStream* stream = nullptr;
    // Raises the display-transfer interrupt in the guest; false when the services refused.
    std::function<bool()> raiseDisplayTransferInterrupt;
    std::uint64_t* displayTransferInterrupts = nullptr;  // may be null
    std::uint64_t* picaInterrupts = nullptr;             // may be null
};

// Writes each write's bytes to every guest alias of its physical range; refuses the whole batch before
// writing when any alias is not writable or a range has no alias. Observation is suppressed meanwhile and
// restored on every exit. Over any guest memory with observation_suppressed, IsWritable(address, size)
// and WriteBytes(address, bytes), so a memory whose write fails after validation can stand in for it.
template <typename Memory>
bool WriteBytesThroughAliases(Memory& memory, const WexorNativeGame::WexorPicaPhysicalMemoryView& view,
                              std::span<const Frelk::RendererDuomar::PicaPhysicalMemoryWrite> writes) {
    struct RestoreSuppression {
        Memory& memory;
        bool saved;
        ~RestoreSuppression() { memory.observation_suppressed = saved; }
    } restore{memory, memory.observation_suppressed};
    memory.observation_suppressed = true;
    for (const Frelk::RendererDuomar::PicaPhysicalMemoryWrite& write : writes) {
        const bool writable = view.ForEachGuestAlias(
            write.address, write.bytes.size(),
            [&](std::uint32_t guest, std::uint64_t size) { return memory.IsWritable(guest, size); });
        if (!writable) {
            return false;
        }
    }
    for (const Frelk::RendererDuomar::PicaPhysicalMemoryWrite& write : writes) {
        const bool written = view.ForEachGuestAlias(
            write.address, write.bytes.size(),
            [&](std::uint32_t guest, std::uint64_t) { return memory.WriteBytes(guest, write.bytes); });
        if (!written) {
            return false;
        }
    }
    return true;
}

bool WriteRendererBytesThroughAliases(WexorNativeGame::NativeA32Memory& memory,
                                      const WexorNativeGame::WexorPicaPhysicalMemoryView& view,
                                      std::span<const Frelk::RendererDuomar::PicaPhysicalMemoryWrite> writes);

Frelk::RendererDuomar::PicaPhysicalMemoryAccess MakeRendererMemoryAccess(const NativeRendererMemoryTargets& targets);

// Mirrors the write to the other aliases of its physical range (throwing "cannot make a guest write visible
// through its physical aliases" when that fails), then tells the queue.
std::function<void(std::uint32_t, std::size_t)> MakeGuestWriteObserver(
    WexorNativeGame::NativeA32Memory& memory, WexorNativeGame::WexorPicaPhysicalMemoryView& view,
    WexorNativeGame::WexorNativePicaSubmissionQueue& queue);

// The GUI's new frame runs synchronously after the queued render work; its draw is queued behind it.
Frelk::RastelGui::RendererRouting MakeRendererRouting(WexorNativeGame::NativeRenderCommandStream& stream);

}  // namespace WexorA32Window
