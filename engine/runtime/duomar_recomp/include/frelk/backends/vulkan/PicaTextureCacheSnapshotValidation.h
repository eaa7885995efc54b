#pragma once
// The check a texture cache restore runs over a savestate's whole list before it changes anything, so a
// restore is all or nothing: the record invariants, then every field the restore decodes (wrap codes,
// level counts, image sizes) and the uniqueness of the cache keys. Sizes come from a file: image sides
// are held to the device's largest 2D image and copy sources to the PICA's 1024 pixels a side before
// anything is allocated, and every byte count is computed in 64 bits.
#include <cstdint>
#include <span>
#include <string>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

// The largest side of a PICA colour buffer, and so of the source of a GPU copy.
inline constexpr std::uint32_t kPicaMaxFramebufferSide = 1024;

// True when every snapshot restores; else false with "native PICA copy producer snapshot is incompatible"
// or "native PICA texture snapshot is incompatible" for the first that does not (error may be null).
bool ValidatePicaTextureCacheSnapshots(std::span<const RendererDuomar::PicaTextureCacheEntrySnapshot> entries,
                                       std::uint32_t maxImageSide, std::string* error);

// The native byte size a restored copy surface records: 4 bytes a pixel for colour format 0, 3 for
// format 1, 2 for the others.
std::uint32_t PicaCopySourceNativeByteSize(std::uint8_t format, std::uint32_t width, std::uint32_t height);

}  // namespace Frelk
