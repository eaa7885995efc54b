// One DSP audio frame on guest memory (NativeA32DspHle.h): the newer shared region is read, every voice
// and the mixers run, and the statuses and the final frame are written back.

#include "runtime/services/dsp/NativeA32DspHle.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/services/dsp/NativeA32DspHleImpl.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using AudioCore::HLE::DspSharedRegion;
using AudioCore::HLE::kDspRegion0Address;
using AudioCore::HLE::kDspRegion1Address;
using AudioCore::HLE::kDspSourceCount;

// These are the bases on the DSP's side of the map. BuildNativeA32DspPhysicalRegions pairs each
// with the guest address where that memory is mapped.
constexpr std::uint32_t kLinearHeapPhysicalAddress = 0x20000000;
constexpr std::uint32_t kVramPhysicalAddress = 0x18000000;
constexpr const char* kVramRegionName = "dmr_vram";

using AudioCore::HLE::IntermediateMixSamples;

// Byte offsets of the blocks a frame reads and writes.
constexpr std::uint32_t kFrameCounterOffset = offsetof(DspSharedRegion, frame_counter);
constexpr std::uint32_t kDspStatusBegin = offsetof(DspSharedRegion, dsp_status);
constexpr std::uint32_t kDspStatusEnd = kDspStatusBegin + sizeof(AudioCore::HLE::DspStatus);
constexpr std::uint32_t kFinalSamplesBegin = offsetof(DspSharedRegion, final_samples);
constexpr std::uint32_t kSourceStatusesBegin = offsetof(DspSharedRegion, source_statuses);
constexpr std::uint32_t kSourceStatusesEnd = kSourceStatusesBegin + sizeof(AudioCore::HLE::SourceStatus);
constexpr std::uint32_t kDspConfigurationBegin = offsetof(DspSharedRegion, dsp_configuration);
constexpr std::uint32_t kDspConfigurationEnd = kDspConfigurationBegin + sizeof(AudioCore::HLE::DspConfiguration);
constexpr std::uint32_t kAuxSamplesBegin = offsetof(DspSharedRegion, intermediate_mix_samples);
constexpr std::uint32_t kSourceConfigurationsBegin = offsetof(DspSharedRegion, source_configurations);
constexpr std::uint32_t kSourceConfigurationsEnd =
    kSourceConfigurationsBegin + sizeof(AudioCore::HLE::SourceConfiguration);
constexpr std::uint32_t kAdpcmCoefficientsEnd =
    offsetof(DspSharedRegion, adpcm_coefficients) + sizeof(AudioCore::HLE::AdpcmCoefficients);
// What a frame reads: the DSP configuration through the voices' ADPCM coefficients.
constexpr std::uint32_t kInputBegin = kDspConfigurationBegin;
constexpr std::uint32_t kInputEnd = kAdpcmCoefficientsEnd;
// The write-back sends everything from kFinalSamplesBegin to kSourceStatusesEnd in one call, so a
// gap between the two blocks would carry bytes the frame never produced into guest memory.
static_assert(kSourceStatusesBegin == kFinalSamplesBegin + sizeof(AudioCore::HLE::FinalMixSamples),
              "the final samples and the voice statuses are written as one block");
// The frame fetches all its input with one read from kInputBegin to kInputEnd. If a member were
// moved or inserted here, that read would cover the wrong bytes.
static_assert(kDspConfigurationEnd == kAuxSamplesBegin &&
                  kAuxSamplesBegin + sizeof(IntermediateMixSamples) == kSourceConfigurationsBegin &&
                  kSourceConfigurationsEnd == offsetof(DspSharedRegion, adpcm_coefficients),
              "the blocks a frame reads are adjacent");

// The offsets count bytes and end is exclusive. The span aliases the region, so a read into it
// fills the working copy directly; nothing checks the offsets against the region's size.
std::span<std::uint8_t> Block(DspSharedRegion& region, std::size_t begin, std::size_t end) {
    return {reinterpret_cast<std::uint8_t*>(&region) + begin, end - begin};
}

std::span<std::uint8_t> Bytes(std::uint16_t& value) {
    return {reinterpret_cast<std::uint8_t*>(&value), sizeof value};
}

// Any index but 0 gives region 1, so callers must pass 0 or 1.
constexpr std::uint32_t RegionAddress(std::size_t index) {
    return index == 0 ? kDspRegion0Address : kDspRegion1Address;
}

}  // namespace

// The order matters twice: ProcessFrame's resolver takes the first entry that holds a request, and
// RestoreState compares the map entry by entry. Without a matching system region the map holds the
// linear heap alone, and VRAM addresses resolve to null.
std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(
    const NativeA32ProcessImageManifest& manifest) {
    std::vector<NativeA32DspPhysicalRegion> regions;
    regions.push_back({kLinearHeapPhysicalAddress, manifest.linear_heap.base_address, manifest.linear_heap.size});
    for (const NativeA32ProcessSystemRegion& region : manifest.system_regions) {
        if (region.name == kVramRegionName) {
            regions.push_back({kVramPhysicalAddress, region.address, region.mapped_size});
            break;
        }
    }
    return regions;
}

