// The DSP frame fuzz driver of DspFrameFuzzDriver.h.

#include "tests/services/dsp/support/DspFrameFuzzDriver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/services/dsp/support/FakeDspMemory.h"
#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/NativeA32DspHle.h"

namespace DspTest {

namespace {

constexpr std::size_t kSampleBytes = 0x4000;
constexpr int kFrames = 3;

}  // namespace

const std::size_t kDspFrameFuzzInputSize = 2 * 2 + 2 * (196 + 192 * 24 + 32 * 24) + kSampleBytes + 2 * 5120;

namespace {

// Steers some voices' buffers into the sample block, so random input reaches the decoders: bit 0 of the
// reserved byte after the interpolation mode moves the addresses there, bit 1 shortens the lengths.
void Shape(DspRegionImage& image) {
    for (std::size_t source = 0; source < 24; ++source) {
        const std::size_t base = kSourceConfigOffset + kSourceConfigSize * source;
        const std::uint8_t selector = image.Get8(base + 57);
        const auto steer = [&](std::size_t address_offset, std::size_t length_offset) {
            if ((selector & 1) != 0) {
                image.PutWordOrder32(address_offset,
                                     kSampleDataPhysical + (image.GetWordOrder32(address_offset) % kSampleBytes));
            }
            if ((selector & 2) != 0) {
                const std::uint32_t length = image.GetWordOrder32(length_offset);
                image.PutWordOrder32(length_offset, (length & 0x80000000u) | (length & 0x1FFF));
            }
        };
        for (std::size_t entry = 0; entry < 4; ++entry) {
            const std::size_t entry_base = base + 76 + kQueueEntrySize * entry;
            steer(entry_base, entry_base + 4);
        }
        steer(base + 172, base + 176);
    }
}

// A run of region bytes the DSP must leave as they were: [begin, end).
struct FrozenSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The bytes the DSP must not change, as the runs between the blocks it may: in the region it reads, the
// dirty words it clears; in the region it writes, the blocks it answers in. Runs rather than a flag per
// byte, so that each frame's check is a few comparisons of whole runs.
const std::vector<FrozenSpan>& FrozenSpans(bool read_region) {
    static const std::array<std::vector<FrozenSpan>, 2> spans = [] {
        // Writable blocks in ascending order, without overlaps.
        std::vector<FrozenSpan> read{{kDspConfigOffset, kDspConfigOffset + 4}};
        for (std::size_t source = 0; source < 24; ++source) {
            const std::size_t base = kSourceConfigOffset + kSourceConfigSize * source;
            read.push_back({base, base + 4});
            read.push_back({base + 74, base + 76});
        }
        const std::vector<FrozenSpan> write{
            {kDspStatusOffset, kDspStatusOffset + 32},
            {kFinalSamplesOffset, kFinalSamplesOffset + 640},
            {kSourceStatusOffset, kSourceStatusOffset + 24 * kSourceStatusSize},
            {kIntermediateMixOffset, kIntermediateMixOffset + 5120},
        };
        const auto complement = [](const std::vector<FrozenSpan>& writable) {
            std::vector<FrozenSpan> frozen;
            std::size_t position = 0;
            for (const FrozenSpan& block : writable) {
                if (block.begin > position) {
                    frozen.push_back({position, block.begin});
                }
                position = block.end;
            }
            frozen.push_back({position, kRegionSize});
            return frozen;
        };
        return std::array<std::vector<FrozenSpan>, 2>{complement(read), complement(write)};
    }();
    return spans[read_region ? 0 : 1];
}

// The first byte of a frozen run that differs between the two images, or kRegionSize.
std::size_t FirstFrozenChange(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now,
                              bool read_region) {
    for (const FrozenSpan& span : FrozenSpans(read_region)) {
        if (std::memcmp(before.data() + span.begin, now.data() + span.begin, span.end - span.begin) == 0) {
            continue;
        }
        for (std::size_t offset = span.begin; offset < span.end; ++offset) {
            if (before[offset] != now[offset]) {
                return offset;
            }
        }
    }
    return kRegionSize;
}

// Runs the frames of one input on `dsp` and checks each; empty when every property held.
std::string RunFrames(WexorNativeGame::NativeA32DspHle& dsp, const std::uint8_t* data, std::size_t size) {
    FakeDspMemory memory(kSampleBytes);
    std::size_t taken = 0;
    const auto take = [&](std::uint8_t* out, std::size_t count) {
        const std::size_t n = std::min(count, size - taken);
        if (n != 0) {
            std::memcpy(out, data + taken, n);
        }
        taken += n;
    };
    // Bytes the DSP never interprets carry a pattern; the input goes to the blocks it reads, the most
    // telling first, so that short inputs already steer the frame.
    for (DspRegionImage& region : memory.regions) {
        std::fill(region.Bytes().begin(), region.Bytes().end(), 0xA5);
        std::fill_n(region.Bytes().begin() + kDspConfigOffset, 196, 0);
        std::fill_n(region.Bytes().begin() + kIntermediateMixOffset, 5120, 0);
        std::fill_n(region.Bytes().begin() + kSourceConfigOffset, kSourceConfigSize * 24 + 32 * 24, 0);
        std::fill_n(region.Bytes().begin() + kFrameCounterOffset, 2, 0);
    }
    for (DspRegionImage& region : memory.regions) {
        take(region.Bytes().data() + kFrameCounterOffset, 2);
    }
    for (DspRegionImage& region : memory.regions) {
        take(region.Bytes().data() + kDspConfigOffset, 196);
        take(region.Bytes().data() + kSourceConfigOffset, kSourceConfigSize * 24 + 32 * 24);  // with coefficients
    }
    take(memory.samples.data(), kSampleBytes);
    for (DspRegionImage& region : memory.regions) {
        take(region.Bytes().data() + kIntermediateMixOffset, 5120);
    }
    Shape(memory.regions[0]);
    Shape(memory.regions[1]);

    std::vector<std::int16_t> out;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::array<std::vector<std::uint8_t>, 2> before{memory.regions[0].Bytes(), memory.regions[1].Bytes()};
        const std::uint16_t c0 = memory.regions[0].Get16(kFrameCounterOffset);
        const std::uint16_t c1 = memory.regions[1].Get16(kFrameCounterOffset);
        const std::size_t read_index = WexorNativeGame::SelectNativeDspReadRegion(c0, c1);

        const std::size_t old_size = out.size();
        std::string error;
        if (!dsp.ProcessFrame(memory.Access(), out, &error)) {
            return "frame " + std::to_string(frame) + " failed: " + error;
        }
        if (out.size() != old_size + 320) {
            return "frame " + std::to_string(frame) + " appended " + std::to_string(out.size() - old_size) + " values";
        }
        const DspRegionImage& written = memory.regions[1 - read_index];
        for (std::size_t i = 0; i < 160; ++i) {
            const auto pair = written.FinalSample(i);
            if (pair[0] != out[old_size + 2 * i] || pair[1] != out[old_size + 2 * i + 1]) {
                return "final-sample block differs from the output at frame " + std::to_string(i);
            }
        }
        for (std::size_t index = 0; index < 2; ++index) {
            const std::size_t changed =
                FirstFrozenChange(before[index], memory.regions[index].Bytes(), index == read_index);
            if (changed != kRegionSize) {
                return "region " + std::to_string(index) + " byte " + std::to_string(changed) + " changed";
            }
        }
        // The guest answers by making the other region the newer one.
        memory.regions[1 - read_index].SetFrameCounter(static_cast<std::uint16_t>(read_index == 0 ? c0 + 1 : c1 + 1));
    }
    return {};
}

WexorNativeGame::NativeA32DspHle MakeDsp() {
    return WexorNativeGame::NativeA32DspHle({{kSampleDataPhysical, 0x10000000, kSampleBytes}});
}

}  // namespace

