// The colour-source mask of a combiner program.
#include "frelk/backends/vulkan/PicaTevColorSourceMask.h"

namespace Frelk::RendererDuomar {

namespace {

constexpr std::uint32_t kSourcePrevious = 15;
constexpr std::uint32_t kSourcePreviousBuffer = 13;

int ArgumentCount(std::uint32_t operation) {
    switch (operation) {
        case 0:  // replace
            return 1;
        case 4:  // interpolate
        case 8:  // multiply then add
        case 9:  // add then multiply
            return 3;
        default:
            return 2;
    }
}

}  // namespace

std::uint16_t PicaTevColorSourceMask(const std::array<PicaTevStageWords, 6>& stages, const PicaTevStageWords& control) {
    // buffer[k + 1] is B(k): what the combiner buffer holds after stage k; buffer[0] is B(-1).
    std::array<std::uint16_t, 5> buffer{};
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const std::uint16_t seen = i >= 2 ? buffer[i - 1] : 0;  // B(i - 2)
        const int arguments = ArgumentCount(stages[i][2] & 0xF);
        std::uint16_t mask = 0;
        for (int a = 0; a < arguments; ++a) {
            const std::uint32_t source = (stages[i][0] >> (4 * a)) & 0xF;
            if (source == kSourcePrevious) {
                mask |= previous;
            } else if (source == kSourcePreviousBuffer) {
                mask |= seen;
            } else {
                mask |= static_cast<std::uint16_t>(1u << source);
            }
        }
        if (i < 4) {
            buffer[i + 1] = (control[0] >> (8 + i)) & 1u ? mask : buffer[i];
        }
        previous = mask;
    }
    return previous;
}

}  // namespace Frelk::RendererDuomar