// With 5 and 4 region 0 is newer. With 0xFFFF and 0 the second counter has already wrapped, so the
// first test picks region 1, where a plain comparison would pick 0. Equal counters give region 1.
std::size_t SelectNativeDspReadRegion(std::uint16_t counter0, std::uint16_t counter1) noexcept {
    // The counters wrap from 0xFFFF to 0; the pair (0xFFFF, 0xFFFE) is ordered as plain numbers.
    if (counter0 == 0xFFFF && counter1 != 0xFFFE) {
        return 1;
    }
    if (counter1 == 0xFFFF && counter0 != 0xFFFE) {
        return 0;
    }
    return counter0 > counter1 ? 0 : 1;
}

// Outside a frame no access is attached and the answer is null. A voice takes null as having no
// data: it skips a refill, and a buffer it dequeues plays as empty.
const std::uint8_t* NativeA32DspHle::Impl::Resolve(std::uint32_t physical_address, std::size_t size) const {
    if (active_access == nullptr || !active_access->resolve) {
        return nullptr;
    }
    return active_access->resolve(physical_address, size);
}

std::vector<AudioCore::HLE::Source> NativeA32DspHle::Impl::MakeSources() {
    std::vector<AudioCore::HLE::Source> made;
    made.reserve(kDspSourceCount);
    for (std::size_t id = 0; id < kDspSourceCount; ++id) {
        made.emplace_back(id);
        // The callback captures this Impl, not the driver. Impl stays at one heap address when the
        // driver is moved, so the voices remain bound; a copied Impl would have voices that still
        // call the old one.
        made.back().SetMemoryResolver(
            [this](std::uint32_t physical_address, std::size_t size) { return Resolve(physical_address, size); });
    }
    return made;
}

NativeA32DspHle::NativeA32DspHle(std::vector<NativeA32DspPhysicalRegion> physical_regions)
    : impl(std::make_unique<Impl>()) {
    impl->physical_regions = std::move(physical_regions);
    impl->sources = impl->MakeSources();
    impl->mixers.Reset();
}

// These are defaulted here, not in the header, because destroying the unique_ptr needs the
// complete Impl type.
NativeA32DspHle::~NativeA32DspHle() = default;
NativeA32DspHle::NativeA32DspHle(NativeA32DspHle&&) noexcept = default;
NativeA32DspHle& NativeA32DspHle::operator=(NativeA32DspHle&&) noexcept = default;

std::span<const NativeA32DspPhysicalRegion> NativeA32DspHle::PhysicalRegions() const noexcept {
    return impl->physical_regions;
}

