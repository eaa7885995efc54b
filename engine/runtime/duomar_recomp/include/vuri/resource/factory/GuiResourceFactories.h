#pragma once
// Factories of the GUI's own resources. Both are requested with init data the caller supplies, so the
// file has no resource header and the reader starts at its first byte.
//
// Font ("FONT", version 0): the whole file, copied. A file whose reader does not start at the first byte
// is refused (empty pointer), because the copy would read past the end of the buffer.
// GuiTexture ("GTEX", version 0): the whole file decoded to RGBA; an undecodable file is logged with the
// decoder's reason and refused.
#include "vuri/resource/ResourceFactory.h"

namespace Vuri {

class ResourceFactoryBinaryFontV0 final : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

class ResourceFactoryBinaryGuiTextureV0 final : public ResourceFactoryBinary {
public:
    std::shared_ptr<IResource> ReadResource(std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData) override;
};

}  // namespace Vuri
