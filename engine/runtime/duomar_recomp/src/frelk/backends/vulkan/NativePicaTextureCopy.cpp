// The byte geometry of a PICA texture copy and the copy path's read-once switches.
#include "frelk/backends/vulkan/NativePicaTextureCopy.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace Frelk {
namespace {

constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

// Where a range of `bytes` cut into lines of `lineWidth` with `gap` bytes between them ends.
std::uint64_t LineRangeEnd(std::uint32_t start, std::uint32_t bytes, std::uint32_t lineWidth, std::uint32_t gap) {
    return std::uint64_t{start} + bytes + std::uint64_t{gap} * ((bytes - 1) / lineWidth);
}

}  // namespace

NativePicaTextureCopyGeometry PlanNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view) {
    // For a texture copy the four size words hold the line widths and gaps in 16-byte units.
    const std::uint32_t inputGap = std::uint32_t{view.inputHeight} * 16;
    const std::uint32_t outputGap = std::uint32_t{view.outputHeight} * 16;
    NativePicaTextureCopyGeometry geometry;
    geometry.byteCount = view.textureCopyBytes & ~std::uint32_t{15};
    const std::uint32_t size = geometry.byteCount;
    const std::uint32_t inputLine = inputGap != 0 ? std::uint32_t{view.inputWidth} * 16 : size;
    const std::uint32_t outputLine = outputGap != 0 ? std::uint32_t{view.outputWidth} * 16 : size;
    if (size == 0 || inputLine == 0 || outputLine == 0) {
        throw std::runtime_error("raw PICA copy has zero size or strided width");
    }
    geometry.sourceEnd = LineRangeEnd(view.inputAddress, size, inputLine, inputGap);
    geometry.destinationEnd = LineRangeEnd(view.outputAddress, size, outputLine, outputGap);
    if (geometry.sourceEnd > kAddressSpace || geometry.destinationEnd > kAddressSpace) {
        throw std::runtime_error("raw PICA copy wraps physical addresses");
    }
    // Both ends stay within 2^32, so every address below fits 32 bits.
    std::uint32_t source = view.inputAddress;
    std::uint32_t destination = view.outputAddress;
    std::uint32_t inputLeft = inputLine;
    std::uint32_t outputLeft = outputLine;
    for (std::uint32_t left = size; left != 0;) {
        const std::uint32_t piece = std::min({inputLeft, outputLeft, left});
        geometry.spans.push_back({source, destination, piece});
        if (piece == inputLeft) {
            source += piece + inputGap;
            inputLeft = inputLine;
        } else {
            source += piece;
            inputLeft -= piece;
        }
        if (piece == outputLeft) {
            destination += piece + outputGap;
            outputLeft = outputLine;
        } else {
            destination += piece;
            outputLeft -= piece;
        }
        left -= piece;
    }
    return geometry;
}

std::uint32_t NativePicaColorBytesPerPixel(std::uint8_t format) {
    return format == 0 ? 4 : format == 1 ? 3 : 2;
}

bool NativePicaTextureCopyVerification() {
    static const bool verification = std::getenv("KESTROWE_RAW_COPY_ENCODE_VERIFY") != nullptr;
    return verification;
}

const std::string& GpuTextureCopyDumpPrefix() {
    static const std::string prefix = [] {
        const char* value = std::getenv("KESTROWE_GPU_COPY_DUMP");
        return std::string(value != nullptr ? value : "");
    }();
    return prefix;
}

}  // namespace Frelk