// A failure before the voices run leaves them, the mixers and out unchanged. The voices advance
// once per successful input read, so calling this twice for one audio frame would play ahead.
bool NativeA32DspHle::ProcessFrame(const NativeDspMemoryAccess& access, std::vector<std::int16_t>& out,
                                   std::string* error) {
    if (!access.read || !access.write || !access.resolve) {
        Fail(error, "native DSP memory contract is incomplete");
        return false;
    }
    Impl& s = *impl;
    // The frame counters alone decide which region is read. Of that region only the blocks the frame
    // reads are copied in; of the other one nothing. The rest of each working copy is never used.
    std::array<std::uint16_t, 2> counters{};
    if (!access.read(RegionAddress(0) + kFrameCounterOffset, Bytes(counters[0])) ||
        !access.read(RegionAddress(1) + kFrameCounterOffset, Bytes(counters[1]))) {
        Fail(error, "native DSP shared memory is not mapped");
        return false;
    }
    const std::size_t read_index = SelectNativeDspReadRegion(counters[0], counters[1]);
    // The answers go to the region that was not read, so with read_index 0 the statuses and
    // samples land in region 1.
    const std::size_t write_index = 1 - read_index;
    DspSharedRegion& read = s.shared_regions[read_index];
    DspSharedRegion& write = s.shared_regions[write_index];
    if (!access.read(RegionAddress(read_index) + kInputBegin, Block(read, kInputBegin, kInputEnd))) {
        Fail(error, "native DSP shared memory is not mapped");
        return false;
    }

    s.active_access = &access;
    // The destructor clears the pointer on every way out, exceptions included, so no voice can
    // reach the caller's access object after this call ends.
    struct Detach {
        Impl& s;
        ~Detach() { s.active_access = nullptr; }
    } detach{s};

    // The voices add into the mixes, so sums left from the previous frame would be heard again
    // without this.
    for (AudioCore::QuadBuffer32& mix : s.mixes) {
        mix = {};
    }
    // Every voice must tick before MixAllSources, which reads the frames the ticks produce. A tick
    // also clears the dirty words in the read copy and consumes the voice's buffer-update flag, so
    // its returned status must be kept.
    for (std::size_t i = 0; i < kDspSourceCount; ++i) {
        write.source_statuses.status[i] =
            s.sources[i].Tick(read.source_configurations.config[i], read.adpcm_coefficients.coeff[i]);
    }
    AudioCore::HLE::MixAllSources(s.sources, s.mixes);
    // Aux samples returned by the guest come from the read region, while new sends go into the
    // other region's copy. The mixes must be complete by now.
    write.dsp_status =
        s.mixers.Tick(read.dsp_configuration, read.intermediate_mix_samples, write.intermediate_mix_samples, s.mixes);

    const AudioCore::StereoBuffer16& frame = s.mixers.CurrentFrame();
    if (out.capacity() - out.size() < kValuesPerFrame) {
        out.reserve(out.size() + kValuesPerFrame);
    }
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        out.push_back(frame[i][0]);
        out.push_back(frame[i][1]);
        write.final_samples.pcm16[i] = frame[i];
    }

    // Only what the frame changed goes back. In the read region those are the dirty words, which were
    // cleared while it was applied: they lie in the DSP configuration and the voices' configurations.
    // In the other region they are the blocks the frame answers in, each of which it wrote whole.
    const std::uint32_t read_base = RegionAddress(read_index);
    const std::uint32_t write_base = RegionAddress(write_index);
    // The chain stops at the first write that fails, and blocks already written stay in guest
    // memory.
    bool written =
        access.write(read_base + kDspConfigurationBegin, Block(read, kDspConfigurationBegin, kDspConfigurationEnd)) &&
        access.write(read_base + kSourceConfigurationsBegin,
                     Block(read, kSourceConfigurationsBegin, kSourceConfigurationsEnd)) &&
        access.write(write_base + kDspStatusBegin, Block(write, kDspStatusBegin, kDspStatusEnd)) &&
        access.write(write_base + kFinalSamplesBegin, Block(write, kFinalSamplesBegin, kSourceStatusesEnd));
    // The enable flags are those in force after this frame's mixer tick. A bus that is off has its
    // set skipped, so the guest's bytes there stay untouched. Bus 1 starts one Set after
    // kAuxSamplesBegin.
    for (std::size_t bus = 0; written && bus < 2; ++bus) {
        if (s.mixers.State().aux_bus_enable[bus]) {
            const std::size_t begin = kAuxSamplesBegin + bus * sizeof(IntermediateMixSamples::Set);
            const std::size_t end = begin + sizeof(IntermediateMixSamples::Set);
            written = access.write(write_base + static_cast<std::uint32_t>(begin), Block(write, begin, end));
        }
    }
    // By now the voices and mixers have advanced and out already holds the 320 new values, so
    // false here does not undo the frame.
    if (!written) {
        Fail(error, "native DSP shared memory is not writable");
        return false;
    }
    return true;
}

// Wraps the guest memory in the three callbacks and runs the other overload. The callbacks hold
// references to memory and to the map, which is sound because access lives only for this call.
bool NativeA32DspHle::ProcessFrame(NativeA32Memory& memory, std::vector<std::int16_t>& out, std::string* error) {
    NativeDspMemoryAccess access;
    access.read = [&memory](std::uint32_t address, std::span<std::uint8_t> bytes) {
        return memory.ReadBytes(address, bytes);
    };
    access.write = [&memory](std::uint32_t address, std::span<const std::uint8_t> bytes) {
        return memory.WriteBytes(address, bytes);
    };
    const std::vector<NativeA32DspPhysicalRegion>& regions = impl->physical_regions;
    access.resolve = [&memory, &regions](std::uint32_t physical_address, std::size_t size) -> const std::uint8_t* {
        for (const NativeA32DspPhysicalRegion& region : regions) {
            // Skipping regions that start above the address keeps the unsigned subtraction below
            // from wrapping.
            if (region.physical_address > physical_address) {
                continue;
            }
            const std::uint64_t offset = physical_address - region.physical_address;
            // The whole request must fit in one region. With size 0x1000 and offset 0xFF0, 0x10
            // bytes fit and 0x11 do not. Testing the offset first keeps the subtraction from
            // wrapping, and comparing the remainder avoids an overflowing sum of offset and size.
            if (offset < region.size && region.size - offset >= size) {
                // The distance into the region is the same on both sides: physical 0x20000100 lies
                // 0x100 past the linear heap's guest base.
                const auto guest = static_cast<std::uint32_t>(offset + region.virtual_address);
                return memory.SynchronousReadView(guest, size).data();
            }
        }
        // A range that straddles two entries also ends here, since entries are never joined.
        return nullptr;
    };
    return ProcessFrame(access, out, error);
}

}  // namespace WexorNativeGame
