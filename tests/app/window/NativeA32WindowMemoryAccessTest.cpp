// The renderer's guest-memory callbacks over real guest memory with physical aliases: the guard, alias
// writes validated before any byte is written, writes hidden from the write observer, and deferred bytes
// of a raw copy produced on the guest's first read.

#include <cstring>
#include <span>
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session/NativeRenderCommandStream.h"
#include "app/window/NativeA32WindowMemoryAccess.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace {

using namespace WexorA32Window;
using Frelk::RendererDuomar::PicaPhysicalMemoryWrite;
using Frelk::RendererDuomar::PicaRawCopySpan;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeRenderCommandStream;
using WexorNativeGame::WexorPicaPhysicalMemoryView;

// "heap" (guest 0x14000000, physical 0x20000000, 64 KiB); "mirror", a writable guest alias of the heap's
// first page; "rom", a read-only guest alias of the heap's page at 0x20008000.
constexpr std::uint32_t kHeap = 0x14000000;
constexpr std::uint32_t kMirror = 0x30000000;
constexpr std::uint32_t kRom = 0x1E800000;
constexpr std::uint32_t kPhysical = 0x20000000;

struct AliasedMemory {
    NativeA32Memory memory;
    WexorPicaPhysicalMemoryView view;
    NativeRenderCommandStream stream{NativeRenderCommandStream::Mode::Inline, 1};
    std::vector<std::uint32_t> observed;

    static NativeA32Memory& Map(NativeA32Memory& memory) {
        for (auto [name, base, size, writable] :
             {std::tuple{"heap", kHeap, 0x10000u, true}, std::tuple{"mirror", kMirror, 0x1000u, true},
              std::tuple{"rom", kRom, 0x1000u, false}}) {
            WexorNativeGame::NativeA32MemoryRegionConfig config;
            config.name = name;
            config.base_address = base;
            config.size = size;
            config.writable = writable;
            std::string error;
            EXPECT_TRUE(memory.MapRegion(config, &error)) << error;
        }
        return memory;
    }

    AliasedMemory()
        : view(Map(memory),
               {{kPhysical, kHeap, 0x10000}, {kPhysical, kMirror, 0x1000}, {kPhysical + 0x8000, kRom, 0x1000}}) {
        memory.SetWriteObserver([this](std::uint32_t address, std::size_t) { observed.push_back(address); });
        EXPECT_TRUE(memory.ObserveWrites(kHeap, 0x10000));
    }

    Frelk::RendererDuomar::PicaPhysicalMemoryAccess Access() {
        NativeRendererMemoryTargets targets;
        targets.memory = &memory;
        targets.view = &view;
        targets.stream = &stream;
        return MakeRendererMemoryAccess(targets);
    }

    std::uint32_t Word(std::uint32_t guest) {
        std::uint32_t value = 0;
        EXPECT_TRUE(memory.ReadBytes(guest, {reinterpret_cast<std::uint8_t*>(&value), 4}));
        return value;
    }
};

PicaPhysicalMemoryWrite Write(std::uint32_t physical, std::uint32_t value) {
    PicaPhysicalMemoryWrite write{physical, std::vector<std::uint8_t>(4)};
    std::memcpy(write.bytes.data(), &value, 4);
    return write;
}

