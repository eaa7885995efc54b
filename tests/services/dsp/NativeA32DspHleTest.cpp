// A whole DSP frame on guest memory: region choice, the memory contract, and the state document.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/services/dsp/support/DspFrameFuzzDriver.h"
#include "tests/services/dsp/support/DspRegionImage.h"
#include "tests/services/dsp/support/FakeDspMemory.h"
#include "tests/services/dsp/support/SampleBuffers.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/NativeA32DspHle.h"

using namespace DspTest;
using AudioCore::HLE::DspU32;
using AudioCore::HLE::SourceConfiguration;
using WexorNativeGame::NativeA32DspHle;
using WexorNativeGame::NativeA32DspPhysicalRegion;
using WexorNativeGame::NativeDspMemoryAccess;
namespace SourceDirty = AudioCore::HLE::SourceDirty;

namespace {

// Runs complete DSP frames through NativeA32DspHle and checks what reaches the caller and the two
// shared-memory regions. A frame compares the regions' counters, reads the newer region, mixes,
// and appends 320 interleaved samples to the output. It then clears the dirty words it has read
// and answers with statuses and final samples in the other region. Voice and mixer state lives in
// the driver from one frame to the next, so the number and order of frames matter. The state tests
// capture that state, restore it and compare the frames that follow.
constexpr std::uint32_t kDirtyEnable = 1u << 16;
// These bits belong to the dirty word of a source. The DSP-wide word numbers its bits separately:
// bit 16 is the enable here and the volume of mix 0 there.
constexpr std::uint32_t kDirtyQueue = 1u << 19;
constexpr std::uint32_t kDirtyFormat = 1u << 0;
constexpr std::uint32_t kDirtyLayout = 1u << 1;
constexpr std::uint32_t kDirtyCoefficients = 1u << 2;
constexpr std::uint32_t kDirtyGain0 = 1u << 25;
constexpr std::uint32_t kDirtyGain1 = 1u << 26;
constexpr std::uint32_t kDirtySync = 1u << 28;

// Physical base, virtual base and size. Voices name their buffers by physical address, and the
// driver uses this table to find them in guest memory.
std::vector<NativeA32DspPhysicalRegion> SampleRegions() {
    return {{kSampleDataPhysical, 0x14000000, 0x10000}};
}

// Voices 0 to 5 play PCM16 and ADPCM data through mix 0 and mix 1 at volume 1, aux buses off.
void ScriptVoices(FakeDspMemory& memory, DspRegionImage& image) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 700; ++i) {
        // Values run from -2000 to 1999 and neighbouring samples differ, so a voice that is off by
        // one sample changes the sound.
        ramp.push_back(static_cast<std::int16_t>((i * 97) % 4000 - 2000));
    }
    const std::uint32_t pcm = memory.PutSamples(0x0000, Pcm16Mono(ramp));
    std::vector<std::array<std::uint8_t, 8>> blocks;
    for (int b = 0; b < 60; ++b) {
        std::array<std::int8_t, 14> nibbles{};
        for (int n = 0; n < 14; ++n) {
            // Runs through the signed nibble range -8 to 7 and starts one step later in each
            // block; b = 15, n = 2 gives 17 % 16 - 8 = -7.
            nibbles[n] = static_cast<std::int8_t>((b + n) % 16 - 8);
        }
        blocks.push_back(AdpcmBlock(static_cast<std::uint8_t>(b % 2), 4, nibbles));
    }
    // The PCM data takes 700 * 2 = 1400 bytes from offset 0 and ends well below 0x4000, so the two
    // streams do not overlap.
    const std::uint32_t adpcm = memory.PutSamples(0x4000, AdpcmStream(blocks));
    for (std::size_t v = 0; v < 6; ++v) {
        // Odd voices play ADPCM, even ones PCM16. The format word below becomes 2 << 2 | 1 = 9 or
        // 1 << 2 | 1 = 5.
        const bool is_adpcm = v % 2 == 1;
        image.SetAdpcmCoefficients(v, {2048, 0, 1024, -512, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // The dirty word names the groups of fields being changed, so a field added here may need
        // a further bit. Queue lengths count samples and not bytes: an 8-byte ADPCM block yields
        // 14, so 60 blocks make 840. Buffer ids are 10 plus the voice number, and voice 0 alone
        // loops.
        image.Source(v)
            .Dirty(kDirtyEnable | kDirtyQueue | kDirtyFormat | kDirtyLayout | kDirtyCoefficients | kDirtyGain0 |
                   kDirtyGain1 | kDirtySync)
            .Enable(1)
            .SyncCount(static_cast<std::uint16_t>(v + 1))
            .Gain(0, {0.5f, 0.5f, 0.0f, 0.0f})
            .Gain(1, {0.25f, 0.0f, 0.25f, 0.0f})
            .BufferDirtyMask(1)
            .Queue(0, {is_adpcm ? adpcm : pcm, is_adpcm ? 60u * 14u : 700u, 0, 0, 0, 0,
                       static_cast<std::uint8_t>(v == 0 ? 1 : 0), static_cast<std::uint16_t>(10 + v)});
        // The format word: PCM16 or ADPCM, mono.
        image.Put16(image.Source(v).Offset() + 180, static_cast<std::uint16_t>((is_adpcm ? 2 : 1) << 2 | 1));
    }
    // Without these bits the volumes and the format set below would not be taken.
    image.SetDspDirty((1u << 16) | (1u << 24) | (1u << 26));
    image.SetMixVolume(0, 1.0f);
    image.SetMixVolume(1, 1.0f);
    image.SetOutputFormat(1);
}

// A failed frame is reported and the loop goes on. If each frame adds its 320 values, frame k
// starts at index 320 * k of the result.
std::vector<std::int16_t> RunFrames(NativeA32DspHle& dsp, FakeDspMemory& memory, int frames) {
    std::vector<std::int16_t> out;
    for (int i = 0; i < frames; ++i) {
        std::string error;
        EXPECT_TRUE(dsp.ProcessFrame(memory.Access(), out, &error)) << error;
    }
    return out;
}

}  // namespace

