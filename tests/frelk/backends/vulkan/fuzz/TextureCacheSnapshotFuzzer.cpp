// libFuzzer entry for the texture cache restore's check: any list of snapshots decoded from the input
// comes back accepted or refused, never as a crash, a hang or an exception; an accepted list holds only
// records whose sizes are within the bounds and whose pixel bytes are exactly what their sizes say, so
// a restore never allocates or uploads beyond them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.h"

namespace {

// Reads the input front to back; past its end every value is 0.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <class T>
    T Next() {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value |= std::uint64_t{position_ < bytes_.size() ? bytes_[position_++] : std::uint8_t{0}} << (8 * i);
        }
        return static_cast<T>(value);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Sides: mostly small, sometimes at or past the bounds, sometimes anything.
std::uint32_t Side(Reader& in) {
    const std::uint8_t kind = in.Next<std::uint8_t>();
    switch (kind & 3) {
        case 0:
            return kind >> 2;
        case 1:
            return 1024u + (kind >> 6) - 1;
        case 2:
            return in.Next<std::uint32_t>();
        default:
            return in.Next<std::uint16_t>() & 0x3F;
    }
}

Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot Entry(Reader& in) {
    Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot entry;
    const std::uint8_t flags = in.Next<std::uint8_t>();
    entry.hasCopyProducer = (flags & 1) != 0;
    entry.customReplacement = (flags & 2) != 0;
    entry.contentHash = in.Next<std::uint8_t>() & 3;  // few distinct keys, so duplicates happen
    entry.physicalAddress = in.Next<std::uint8_t>() & 1;
    entry.sourceWidth = static_cast<std::uint16_t>(Side(in));
    entry.sourceHeight = static_cast<std::uint16_t>(Side(in));
    entry.nativeType = in.Next<std::uint8_t>() & 3;
    entry.nativeWrapS = in.Next<std::uint8_t>() & 0xF;
    entry.nativeWrapT = in.Next<std::uint8_t>() & 0xF;
    entry.imageWidth = Side(in);
    entry.imageHeight = Side(in);
    entry.mipLevels = in.Next<std::uint8_t>() & 0x3F;
    entry.imageFormat = in.Next<std::uint8_t>() & 3;
    entry.copyProducerCompletionId = in.Next<std::uint8_t>();
    entry.copyProducerSourceWidth = Side(in);
    entry.copyProducerSourceHeight = Side(in);
    entry.copyProducerSourceNativeFormat = in.Next<std::uint8_t>() & 7;
    entry.copyProducerColorEncoding = in.Next<std::uint8_t>() & 3;
    const std::uint8_t spans = in.Next<std::uint8_t>() & 3;
    for (std::uint8_t i = 0; i < spans; ++i) {
        entry.copyProducerSpans.push_back(
            {in.Next<std::uint16_t>(), std::uint32_t{i} * 0x1000u + in.Next<std::uint8_t>(), in.Next<std::uint16_t>()});
    }
    // The input chooses how many pixel bytes are held, at most 64 KiB, so sizes and payloads disagree often.
    entry.pixelBytes.resize(in.Next<std::uint16_t>());
    return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(std::span<const std::uint8_t>(data, size));
    const std::uint32_t maxSide = 1u + (in.Next<std::uint16_t>() & 0x3FFF);
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> entries(in.Next<std::uint8_t>() & 7);
    for (auto& entry : entries) {
        entry = Entry(in);
    }
    if (!Frelk::ValidatePicaTextureCacheSnapshots(entries, maxSide, nullptr)) {
        return 0;
    }
    for (const auto& entry : entries) {
        if (entry.imageWidth == 0 || entry.imageHeight == 0 || entry.imageWidth > maxSide ||
            entry.imageHeight > maxSide) {
            std::abort();
        }
        if (entry.hasCopyProducer) {
            if (entry.copyProducerSourceWidth > Frelk::kPicaMaxFramebufferSide ||
                entry.copyProducerSourceHeight > Frelk::kPicaMaxFramebufferSide ||
                entry.pixelBytes.size() != std::uint64_t{entry.imageWidth} * entry.imageHeight * 4) {
                std::abort();
            }
            continue;
        }
        const std::optional<std::uint64_t> chain =
            Frelk::NativePicaDecodedMipChainSize(entry.imageWidth, entry.imageHeight, entry.mipLevels);
        if (!chain || entry.pixelBytes.size() != *chain || entry.customReplacement) {
            std::abort();
        }
    }
    return 0;
}
