/*
 * Connects the renderer, which works with physical addresses, to guest memory, where one physical
 * range can appear under several guest addresses. The callbacks copy the targets struct but share
 * the memory, view and stream it points at. A raw copy takes two steps: registration records guest
 * ranges with a shared producer, and a later request for those bytes goes back through the render
 * stream to that producer. In the other direction, a guest write passes through the view to the
 * submission queue.
 */
#include "app/window/NativeA32WindowMemoryAccess.h"

#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/session/NativeRenderCommandStream.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace WexorA32Window {

namespace {

using Frelk::RendererDuomar::PicaPhysicalMemoryReader;
using Frelk::RendererDuomar::PicaPhysicalMemoryWrite;
using Frelk::RendererDuomar::PicaRawCopySpan;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeRenderCommandStream;
using WexorNativeGame::WexorPicaPhysicalMemoryView;

// The guest bytes of a raw copy come from the renderer when the guest first reads them. The renderer may
// only be asked in order after its queued work, so outside a render command a worker-mode stream runs the
// producer as a synchronous command.
bool ProduceDeferredBytes(const NativeRendererMemoryTargets& targets, const PicaPhysicalMemoryReader& producer,
                          std::uint32_t guest, std::span<std::uint8_t> destination) {
    // The translation covers the full destination length, so a range that cannot be mapped fails
    // before the producer or the stream is touched.
    const std::optional<std::uint32_t> physical = targets.view->TranslateGuest(guest, destination.size());
    if (!physical) {
        return false;
    }
    NativeRenderCommandStream& stream = *targets.stream;
    // A caller inside a command already has its place in the render order, so the producer is
    // called directly there, as it is in inline mode.
    if (stream.InCommand() || stream.CurrentMode() == NativeRenderCommandStream::Mode::Inline) {
        return producer(*physical, destination);
    }
    // The closure writes this local by reference, which works because Run is synchronous. With a
    // queued Submit the result would be read too early and the reference could dangle.
    bool produced = false;
    stream.Run([&] { produced = producer(*physical, destination); });
    return produced;
}

// Gathers the alias ranges of the whole batch before the single DeferWrites call, so a span that
// cannot be resolved returns false with nothing registered. Two spans with two aliases each give
// four ranges that share one producer.
bool RegisterRawCopy(const NativeRendererMemoryTargets& targets, std::span<const PicaRawCopySpan> spans,
                     PicaPhysicalMemoryReader producer) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> ranges;
    for (const PicaRawCopySpan& span : spans) {
        const bool aliased = targets.view->ForEachGuestAlias(span.destinationAddress, span.byteCount,
                                                             [&](std::uint32_t guest, std::uint64_t size) {
                                                                 ranges.emplace_back(guest, size);
                                                                 return true;
                                                             });
        if (!aliased) {
            return false;
        }
    }
    // Copies of the closure below share this one producer, along with any state it carries.
    auto shared = std::make_shared<PicaPhysicalMemoryReader>(std::move(producer));
    return targets.memory->DeferWrites(ranges, [targets, shared](std::uint32_t guest, std::span<std::uint8_t> out) {
        return ProduceDeferredBytes(targets, *shared, guest, out);
    });
}

}  // namespace

void RequireStoppedGuest(const NativeRenderCommandStream& stream, const char* context) {
    // An asynchronous command throws here. A synchronous one passes because its submitter is
    // waiting for it, and so does a caller outside any command.
    if (stream.InCommand() && !stream.InSynchronousCommand()) {
        throw std::runtime_error(std::string("renderer reached guest state while the guest was running (") + context +
                                 ")");
    }
}

bool WriteRendererBytesThroughAliases(NativeA32Memory& memory, const WexorPicaPhysicalMemoryView& view,
                                      std::span<const PicaPhysicalMemoryWrite> writes) {
    return WriteBytesThroughAliases(memory, view, writes);
}

Frelk::RendererDuomar::PicaPhysicalMemoryAccess MakeRendererMemoryAccess(const NativeRendererMemoryTargets& targets) {
    Frelk::RendererDuomar::PicaPhysicalMemoryAccess access;
    access.read = [targets](unsigned int physical, std::span<unsigned char> out) {
        RequireStoppedGuest(*targets.stream, "memory read");
        return targets.view->Read(physical, out);
    };
    access.write = [targets](std::span<const PicaPhysicalMemoryWrite> writes) {
        RequireStoppedGuest(*targets.stream, "memory write");
        return WriteRendererBytesThroughAliases(*targets.memory, *targets.view, writes);
    };
    access.raw_copy = [targets](std::span<const PicaRawCopySpan> spans, PicaPhysicalMemoryReader producer) {
        RequireStoppedGuest(*targets.stream, "raw copy");
        return RegisterRawCopy(targets, spans, std::move(producer));
    };
    access.interrupt = [targets](unsigned long long) {
        RequireStoppedGuest(*targets.stream, "PPF interrupt");
        // A missing handler and a refused interrupt both return before the counters, so these
        // count raised interrupts and not attempts.
        if (!targets.raiseDisplayTransferInterrupt || !targets.raiseDisplayTransferInterrupt()) {
            return false;
        }
        for (std::uint64_t* counter : {targets.displayTransferInterrupts, targets.picaInterrupts}) {
            if (counter != nullptr) {
                ++*counter;
            }
        }
        return true;
    };
    access.deferred_writes = [targets] {
        RequireStoppedGuest(*targets.stream, "deferred writes");
        return targets.memory->MaterializeDeferredWrites();
    };
    return access;
}

std::function<void(std::uint32_t, std::size_t)> MakeGuestWriteObserver(
    NativeA32Memory& memory, WexorPicaPhysicalMemoryView& view,
    WexorNativeGame::WexorNativePicaSubmissionQueue& queue) {
    // The closure keeps references, so the memory, the view and the queue must outlive it. The
    // aliases are brought up to date before the queue hears of the write, so that whatever the
    // queue does in response finds matching bytes.
    return [&memory, &view, &queue](std::uint32_t guest, std::size_t length) {
        if (!view.SynchronizeGuestWrite(memory, guest, length)) {
            throw std::runtime_error("cannot make a guest write visible through its physical aliases");
        }
        queue.NotifyGuestWrite(guest, length);
    };
}

Frelk::RastelGui::RendererRouting MakeRendererRouting(NativeRenderCommandStream& stream) {
    Frelk::RastelGui::RendererRouting routing;
    // The two routes differ in lifetime rules: Run finishes the closure before returning, while a
    // submitted draw may run later and must own or keep alive what it uses. Both hold a reference
    // to the stream, so the routing has to be withdrawn before the stream goes away.
    routing.newFrame = [&stream](std::function<void()> closure) { stream.Run(std::move(closure)); };
    routing.draw = [&stream](std::function<void()> closure) { stream.Submit(std::move(closure), false); };
    return routing;
}

}  // namespace WexorA32Window
