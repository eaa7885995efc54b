#pragma once

// The console's audio DSP at high level over guest memory: the map of DSP physical addresses, the memory
// access one frame needs, and the emulation that runs a frame at a time and keeps a state document.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

class NativeA32Memory;
struct NativeA32ProcessImageManifest;

// One entry of the map from the DSP's physical addresses to guest addresses.
struct NativeA32DspPhysicalRegion {
    std::uint32_t physical_address = 0;
    std::uint32_t virtual_address = 0;
    std::uint64_t size = 0;

    friend bool operator==(const NativeA32DspPhysicalRegion&, const NativeA32DspPhysicalRegion&) = default;
};

// How one frame reaches guest memory. Complete only when all three callbacks are set.
struct NativeDspMemoryAccess {
    // Fills the span from guest memory; false when the range is not mapped.
    std::function<bool(std::uint32_t address, std::span<std::uint8_t> bytes)> read;
    // Stores the span into guest memory; false when the range is not mapped or not writable.
    std::function<bool(std::uint32_t address, std::span<const std::uint8_t> bytes)> write;
    // Direct read access to size bytes of sample data at a DSP physical address, or null.
    std::function<const std::uint8_t*(std::uint32_t physical_address, std::size_t size)> resolve;
};

// The linear heap at physical 0x20000000, then the first "dmr_vram" system region at 0x18000000.
std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest& manifest);

// Which of the two shared regions the guest filled last, by their frame counters: 0 or 1.
std::size_t SelectNativeDspReadRegion(std::uint16_t counter0, std::uint16_t counter1) noexcept;

// The console's audio DSP at high level: once per audio frame it reads the guest's shared-memory
// structures, runs the 24 voices and the final mix, writes statuses back and yields 160 stereo samples.
// No lock: callers serialise every call.
class NativeA32DspHle {
public:
    static constexpr std::size_t kSamplesPerFrame = 160;
    static constexpr std::size_t kValuesPerFrame = 2 * kSamplesPerFrame;

    explicit NativeA32DspHle(std::vector<NativeA32DspPhysicalRegion> physical_regions);
    ~NativeA32DspHle();
    // A moved-from driver may only be destroyed or assigned to.
    NativeA32DspHle(NativeA32DspHle&&) noexcept;
    NativeA32DspHle& operator=(NativeA32DspHle&&) noexcept;
    NativeA32DspHle(const NativeA32DspHle&) = delete;
    NativeA32DspHle& operator=(const NativeA32DspHle&) = delete;

    std::span<const NativeA32DspPhysicalRegion> PhysicalRegions() const noexcept;

    // Appends the frame's 320 values (left before right) to out. Errors go to error when it is non-null.
    bool ProcessFrame(const NativeDspMemoryAccess& access, std::vector<std::int16_t>& out, std::string* error);
    bool ProcessFrame(NativeA32Memory& memory, std::vector<std::int16_t>& out, std::string* error);

    nlohmann::json CaptureState() const;
    // Replaces every voice and the mixers, or nothing at all.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace WexorNativeGame
