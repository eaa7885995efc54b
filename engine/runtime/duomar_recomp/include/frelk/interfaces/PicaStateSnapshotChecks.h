#pragma once

// The invariants of the backend state snapshots (PicaRenderTypes.h), checked before anything is sized or
// uploaded from them. Snapshots arrive from savestate files, so every size is computed in 64 bits with
// overflow checks and compared with the payload actually held. Each check returns false with one message
// naming the first broken invariant, or true when the record is sound.

#include <string>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

// A non-empty image of 1 to 32 mip levels whose pixel bytes hold the whole chain; format 1 (a shadow
// image) only for a single-level PICA shadow texture that is no replacement; a copy producer with a
// completion id, a source of 1..65535 pixels a side in colour format 0..4, encoding 0..2, and 1 to 4,096
// non-empty spans inside the source whose destinations ascend without overlapping.
bool CheckPicaTextureCacheEntrySnapshot(const PicaTextureCacheEntrySnapshot& entry, std::string* error);

// The copy producer part of that check alone, for an entry that has one: a completion id, the source,
// the encoding and the spans.
bool CheckPicaTextureCopyProducer(const PicaTextureCacheEntrySnapshot& entry, std::string* error);

// Sample count 1; a non-empty image, of the framebuffer's size when stored at render scale 0; colour of
// width x height x 4 bytes; the five guides all absent at render scale 0 and all present at their sizes
// otherwise (x 8 for the rigid motion guide); depth and stencil absent or one value per pixel, depth in 0..1.
bool CheckPicaRenderTargetColorSnapshot(const PicaRenderTargetColorSnapshot& target, std::string* error);

// Colour of width x height x 4 bytes (a non-empty image) when initialized, no colour otherwise.
bool CheckPicaDisplayImageColorSnapshot(const PicaDisplayImageColorSnapshot& image, std::string* error);

// Every display image by its check, and a persistent scanout of presentation mode 0 or 1.
bool CheckPicaPresentationStateSnapshot(const PicaPresentationStateSnapshot& snapshot, std::string* error);

}  // namespace Frelk::RendererDuomar
