#pragma once
// A PICA texture copy done on the GPU side: the byte spans the copy cuts its lines into, the byte range
// of a render target, which copies owe the guest its bytes, the counts and timers of the submission,
// and the process-wide developer switches of the copy path (the verification of the GPU encoder against
// the CPU one, the prefix of the diagnostic dumps), each read once.
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

// What a texture copy moves: `byteCount` bytes (the copy size rounded down to 16) in spans that follow the
// source and destination lines, and the ends (one past the last byte, 64-bit) of both ranges.
struct NativePicaTextureCopyGeometry {
    std::uint32_t byteCount = 0;
    std::uint64_t sourceEnd = 0;
    std::uint64_t destinationEnd = 0;
    std::vector<RendererDuomar::PicaRawCopySpan> spans;
};

// Throws std::runtime_error "raw PICA copy has zero size or strided width" for a copy of fewer than 16
// bytes, and "raw PICA copy wraps physical addresses" when either range ends beyond 2^32. Line widths and
// gaps are in 16-byte units; a zero gap makes the whole copy one line. Adjacent spans are not merged.
NativePicaTextureCopyGeometry PlanNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view);

// 4 (RGBA8), 3 (RGB8) and 2 for the 16-bit colour-buffer formats.
std::uint32_t NativePicaColorBytesPerPixel(std::uint8_t format);

// A copy replayed for presentation is no guest work; every copy in the guest's order owns its destination
// bytes, so the guest never misses bytes a copy owes it.
inline bool NativePicaTextureCopyPresentationOnly(const RendererDuomar::PicaDisplayTransferView& view) {
    return view.present;
}
inline bool NativePicaTextureCopyNeedsGuestBytes(const RendererDuomar::PicaDisplayTransferView& view) {
    return !view.present;
}

struct NativePicaTextureCopyStatistics {
    bool verification = false;     // KESTROWE_RAW_COPY_ENCODE_VERIFY is set
    std::uint64_t deliveries = 0;  // copies whose guest bytes were delivered, lazily or at once
    std::uint64_t deferredDeliveries = 0;
    std::uint64_t deferredSpans = 0;
    std::uint64_t gpuWaits = 0;  // encode deliveries that waited for the GPU
    std::uint64_t writes = 0;    // physical-memory writes handed to the guest
    std::uint64_t bytesWritten = 0;
    std::uint64_t verifiedBytes = 0;  // compared between the CPU and the GPU encoder
    std::uint64_t verificationMismatches = 0;
    double gpuWaitMs = 0.0;
    double stagingCopyMs = 0.0;
    double verificationMs = 0.0;
    double continuationMs = 0.0;
    double writeBackMs = 0.0;
};

// Whether the environment variable KESTROWE_RAW_COPY_ENCODE_VERIFY is set at all, read once per process.
bool NativePicaTextureCopyVerification();
// The value of KESTROWE_GPU_COPY_DUMP, read once per process; empty (unset or empty) disables the dumps.
const std::string& GpuTextureCopyDumpPrefix();

}  // namespace Frelk
