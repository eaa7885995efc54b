#pragma once

// The DSP driver's private state, shared by its frame and state-document translation units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/Mixers.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/dsp/Source.h"

namespace WexorNativeGame {

struct NativeA32DspHle::Impl {
    std::vector<NativeA32DspPhysicalRegion> physical_regions;  // fixed at construction
    std::vector<AudioCore::HLE::Source> sources;               // ids 0 to 23
    AudioCore::HLE::Mixers mixers;
    const NativeDspMemoryAccess* active_access = nullptr;  // only while a frame runs

    // Per-frame working copies, kept here so a frame allocates nothing.
    std::array<AudioCore::HLE::DspSharedRegion, 2> shared_regions{};
    std::array<AudioCore::QuadBuffer32, 3> mixes{};

    // The sample-data resolver every source carries: the attached contract's, or nothing.
    const std::uint8_t* Resolve(std::uint32_t physical_address, std::size_t size) const;
    // 24 fresh sources, ids 0 to 23, each bound to this driver's resolver.
    std::vector<AudioCore::HLE::Source> MakeSources();
};

}  // namespace WexorNativeGame
