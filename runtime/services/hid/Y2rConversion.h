#pragma once

// The YUV-to-RGB unit: its settings, the commands that change them, and the conversion of a whole frame
// from guest input buffers into a guest output buffer in every output format, rotation and tiling.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace DmrServices {

struct Y2rBuffer {
    std::uint32_t address = 0;
    std::uint32_t total_size = 0;
    std::uint32_t transfer_unit = 0;
    std::uint32_t gap = 0;
};

enum Y2rBufferIndex : std::uint32_t {
    kY2rBufferY = 0,
    kY2rBufferU = 1,
    kY2rBufferV = 2,
    kY2rBufferYuyv = 3,
    kY2rBufferOutput = 4,
};

struct Y2rState {
    std::uint32_t input = 0;     // 0-4: planar 8-bit 4:2:2, 4:2:0, the same with 16-bit samples, packed YUYV
    std::uint32_t output = 0;    // 0-3: ABGR8888, BGR888, RGBA5551, RGB565
    std::uint32_t rotation = 0;  // 0-3
    std::uint32_t tiled = 0;     // 0 linear, 1 8x8 tiles
    std::uint32_t width = 1024;
    std::uint32_t height = 1024;
    std::uint32_t alpha = 0;
    std::uint32_t spatial_dither = 0;   // kept for the guest only
    std::uint32_t temporal_dither = 0;  // kept for the guest only
    std::uint32_t interrupt = 0;        // kept for the guest only
    std::array<std::int16_t, 8> coefficients{};
    std::array<std::uint16_t, 16> weights{};  // kept for the guest only
    std::array<Y2rBuffer, 5> buffers{};
};

struct Y2rReply {
    bool handled = false;  // false only for command ids outside 1-44
    bool signal_completion = false;
    bool clear_completion = false;
    bool return_event_handle = false;
    std::vector<std::uint32_t> words;  // normal reply words, the result first
};

inline constexpr std::uint32_t kY2rResultError = 0xE0E053FD;

// The unit's four standard coefficient sets, c0..c7.
extern const std::array<std::array<std::int16_t, 8>, 4> kY2rStandardCoefficients;

std::uint32_t Y2rBytesPerPixel(std::uint32_t output_format);

// Runs one command (id = header bits 16-31) with the request's normal parameter words. Command 38 converts
// at once through `memory`.
template <typename Memory>
Y2rReply DispatchY2r(Y2rState& state, Memory& memory, std::uint32_t command_id, std::span<const std::uint32_t> words);

// Converts one frame with the current settings. On failure guest memory keeps what was already written; the
// output buffer is written only after every check passed.
template <typename Memory>
bool ConvertY2r(const Y2rState& state, Memory& memory);

}  // namespace DmrServices