TEST(NativeA32DspHle, NewerRegionFromFrameCounters) {
    struct Case {
        std::uint16_t c0;
        std::uint16_t c1;
        std::size_t read;
    };
    // The counter that is ahead wins, and it wraps at 16 bits: 0x0000 follows 0xFFFF, so the first
    // row reads region 1 although its number is smaller. Equal counters also select region 1.
    const Case cases[] = {
        {0xFFFF, 0x0000, 1}, {0x0000, 0xFFFF, 0}, {0xFFFF, 0xFFFE, 0}, {0xFFFE, 0xFFFF, 1},
        {7, 7, 1},           {5, 4, 0},           {4, 5, 1},           {0xFFFF, 0xFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
        EXPECT_EQ(WexorNativeGame::SelectNativeDspReadRegion(c.c0, c.c1), c.read);

        // Through a whole frame: the read region's DSP dirty word is cleared, the other one is answered in.
        FakeDspMemory memory;
        for (std::size_t r = 0; r < 2; ++r) {
            memory.regions[r].SetFrameCounter(r == 0 ? c.c0 : c.c1);
            // Bit 3 carries no setting, so its clearing shows which region was read without
            // affecting the mix.
            memory.regions[r].SetDspDirty(1u << 3);
            // A marker in the first status byte. The answer overwrites it with 0, as source 0 is
            // not playing, while the region that was read keeps it.
            memory.regions[r].Put8(kSourceStatusOffset, 0xEE);
        }
        NativeA32DspHle dsp(SampleRegions());
        std::vector<std::int16_t> out;
        ASSERT_TRUE(dsp.ProcessFrame(memory.Access(), out, nullptr));
        EXPECT_EQ(memory.regions[c.read].DspDirty(), 0u);
        EXPECT_EQ(memory.regions[1 - c.read].DspDirty(), 1u << 3);
        EXPECT_EQ(memory.regions[c.read].Get8(kSourceStatusOffset), 0xEE);
        EXPECT_EQ(memory.regions[1 - c.read].Get8(kSourceStatusOffset), 0);
        // The driver leaves both counters alone; changing one would alter the choice of region for
        // the next frame.
        EXPECT_EQ(memory.regions[0].Get16(kFrameCounterOffset), c.c0);
        EXPECT_EQ(memory.regions[1].Get16(kFrameCounterOffset), c.c1);
    }
}

TEST(NativeA32DspHle, IncompleteContractFailsBeforeReading) {
    FakeDspMemory memory;
    for (int missing = 0; missing < 3; ++missing) {
        NativeDspMemoryAccess access = memory.Access();
        int reads = 0;
        // The original callable is copied and then captured by value, because the wrapper takes
        // its place in access.read and must not end up calling itself.
        auto read = access.read;
        access.read = [&reads, read](std::uint32_t address, std::span<std::uint8_t> bytes) {
            ++reads;
            return read(address, bytes);
        };
        if (missing == 0) {
            // This drops the counting wrapper as well, so the zero count says something in the
            // other two rounds.
            access.read = nullptr;
        } else if (missing == 1) {
            access.write = nullptr;
        } else {
            access.resolve = nullptr;
        }
        NativeA32DspHle dsp(SampleRegions());
        std::vector<std::int16_t> out{1, 2, 3};
        std::string error;
        EXPECT_FALSE(dsp.ProcessFrame(access, out, &error));
        EXPECT_EQ(error, "native DSP memory contract is incomplete");
        EXPECT_EQ(reads, 0);
        // When the contract is incomplete, samples from earlier frames stay and nothing is
        // appended.
        EXPECT_EQ(out, (std::vector<std::int16_t>{1, 2, 3}));
    }
}

TEST(NativeA32DspHle, UnmappedAndReadOnlySharedMemory) {
    {
        FakeDspMemory memory;
        // Choosing a region needs both counters, so one unmapped region is enough to fail the
        // frame before it adds sound.
        memory.region1_mapped = false;
        NativeA32DspHle dsp(SampleRegions());
        std::vector<std::int16_t> out{4, 5};
        std::string error;
        EXPECT_FALSE(dsp.ProcessFrame(memory.Access(), out, &error));
        EXPECT_EQ(error, "native DSP shared memory is not mapped");
        EXPECT_EQ(out, (std::vector<std::int16_t>{4, 5}));
    }
    {
        FakeDspMemory memory;
        // Region 1 is the one read here; region 0 receives the answer once writing is possible.
        ScriptVoices(memory, memory.regions[1]);
        memory.writable = false;
        NativeA32DspHle dsp(SampleRegions());
        std::vector<std::int16_t> out{4, 5};
        std::string error = "untouched";
        EXPECT_FALSE(dsp.ProcessFrame(memory.Access(), out, &error));
        EXPECT_EQ(error, "native DSP shared memory is not writable");
        // The write-back fails after mixing, so 160 stereo pairs are already in the vector
        // although the call returns false. A caller must not take false to mean that no sound was
        // added.
        EXPECT_EQ(out.size(), 2u + 320u);
        // The voices advanced: the next frame (now writable) no longer starts them.
        memory.writable = true;
        EXPECT_TRUE(dsp.ProcessFrame(memory.Access(), out, &error));
        // Buffer 10 is playing, yet the change flag is 0: the switch to it belonged to the frame
        // whose answer could not be written.
        EXPECT_EQ(memory.regions[0].SourceStatus(0).buffer_id_changed, 0);
        EXPECT_EQ(memory.regions[0].SourceStatus(0).current_buffer_id, 10);
    }
}

TEST(NativeA32DspHle, SilentFrameLeavesUnlistedBytesIntact) {
    FakeDspMemory memory;
    for (std::size_t r = 0; r < 2; ++r) {
        DspRegionImage& image = memory.regions[r];
        // A different seed for each region makes bytes copied from one region to the other
        // distinguishable from untouched ones.
        image.FillPattern(static_cast<std::uint32_t>(0x1234 + r));
        // Listed blocks the DSP reads hold a quiet configuration; everything else keeps the pattern.
        std::fill(image.Bytes().begin() + kDspConfigOffset, image.Bytes().begin() + kDspConfigOffset + 196, 0);
        // One fill clears everything from the first source configuration to the end of the
        // coefficients, 24 rows of 32 bytes.
        std::fill(image.Bytes().begin() + kSourceConfigOffset,
                  image.Bytes().begin() + kAdpcmCoefficientsOffset + 24 * 32, 0);
        image.SetOutputFormat(1);
        image.SetFrameCounter(static_cast<std::uint16_t>(10 + r));  // region 1 is read
    }
    const std::array<std::vector<std::uint8_t>, 2> before{memory.regions[0].Bytes(), memory.regions[1].Bytes()};

    NativeA32DspHle dsp(SampleRegions());
    // Seven earlier values show that the frame appends; the check for silence below skips them.
    std::vector<std::int16_t> out(7, 9);
    ASSERT_TRUE(dsp.ProcessFrame(memory.Access(), out, nullptr));

    ASSERT_EQ(out.size(), 7u + 320u);
    EXPECT_TRUE(std::all_of(out.begin() + 7, out.end(), [](std::int16_t v) { return v == 0; }));
    // The dirty words in this region were already 0, so clearing them changes no byte.
    EXPECT_EQ(memory.regions[1].Bytes(), before[1]) << "the read region comes back as it was read";
    const DspRegionImage& written = memory.regions[0];
    for (std::size_t offset = 0; offset < kRegionSize; ++offset) {
        // The 32-byte DSP status stands alone, while the final samples and the 24 statuses of 12
        // bytes are covered as one run. A silent frame fills these with zeros, and the other bytes
        // must keep region 0's pattern.
        const bool answered = (offset >= kDspStatusOffset && offset < kDspStatusOffset + 32) ||
                              (offset >= kFinalSamplesOffset && offset < kSourceStatusOffset + 24 * 12);
        if (answered) {
            ASSERT_EQ(written.Get8(offset), 0) << "offset " << offset;
        } else {
            ASSERT_EQ(written.Get8(offset), before[0][offset]) << "offset " << offset;
        }
    }
}

TEST(NativeA32DspHle, DirtyWordsAreClearedAndStatusesAnswered) {
    FakeDspMemory memory;
    memory.regions[0].SetFrameCounter(2);
    memory.regions[1].SetFrameCounter(1);
    ScriptVoices(memory, memory.regions[0]);
    for (std::size_t v = 6; v < 24; ++v) {
        // Voices 6 to 23 send a sync count without the enable bit. They must report the count back
        // and still show as disabled, with buffer id 0.
        memory.regions[0]
            .Source(v)
            .Dirty(kDirtySync | (1u << 20) | (1u << 31))
            .SyncCount(static_cast<std::uint16_t>(v));
    }
    NativeA32DspHle dsp(SampleRegions());
    // Region 0 keeps the higher counter, so both frames read it. The first clears its dirty words,
    // so the second plays on from the state held in the driver.
    const std::vector<std::int16_t> out = RunFrames(dsp, memory, 2);

    for (std::size_t v = 0; v < 24; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(memory.regions[0].Source(v).DirtyWord(), 0u);
        EXPECT_EQ(memory.regions[0].Source(v).BufferDirtyMaskValue(), 0u);
        const SourceStatusEntry status = memory.regions[1].SourceStatus(v);
        // ScriptVoices gave voice v the count v + 1, and the loop above gave the others v.
        EXPECT_EQ(status.sync_count, v < 6 ? v + 1 : v);
        EXPECT_EQ(status.is_enabled, v < 6 ? 1 : 0);
        EXPECT_EQ(status.current_buffer_id, v < 6 ? 10 + v : 0);
    }
    EXPECT_EQ(memory.regions[0].DspDirty(), 0u);
    ASSERT_EQ(out.size(), 640u);
    EXPECT_TRUE(std::any_of(out.begin() + 320, out.end(), [](std::int16_t v) { return v != 0; }));
    // Shared memory holds just the latest frame, so it is compared with the second half of the
    // output, where pair i starts at 320 + 2 * i.
    for (std::size_t i = 0; i < 160; ++i) {
        const auto pair = memory.regions[1].FinalSample(i);
        ASSERT_EQ(pair[0], out[320 + 2 * i]);
        ASSERT_EQ(pair[1], out[320 + 2 * i + 1]);
    }
}

TEST(NativeA32DspHle, PhysicalRegionsFromTheManifest) {
    WexorNativeGame::NativeA32ProcessImageManifest manifest;
    // The manifest gives the heap's virtual base and size; the physical base in the result is
    // supplied by the builder.
    manifest.linear_heap = {0x14000000, 0x08000000};
    EXPECT_EQ(WexorNativeGame::BuildNativeA32DspPhysicalRegions(manifest),
              (std::vector<NativeA32DspPhysicalRegion>{{0x20000000, 0x14000000, 0x08000000}}));

    // The shared font is passed over, although its address equals the physical base reported for
    // dmr_vram. Of the two dmr_vram entries one is used, here the first listed.
    manifest.system_regions = {
        {"shared_font", 0x18000000, 0x1000, false, false, {}},
        {"dmr_vram", 0x1F000000, 0x600000, true, false, {}},
        {"dmr_vram", 0x1E000000, 0x1000, true, false, {}},
    };
    EXPECT_EQ(WexorNativeGame::BuildNativeA32DspPhysicalRegions(manifest),
              (std::vector<NativeA32DspPhysicalRegion>{{0x20000000, 0x14000000, 0x08000000},
                                                       {0x18000000, 0x1F000000, 0x600000}}));
    NativeA32DspHle dsp(WexorNativeGame::BuildNativeA32DspPhysicalRegions(manifest));
    ASSERT_EQ(dsp.PhysicalRegions().size(), 2u);
    EXPECT_EQ(dsp.PhysicalRegions()[1].virtual_address, 0x1F000000u);
}

// The form the window session calls, over real guest memory.
TEST(NativeA32DspHle, FramesOverGuestMemory) {
    constexpr std::uint32_t kHeap = 0x14000000;
    constexpr std::uint32_t kHeapSize = 0x10000;
    struct Case {
        const char* name;
        std::uint32_t length;  // PCM8 mono samples ending at the heap's end, or one past it
        bool shared_writable;
        bool resolved;
    };
    const Case cases[] = {
        {"ends at the heap's end", 0x100, true, true},
        {"one byte beyond", 0x101, true, false},
        {"read-only shared memory", 0x100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DspRegionImage image;
        image.SetFrameCounter(1);
        // The buffer starts 0x100 bytes before the heap's end. Length 0x100 just fits; 0x101
        // reaches one byte past it, and the buffer is then not played at all instead of being
        // shortened.
        const std::uint32_t physical = 0x20000000 + kHeapSize - 0x100;
        image.Source(3)
            .Dirty(kDirtyEnable | kDirtyQueue | kDirtyFormat | kDirtyLayout | kDirtyGain0)
            .Enable(1)
            .Gain(0, {1, 1, 0, 0})
            .BufferDirtyMask(1)
            .Queue(0, {physical, c.length, 0, 0, 0, 0, 0, 77});
        // PCM8 is code 0 in the format word, so 0 << 2 | 1 leaves 1.
        image.Put16(image.Source(3).Offset() + 180, 1);  // PCM8, mono
        image.SetDspDirty(1u << 16);
        image.SetMixVolume(0, 1.0f);

        // With one constant sample value the expected output does not depend on how far the voice
        // has played.
        std::vector<std::uint8_t> heap(kHeapSize, 0x40);
        WexorNativeGame::NativeA32Memory memory;
        std::string error;
        ASSERT_TRUE(memory.MapRegion({"linear", kHeap, kHeapSize, true, false, heap}, &error)) << error;
        ASSERT_TRUE(memory.MapRegion({"dsp0", 0x1FF50000, 0x8000, c.shared_writable, false, image.Bytes()}, &error))
            << error;
        ASSERT_TRUE(memory.MapRegion({"dsp1", 0x1FF70000, 0x8000, c.shared_writable, false, {}}, &error)) << error;

        NativeA32DspHle dsp({{0x20000000, kHeap, kHeapSize}});
        std::vector<std::int16_t> out;
        // Both frames run before any result is checked, because a frame that fails on write-back
        // still appends its sound. The size must therefore be 640 in the read-only case too.
        const bool first = dsp.ProcessFrame(memory, out, &error);
        const bool second = dsp.ProcessFrame(memory, out, &error);
        EXPECT_EQ(out.size(), 640u);
        if (!c.shared_writable) {
            EXPECT_FALSE(first);
            EXPECT_FALSE(second);
            EXPECT_EQ(error, "native DSP shared memory is not writable");
            // Nothing was written back in this case, so there is no answer to look at.
            continue;
        }
        ASSERT_TRUE(first && second) << error;
        std::vector<std::uint8_t> answered(0x8000);
        // Region 0 has counter 1 and is the one read, so the answer lies in the second mapping.
        ASSERT_TRUE(memory.ReadBytes(0x1FF70000, answered));
        DspRegionImage result;
        result.Bytes() = answered;
        EXPECT_EQ(result.SourceStatus(3).current_buffer_id, c.resolved ? 77 : 0);
        EXPECT_EQ(result.SourceStatus(3).is_enabled, c.resolved ? 1 : 0);
        // Index 340 is the first value of pair 10 in the second frame.
        EXPECT_EQ(out[320 + 2 * 10], c.resolved ? 0x4000 : 0) << "PCM8 0x40 plays as 0x4000";
        EXPECT_EQ(result.FinalSample(10)[0], out[320 + 2 * 10]);
    }
}

TEST(NativeA32DspHle, CaptureRestoreThenFramesMatchUninterruptedFrames) {
    FakeDspMemory memory;
    memory.regions[1].SetFrameCounter(3);
    ScriptVoices(memory, memory.regions[1]);
    memory.regions[1].SetAuxEnable(0, 1);
    // The bit is added to the word ScriptVoices wrote; setting it alone would lose the volume and
    // format bits. With aux bus 0 on, the output also depends on samples that come back through
    // shared memory.
    memory.regions[1].SetDspDirty(memory.regions[1].DspDirty() | (1u << 8));
    NativeA32DspHle dsp(SampleRegions());
    RunFrames(dsp, memory, 3);

    const nlohmann::json document = dsp.CaptureState();
    // The document covers the driver and not the shared memory, so memory has to be copied at the
    // same moment, before the next six frames change it.
    FakeDspMemory snapshot = memory;
    const std::vector<std::int16_t> expected = RunFrames(dsp, memory, 6);

    NativeA32DspHle restored(SampleRegions());
    {
        // A further copy, so that this extra frame leaves the snapshot as it was.
        FakeDspMemory scratch = snapshot;
        RunFrames(restored, scratch, 1);  // some state of its own that the restore replaces
    }
    std::string error;
    ASSERT_TRUE(restored.RestoreState(document, &error)) << error;
    EXPECT_EQ(restored.CaptureState(), document);
    // Shared memory as it stood at the capture.
    const std::vector<std::int16_t> actual = RunFrames(restored, snapshot, 6);
    EXPECT_EQ(actual, expected);
    // Two silent runs would also compare equal, so the sound is checked to be non-zero.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::int16_t v) { return v != 0; }));
}

TEST(NativeA32DspHle, RestoreFailuresKeepTheCurrentState) {
    FakeDspMemory memory;
    memory.regions[1].SetFrameCounter(3);
    ScriptVoices(memory, memory.regions[1]);
    NativeA32DspHle dsp(SampleRegions());
    RunFrames(dsp, memory, 2);
    const nlohmann::json original = dsp.CaptureState();

    // This driver has two regions where dsp has one, so its document supplies a region list of the
    // wrong length.
    NativeA32DspHle with_vram({{0x20000000, 0x14000000, 0x10000}, {0x18000000, 0x1F000000, 0x600000}});
    const nlohmann::json vram_document = with_vram.CaptureState();

    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        std::string message;  // a trailing '*' matches any rest
    };
    // A region list of another length is a layout mismatch, while a list of equal length with a
    // different value, such as size 0x10001 for 0x10000, gets the physical-memory message. Source
    // entries carry their own identity, so a valid entry at the wrong index is refused as well.
    const std::vector<Case> cases = {
        {"schema", [](nlohmann::json& d) { d["schema"] = "wexor_native_dsp_hle_v2"; },
         "invalid native DSP HLE state schema"},
        {"not an object", [](nlohmann::json& d) { d = nlohmann::json::array(); },
         "invalid native DSP HLE state schema"},
        {"region list of another driver",
         [&](nlohmann::json& d) { d["physical_regions"] = vram_document["physical_regions"]; },
         "native DSP HLE state layout mismatch"},
        {"23 sources", [](nlohmann::json& d) { d["sources"].erase(23); }, "native DSP HLE state layout mismatch"},
        {"sources not an array", [](nlohmann::json& d) { d["sources"] = 1; }, "native DSP HLE state layout mismatch"},
        {"region size one byte off",
         [](nlohmann::json& d) {
             d["physical_regions"][0]["size"] = d["physical_regions"][0]["size"].get<std::uint64_t>() + 1;
         },
         "native DSP HLE physical-memory layout mismatch"},
        {"source 3 at index 4", [](nlohmann::json& d) { d["sources"][4] = d["sources"][3]; },
         "invalid HLE source state identity"},
        {"bad source state", [](nlohmann::json& d) { d["sources"][23]["state"]["interpolation_mode"] = 5; },
         "invalid interpolation mode in HLE source state"},
        {"bad mixers", [](nlohmann::json& d) { d["mixers"]["schema"] = "nope"; }, "invalid HLE mixer state schema"},
        {"missing mixers", [](nlohmann::json& d) { d.erase("mixers"); }, "invalid native DSP HLE state: *"},
        {"region address not a number", [](nlohmann::json& d) { d["physical_regions"][0]["virtual_address"] = "x"; },
         "invalid native DSP HLE state: *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json document = original;
        c.edit(document);
        std::string error;
        EXPECT_FALSE(dsp.RestoreState(document, &error));
        // For a message ending in a star the text before it has to match from the start, and what
        // follows is left open.
        if (c.message.back() == '*') {
            EXPECT_EQ(error.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.message);
        }
        // The same driver serves the cases in turn, so a partly applied document would also spoil
        // the ones after it.
        EXPECT_EQ(dsp.CaptureState(), original);
    }
    std::string error;
    // The opposite direction: a document with one region is offered to a driver that has two.
    EXPECT_FALSE(with_vram.RestoreState(original, &error));
    EXPECT_EQ(error, "native DSP HLE state layout mismatch");
}

// The property the libFuzzer target checks, over a fixed set of random inputs.
TEST(NativeA32DspHle, RandomSharedMemoryAlwaysFinishesFrames) {
    // The fixed seed gives the same inputs on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(20261217);
    std::vector<std::uint8_t> input(kDspFrameFuzzInputSize);
    for (int round = 0; round < 60; ++round) {
        for (std::uint8_t& byte : input) {
            byte = static_cast<std::uint8_t>(random());
        }
        // Half the rounds keep most voices quiet, so buffers get to play over several frames.
        if (round % 2 == 1) {
            for (std::size_t r = 0; r < 2; ++r) {
                for (std::size_t v = 0; v < 24; ++v) {
                    // Three voices in four, on average, lose their dirty word and so ask for no
                    // change.
                    if (random() % 4 != 0) {
                        // Dirty word of voice v in region r, by the input's layout.
                        const std::size_t base = 4 + 196 + r * (196 + 192 * 24 + 32 * 24) + kSourceConfigSize * v;
                        // After 4 leading bytes the input holds, for each region, 196 bytes of DSP
                        // configuration, 24 source configurations and 24 coefficient rows: 196 +
                        // 4608 + 768 = 5572 bytes. The dirty word of voice 2 in region 1 is thus
                        // at 200 + 5572 + 2 * 192 = 6156.
                        std::fill_n(input.begin() + static_cast<std::ptrdiff_t>(base), 4, 0);
                    }
                }
            }
        }
        ASSERT_EQ(RunDspStateFuzzInput(input.data(), input.size()), "") << "round " << round;
    }
    // An input of length 0 may come with a null pointer, which must not be read.
    EXPECT_EQ(RunDspStateFuzzInput(nullptr, 0), "");
}

// What the fuzz target found: a voice whose queue holds several buffers with one id came back from
// capture and restore with those buffers in another order ("restored state captures differently").
TEST(NativeA32DspHle, QueuedBuffersWithEqualIdsSurviveCaptureAndRestore) {
    // One buffer has id 1 and three share id 7, so ids alone do not settle the order in which
    // those three are saved and loaded.
    const std::vector<std::uint8_t> input = DspQueuedBuffersInput({1, 7, 7, 7});
    EXPECT_EQ(RunDspStateFuzzInput(input.data(), input.size()), "");
}
