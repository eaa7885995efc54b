#pragma once

// The records that cross the PICA render backend interface between the PICA presentation path and a
// rendering backend. Views are borrowed for the duration of one backend call; a backend that keeps
// anything copies it. Records here carry the members the interface's own defaults and callbacks rely
// on; the draw-plan views, the composition sequence and the savestate snapshots grow their remaining
// members with the presentation path that fills them.

#include <cstdint>
#include <optional>
#include <vector>

namespace Frelk::RendererDuomar {

// The only composition sequence layout a backend accepts.
inline constexpr std::uint32_t kPicaCompositionSequenceSchema = 5;

// The ordered composition of one visual frame. Only the layout version is read by the interface.
struct PicaCompositionSequenceView {
    std::uint32_t schema = 0;
};

// One draw inside a composition sequence.
struct PicaCompositionDrawReference {};

// A read-only view of one captured PICA draw with its draw plan.
struct PicaDrawView {};

// A read-only view of one captured display transfer or texture copy, in submission order.
struct PicaDisplayTransferView {
    std::uint64_t completionId = 0;
    std::uint64_t namespaceId = 0;
    std::uint32_t inputAddress = 0;
    std::uint32_t outputAddress = 0;
    std::uint16_t inputWidth = 0;
    std::uint16_t inputHeight = 0;
    std::uint16_t outputWidth = 0;
    std::uint16_t outputHeight = 0;
    std::uint32_t flags = 0;
    bool present = false;
    std::uint8_t presentationMode = 0;
    std::uint32_t textureCopyBytes = 0;  // non-zero: a texture copy
    std::uint64_t afterDrawSubmissionId = 0;
    bool signalInterrupt = false;
};

// A read-only view of one captured memory fill, in submission order.
struct PicaMemoryFillView {
    std::uint64_t namespaceId = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

// The part of a GPU-side texture copy's result that a consumer must take from the GPU.
struct PicaTextureCopyReference {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    std::uint32_t physical_address = 0;
    std::uint32_t byte_count = 0;

    bool operator==(const PicaTextureCopyReference&) const = default;
};

static_assert(sizeof(PicaTextureCopyReference) == 24);

// Savestate record of one entry of a backend's PICA texture cache.
struct PicaTextureCacheEntrySnapshot {};

// Savestate record of one PICA colour render target's contents.
struct PicaRenderTargetColorSnapshot {};

// Savestate record of one display image that holds a presented screen.
struct PicaDisplayImageColorSnapshot {};

// Savestate record of a backend's presentation state. It is empty when it holds no display image and
// no last presented display transfer.
struct PicaPresentationStateSnapshot {
    std::vector<PicaDisplayImageColorSnapshot> displayImages;
    std::optional<PicaDisplayTransferView> persistentScanout;  // the last presented display transfer

    bool Empty() const { return displayImages.empty() && !persistentScanout.has_value(); }
};

// The temporal description of one presented visual sample.
struct PicaFrameTemporalSample {};

// One write to guest physical memory: the bytes are stored in order from the address on.
struct PicaPhysicalMemoryWrite {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// One raw copy between guest physical memory ranges.
struct PicaRawCopySpan {
    std::uint32_t sourceAddress = 0;
    std::uint32_t destinationAddress = 0;
    std::uint32_t byteCount = 0;

    bool operator==(const PicaRawCopySpan&) const = default;
};

}  // namespace Frelk::RendererDuomar