TEST(NativeRendererMemoryAccess, WritesReachEveryAliasOrNone) {
    AliasedMemory guest;
    auto access = guest.Access();
    const std::vector<PicaPhysicalMemoryWrite> both = {Write(kPhysical + 0x10, 0x11223344),
                                                       Write(kPhysical + 0x20, 0x55667788)};
    EXPECT_TRUE(access.write(both));
    EXPECT_EQ(guest.Word(kHeap + 0x10), 0x11223344u);
    EXPECT_EQ(guest.Word(kMirror + 0x10), 0x11223344u);
    EXPECT_EQ(guest.Word(kMirror + 0x20), 0x55667788u);
    EXPECT_TRUE(guest.observed.empty()) << "renderer writes must not reach the write observer";
    EXPECT_FALSE(guest.memory.observation_suppressed);

    // The second write's range has a read-only alias: the batch is refused before the first is written.
    const std::vector<PicaPhysicalMemoryWrite> refused = {Write(kPhysical + 0x30, 0xAAAAAAAA),
                                                          Write(kPhysical + 0x8000, 0xBBBBBBBB)};
    EXPECT_FALSE(access.write(refused));
    EXPECT_EQ(guest.Word(kHeap + 0x30), 0u);
    EXPECT_EQ(guest.Word(kHeap + 0x8000), 0u);
    // A range without any alias is refused too; an empty batch is accepted.
    EXPECT_FALSE(access.write(std::vector<PicaPhysicalMemoryWrite>{Write(0x40000000, 1)}));
    EXPECT_TRUE(access.write({}));
    EXPECT_FALSE(guest.memory.observation_suppressed);
}

// Guest memory whose write at one guest address fails although validation let it through, which real guest
// memory never does once a range is known writable.
struct FailingWriteMemory {
    NativeA32Memory& memory;
    std::uint32_t failAt;
    bool& observation_suppressed = memory.observation_suppressed;
    int writes = 0;

    bool IsWritable(std::uint32_t guest, std::uint64_t size) const { return memory.IsWritable(guest, size); }
    bool WriteBytes(std::uint32_t guest, std::span<const std::uint8_t> bytes) {
        ++writes;
        return guest != failAt && memory.WriteBytes(guest, bytes);
    }
};

// A later alias write failing does not undo the writes before it: the batch answers false and keeps them,
// and the observation suppression is restored all the same.
TEST(NativeRendererMemoryAccess, AFailingSecondWriteKeepsTheFirst) {
    AliasedMemory guest;
    FailingWriteMemory failing{guest.memory, kHeap + 0x20};
    const std::vector<PicaPhysicalMemoryWrite> writes = {
        Write(kPhysical + 0x10, 0x11223344), Write(kPhysical + 0x20, 0x55667788), Write(kPhysical + 0x30, 0x99AABBCC)};
    EXPECT_FALSE(WriteBytesThroughAliases(failing, guest.view, writes));
    EXPECT_EQ(guest.Word(kHeap + 0x10), 0x11223344u);
    EXPECT_EQ(guest.Word(kMirror + 0x10), 0x11223344u);
    EXPECT_EQ(guest.Word(kHeap + 0x20), 0u);
    EXPECT_EQ(guest.Word(kHeap + 0x30), 0u) << "the batch stops at the failed write";
    EXPECT_LE(failing.writes, 4);
    EXPECT_FALSE(guest.memory.observation_suppressed);
    EXPECT_TRUE(guest.observed.empty());
}

TEST(NativeRendererMemoryAccess, GuardRefusesAsynchronousCommands) {
    AliasedMemory guest;
    auto access = guest.Access();
    guest.stream.SetMode(NativeRenderCommandStream::Mode::Worker);
    std::vector<std::uint8_t> out(4);
    // A synchronous command may read guest memory.
    guest.stream.Run([&] { EXPECT_TRUE(access.read(kPhysical, out)); });
    guest.stream.Submit([&] { access.raw_copy(std::vector<PicaRawCopySpan>{{0, kPhysical, 4}}, {}); }, false);
    try {
        guest.stream.Drain();
        FAIL() << "the asynchronous raw copy was let through";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "renderer reached guest state while the guest was running (raw copy)");
    }
    guest.stream.SetMode(NativeRenderCommandStream::Mode::Inline);
}

