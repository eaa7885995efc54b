#pragma once
// Where one texture image goes inside an NRI upload buffer, with the device's row-pitch and offset
// alignments, and the copy of its tightly packed rows into that place. Pure functions: an image that does
// not fit, or any arithmetic that would overflow, gives no layout or a refused copy, never a partial one.
#include <cstdint>
#include <optional>
#include <span>

namespace Frelk::Wexor {

struct PicaNriTextureUploadLayout {
    std::uint64_t offset = 0;  // of the image in the upload buffer
    std::uint32_t rowPitch = 0;
    std::uint32_t size = 0;  // height x row pitch, rounded up to the offset alignment
    std::uint64_t end = 0;   // offset + size
};

// Asked with cursor 0 and the largest capacity, the layout tells how big a new upload buffer must be.
std::optional<PicaNriTextureUploadLayout> PlanPicaNriTextureUpload(std::uint64_t cursor, std::uint64_t capacity,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytesPerTexel,
                                                                   std::uint32_t rowAlignment,
                                                                   std::uint32_t offsetAlignment);

// Copies row i of the texels to destination[offset + i x row pitch]; the padding between rows is left as
// it was.
bool PackPicaNriTextureUpload(std::span<const std::uint8_t> texels, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bytesPerTexel, const PicaNriTextureUploadLayout& layout,
                              std::span<std::uint8_t> destination);

}  // namespace Frelk::Wexor