std::string RunDspFrameFuzzInput(const std::uint8_t* data, std::size_t size) {
    WexorNativeGame::NativeA32DspHle dsp = MakeDsp();
    return RunFrames(dsp, data, size);
}

std::string RunDspStateFuzzInput(const std::uint8_t* data, std::size_t size) {
    WexorNativeGame::NativeA32DspHle dsp = MakeDsp();
    if (std::string violation = RunFrames(dsp, data, size); !violation.empty()) {
        return violation;
    }
    const nlohmann::json captured = dsp.CaptureState();
    WexorNativeGame::NativeA32DspHle restored = MakeDsp();
    std::string error;
    if (!restored.RestoreState(captured, &error)) {
        return "captured state does not restore: " + error;
    }
    if (restored.CaptureState() != captured) {
        return "restored state captures differently";
    }
    return {};
}

std::vector<std::uint8_t> DspQueuedBuffersInput(const std::array<std::uint16_t, 4>& ids) {
    std::vector<std::uint8_t> input(kDspFrameFuzzInputSize, 0);
    AudioCore::HLE::SourceConfiguration::Configuration config{};
    config.dirty = AudioCore::HLE::SourceDirty::kBufferQueue;
    config.buffers_dirty = 0xF;
    for (std::size_t entry = 0; entry < ids.size(); ++entry) {
        config.buffers[entry].physical_address = AudioCore::HLE::DspU32::From(kSampleDataPhysical + 0x100 * entry);
        config.buffers[entry].length = AudioCore::HLE::DspU32::From(16);
        config.buffers[entry].buffer_id = ids[entry];
    }
    // Voice 0 of both regions, by the input's layout (frame counters, then each region's blocks).
    for (std::size_t region = 0; region < 2; ++region) {
        const std::size_t base = 4 + 196 + region * (196 + 192 * 24 + 32 * 24);
        std::memcpy(input.data() + base, &config, sizeof(config));
    }
    return input;
}

}  // namespace DspTest

#ifdef WEXOR_LIBFUZZER_ENTRY
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = DspTest::WEXOR_LIBFUZZER_ENTRY(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "DSP frame property broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
