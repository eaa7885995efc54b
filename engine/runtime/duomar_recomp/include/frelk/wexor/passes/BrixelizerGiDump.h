#pragma once
// The Brixelizer GI pass's developer dump: a folder (WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP) and the frame to
// capture (WEXOR_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME, default 300), and once a capture was taken the pass's
// inputs copied into a host-visible staging buffer, described by parts. The writer puts each part into
// "<folder>/brix_<part>.bin" and a description into "<folder>/brix_dump.json". In this build no Execute
// captures, so the writer is never reached from the pass.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

struct BrixelizerGiDumpPart {
    std::string name;  // one of the pass's own part names: lower-case letters, digits and '_'
    std::string description;
    std::uint64_t offset = 0;  // in the staging buffer
    std::uint64_t bytes = 0;
};

struct BrixelizerGiDumpState {
    static constexpr std::uint64_t kDefaultFrame = 300;

    std::string directory;
    std::uint64_t targetFrame = kDefaultFrame;
    bool captured = false;
    std::uint64_t capturedFrame = 0;
    // The staging copy; nothing in this build creates it.
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    std::uint64_t stagingBytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GlobalIlluminationResolution resolution = GlobalIlluminationResolution::Half;
    std::array<float, 3> environment{};
    std::array<float, 4> sourceWeights{};
    std::array<float, 16> worldFromViewColumnMajor{};
    std::vector<BrixelizerGiDumpPart> parts;
};

// The dump state the two variables ask for (null: unset): none without a folder or with an empty one;
// the frame is a whole base-10 unsigned 64-bit number, anything else keeps 300.
std::optional<BrixelizerGiDumpState> ParseBrixelizerGiDump(const char* directory, const char* frame);
// The same from the process environment; prints "KESTROWE_GLOBAL_ILLUMINATION developer dump=<folder>
// frame=<frame>" to standard error when a state is made.
std::optional<BrixelizerGiDumpState> BrixelizerGiDumpFromEnvironment();

// Writes a captured dump from `staging` (the mapped staging buffer), creating the folder; returns whether
// every file was written. Parts with a foreign name or outside the staging buffer are left out and make
// the result false. Prints the "KESTROWE_GLOBAL_ILLUMINATION dump" line to standard error.
bool WriteBrixelizerGiDump(const BrixelizerGiDumpState& state, const std::uint8_t* staging);

// The text of "brix_dump.json" for a state (numbers with nine significant digits).
std::string BrixelizerGiDumpDescription(const BrixelizerGiDumpState& state);

}  // namespace Frelk::Wexor
