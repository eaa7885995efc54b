#include "frelk/resource/Texture.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "vuri/resource/File.h"

namespace Frelk {

namespace {

// Points the texture at its image data inside the file buffer. Textures come from user archives, so an
// image data size that runs past the buffer's end refuses the file instead of handing out a pointer
// past it.
bool AttachImageData(Texture& texture, const Vuri::File& file, Vuri::BinaryReader& reader) {
    const uint64_t position = reader.GetBaseAddress();
    const uint64_t size = file.Buffer == nullptr ? 0 : file.Buffer->size();
    if (position > size || texture.ImageDataSize > size - position) {
        SPDLOG_ERROR("Texture {} holds {} bytes of image data but only {} follow its fields",
                     texture.GetInitData()->Path, texture.ImageDataSize, size - std::min(position, size));
        return false;
    }
    texture.FileBuffer = file.Buffer;
    texture.ImageData = reinterpret_cast<unsigned char*>(file.Buffer->data()) + position;
    return true;
}

// Type, width and height (stored in 32 bits, of which the texture keeps the low 16); version 1 adds the
// flags and the two scales; then the image data's size, with the data itself following.
std::shared_ptr<Texture> ReadTexture(const Vuri::File& file, std::shared_ptr<Vuri::ResourceInitData> initData,
                                     int version) {
    auto texture = std::make_shared<Texture>(std::move(initData));
    auto& reader = *std::get<std::shared_ptr<Vuri::BinaryReader>>(file.Reader);
    texture->Type = reader.ReadUInt32();
    texture->Width = static_cast<uint16_t>(reader.ReadUInt32());
    texture->Height = static_cast<uint16_t>(reader.ReadUInt32());
    if (version == 1) {
        texture->Flags = reader.ReadUInt32();
        texture->HByteScale = reader.ReadFloat();
        texture->VPixelScale = reader.ReadFloat();
    }
    texture->ImageDataSize = reader.ReadUInt32();
    return AttachImageData(*texture, file, reader) ? texture : nullptr;
}

}  // namespace

Texture::~Texture() {
    if (FileBuffer == nullptr) {
        delete[] ImageData;
    }
}

std::shared_ptr<Vuri::IResource> ResourceFactoryBinaryTextureV0::ReadResource(
    std::shared_ptr<Vuri::File> file, std::shared_ptr<Vuri::ResourceInitData> initData) {
    return FileHasValidFormatAndReader(file, initData) ? ReadTexture(*file, std::move(initData), 0) : nullptr;
}

std::shared_ptr<Vuri::IResource> ResourceFactoryBinaryTextureV1::ReadResource(
    std::shared_ptr<Vuri::File> file, std::shared_ptr<Vuri::ResourceInitData> initData) {
    return FileHasValidFormatAndReader(file, initData) ? ReadTexture(*file, std::move(initData), 1) : nullptr;
}

}  // namespace Frelk