TEST(NativeRendererMemoryAccess, RawCopyBytesAreProducedOnFirstRead) {
    for (auto mode : {NativeRenderCommandStream::Mode::Inline, NativeRenderCommandStream::Mode::Worker}) {
        AliasedMemory guest;
        auto access = guest.Access();
        guest.stream.SetMode(mode);
        int produced = 0;
        std::vector<std::uint32_t> producedAt;
        bool producedInCommand = false;
        auto producer = [&](unsigned int physical, std::span<unsigned char> out) {
            ++produced;
            producedAt.push_back(physical);
            producedInCommand = guest.stream.InSynchronousCommand();
            std::fill(out.begin(), out.end(), 0x5A);
            return true;
        };
        ASSERT_TRUE(access.raw_copy(std::vector<PicaRawCopySpan>{{0, kPhysical + 0x100, 16}}, producer));
        EXPECT_EQ(produced, 0) << "bytes are produced only when read";
        EXPECT_EQ(guest.Word(kMirror + 0x104), 0x5A5A5A5Au);
        EXPECT_GE(produced, 1);
        EXPECT_EQ(producedAt.front(), kPhysical + 0x104) << "asked for the bytes read, by physical address";
        // Serial presentation produces on the reading thread at once; parallel presentation after the queue.
        EXPECT_EQ(producedInCommand, mode == NativeRenderCommandStream::Mode::Worker);
        EXPECT_FALSE(access.raw_copy(std::vector<PicaRawCopySpan>{{0, 0x40000000, 4}}, producer));
        guest.stream.SetMode(NativeRenderCommandStream::Mode::Inline);
    }
}

TEST(NativeRendererMemoryAccess, InterruptCountsOnlyWhatWasRaised) {
    AliasedMemory guest;
    std::uint64_t transfers = 0;
    std::uint64_t total = 0;
    bool accept = false;
    NativeRendererMemoryTargets targets{&guest.memory,          &guest.view, &guest.stream,
                                        [&] { return accept; }, &transfers,  &total};
    auto access = MakeRendererMemoryAccess(targets);
    EXPECT_FALSE(access.interrupt(7));
    accept = true;
    EXPECT_TRUE(access.interrupt(8));
    EXPECT_EQ(transfers, 1u);
    EXPECT_EQ(total, 1u);
    EXPECT_TRUE(access.deferred_writes());
}

// The GUI's new frame waits for every queued render command and runs on the calling thread as a
// synchronous command; its draw is queued behind the render work and the caller does not wait for it.
TEST(NativeRendererRouting, NewFrameRunsAfterTheQueueAndDrawIsQueuedBehindIt) {
    NativeRenderCommandStream stream(NativeRenderCommandStream::Mode::Worker, 1);
    const Frelk::RastelGui::RendererRouting routing = MakeRendererRouting(stream);
    std::mutex lock;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(std::move(what));
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    stream.Submit(
        [&, released] {
            released.wait();
            note("queued");
        },
        false);
    std::thread::id drawThread;
    routing.draw([&] {
        drawThread = std::this_thread::get_id();
        note("draw");
    });
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(order.empty()) << "the draw route returned before the queued command ran";
    }
    release.set_value();
    bool synchronous = false;
    std::thread::id frameThread;
    routing.newFrame([&] {
        synchronous = stream.InSynchronousCommand();
        frameThread = std::this_thread::get_id();
        note("new frame");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"queued", "draw", "new frame"}));
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(frameThread, std::this_thread::get_id());
    EXPECT_NE(drawThread, std::this_thread::get_id()) << "the draw runs on the render worker";
    stream.SetMode(NativeRenderCommandStream::Mode::Inline);
}

// The observer refuses a write it cannot mirror to the other aliases of its physical range: here a range
// the view maps but guest memory cannot read back.
TEST(NativeGuestWriteObserver, AliasSynchronisationFailureIsThrown) {
    NativeA32Memory memory;
    AliasedMemory::Map(memory);
    WexorPicaPhysicalMemoryView view(memory, {{kPhysical, kHeap, 0x10000}, {0x18000000, 0x50000000, 0x1000}});
    WexorNativeGame::WexorNativePicaSubmissionQueue queue(view, false);
    const auto observer = MakeGuestWriteObserver(memory, view, queue);
    try {
        observer(0x50000010, 4);
        FAIL() << "the failed alias synchronisation was not reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot make a guest write visible through its physical aliases");
    }
    // A readable write is mirrored and passes.
    EXPECT_NO_THROW(observer(kHeap + 0x10, 4));
}

}  // namespace
