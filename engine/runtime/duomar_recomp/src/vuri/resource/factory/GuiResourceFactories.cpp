/*
 * Turns loaded files into font and GUI texture resources. Both readers first put the file through
 * FileHasValidFormatAndReader and then check its size, and a null result tells the caller that a
 * check or the decoding failed. A font is a raw copy of the bytes taken through the file's
 * BinaryReader, while a texture is decoded by stb_image straight from the file buffer. The decoded
 * pixels belong to the texture, whose destructor gives them back to stb_image.
 */
#include "vuri/resource/factory/GuiResourceFactories.h"

#include <climits>

#include <spdlog/spdlog.h>
#include <stb_image.h>

#include "vuri/resource/File.h"
#include "vuri/resource/type/Font.h"
#include "vuri/resource/type/GuiTexture.h"

namespace Vuri {

GuiTexture::~GuiTexture() {
    // The pixels come from stbi_load_from_memory, so they go back through stb_image's own free.
    // Null, as left by a failed decode, is accepted.
    stbi_image_free(Data);
}

std::shared_ptr<IResource> ResourceFactoryBinaryFontV0::ReadResource(std::shared_ptr<File> file,
                                                                     std::shared_ptr<ResourceInitData> initData) {
    if (!FileHasValidFormatAndReader(file, initData)) {
        return nullptr;
    }
    const auto reader = std::get<std::shared_ptr<BinaryReader>>(file->Reader);
    const size_t size = file->Buffer == nullptr ? 0 : file->Buffer->size();
    // Fonts come from user archives: one loaded with a resource header would make the copy of the whole
    // buffer run past its end.
    if (reader->GetBaseAddress() != 0 || size > static_cast<size_t>(INT32_MAX)) {
        SPDLOG_ERROR("Font {} must be read without a resource header", initData->Path);
        return nullptr;
    }
    auto font = std::make_shared<Font>(initData);
    font->DataSize = size;
    font->Data = std::make_unique<char[]>(size);
    // An empty font is still a valid result, with DataSize 0 and nothing read.
    if (size != 0) {
        reader->Read(font->Data.get(), static_cast<int32_t>(size));
    }
    return font;
}

std::shared_ptr<IResource> ResourceFactoryBinaryGuiTextureV0::ReadResource(std::shared_ptr<File> file,
                                                                           std::shared_ptr<ResourceInitData> initData) {
    if (!FileHasValidFormatAndReader(file, initData)) {
        return nullptr;
    }
    const size_t size = file->Buffer == nullptr ? 0 : file->Buffer->size();
    // stb_image takes the length as an int, so a larger buffer has to be refused before the cast
    // below.
    if (size == 0 || size > static_cast<size_t>(INT_MAX)) {
        SPDLOG_ERROR("Error loading imgui texture {}", size == 0 ? "empty file" : "file too large");
        return nullptr;
    }
    auto texture = std::make_shared<GuiTexture>(initData);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for four channels whatever the image holds; channels only receives the
    // count stored in the file.
    texture->Data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file->Buffer->data()),
                                          static_cast<int>(size), &width, &height, &channels, 4);
    if (texture->Data == nullptr) {
        SPDLOG_ERROR("Error loading imgui texture {}", stbi_failure_reason());
        return nullptr;
    }
    texture->Metadata.Width = width;
    texture->Metadata.Height = height;
    // Widened before multiplying so the product is not computed in int. A 256 by 128 image gives
    // 131072 bytes.
    texture->DataSize = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    return texture;
}

}  // namespace Vuri
