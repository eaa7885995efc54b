#include "runtime/services/dsp/NativeA32DspHle.h"

#include <cstring>
#include <utility>

#include "runtime/guest/NativeA32Memory.h"
#include "runtime/services/NativeA32ProcessImageManifest.h"
#include "runtime/services/dsp/NativeA32DspHleImpl.h"

namespace WexorNativeGame {

namespace {

using AudioCore::HLE::DspSharedRegion;
using AudioCore::HLE::kDspRegion0Address;
using AudioCore::HLE::kDspRegion1Address;
using AudioCore::HLE::kDspRegionSize;
using AudioCore::HLE::kDspSourceCount;

constexpr std::uint32_t kLinearHeapPhysicalAddress = 0x20000000;
constexpr std::uint32_t kVramPhysicalAddress = 0x18000000;
constexpr const char* kVramRegionName = "dmr_vram";

void SetError(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
}

std::span<std::uint8_t> Bytes(DspSharedRegion& region) {
    return {reinterpret_cast<std::uint8_t*>(&region), kDspRegionSize};
}

constexpr std::uint32_t RegionAddress(std::size_t index) {
    return index == 0 ? kDspRegion0Address : kDspRegion1Address;
}

} // namespace

std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest& manifest) {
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

NativeA32DspHle::~NativeA32DspHle() = default;
NativeA32DspHle::NativeA32DspHle(NativeA32DspHle&&) noexcept = default;
NativeA32DspHle& NativeA32DspHle::operator=(NativeA32DspHle&&) noexcept = default;

std::span<const NativeA32DspPhysicalRegion> NativeA32DspHle::PhysicalRegions() const noexcept {
    return impl->physical_regions;
}

bool NativeA32DspHle::ProcessFrame(const NativeDspMemoryAccess& access, std::vector<std::int16_t>& out,
                                   std::string* error) {
    if (!access.read || !access.write || !access.resolve) {
        SetError(error, "native DSP memory contract is incomplete");
        return false;
    }
    Impl& s = *impl;
    // A successful read fills the whole copy, so the copies need no clearing between frames.
    if (!access.read(kDspRegion0Address, Bytes(s.shared_regions[0])) ||
        !access.read(kDspRegion1Address, Bytes(s.shared_regions[1]))) {
        SetError(error, "native DSP shared memory is not mapped");
        return false;
    }

    s.active_access = &access;
    struct Detach {
        Impl& s;
        ~Detach() { s.active_access = nullptr; }
    } detach{s};

    const std::size_t read_index =
        SelectNativeDspReadRegion(s.shared_regions[0].frame_counter, s.shared_regions[1].frame_counter);
    const std::size_t write_index = 1 - read_index;
    DspSharedRegion& read = s.shared_regions[read_index];
    DspSharedRegion& write = s.shared_regions[write_index];

    for (AudioCore::QuadBuffer32& mix : s.mixes) {
        mix = {};
    }
    for (std::size_t i = 0; i < kDspSourceCount; ++i) {
        AudioCore::HLE::Source& source = s.sources[i];
        write.source_statuses.status[i] =
            source.Tick(read.source_configurations.config[i], read.adpcm_coefficients.coeff[i]);
        source.MixIntoAll(s.mixes);
    }
    write.dsp_status = s.mixers.Tick(read.dsp_configuration, read.intermediate_mix_samples,
                                     write.intermediate_mix_samples, s.mixes);

    const AudioCore::StereoBuffer16& frame = s.mixers.CurrentFrame();
    if (out.capacity() - out.size() < kValuesPerFrame) {
        out.reserve(out.size() + kValuesPerFrame);
    }
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        out.push_back(frame[i][0]);
        out.push_back(frame[i][1]);
        write.final_samples.pcm16[i] = frame[i];
    }

    // The read region goes back too: its dirty words were cleared while it was applied.
    if (!access.write(RegionAddress(read_index), Bytes(read)) ||
        !access.write(RegionAddress(write_index), Bytes(write))) {
        SetError(error, "native DSP shared memory is not writable");
        return false;
    }
    return true;
}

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
            if (region.physical_address > physical_address) {
                continue;
            }
            const std::uint64_t offset = physical_address - region.physical_address;
            if (offset < region.size && region.size - offset >= size) {
                const auto guest = static_cast<std::uint32_t>(offset + region.virtual_address);
                return memory.SynchronousReadView(guest, size).data();
            }
        }
        return nullptr;
    };
    return ProcessFrame(access, out, error);
}

} // namespace WexorNativeGame
