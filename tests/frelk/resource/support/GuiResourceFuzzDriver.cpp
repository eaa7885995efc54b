/*
 * Feeds one block of bytes to the texture, font and GUI image factories through a shared loader
 * and aborts when a loaded resource breaks its promise about pointer or size.
 * RunGuiResourceFuzzInput runs the three checks in turn on the same input. Each check wraps the
 * bytes in its own in-memory file, loads it, and inspects what comes back. Standard exceptions end
 * only the check that raised them.
 */
#include "tests/frelk/resource/support/GuiResourceFuzzDriver.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "frelk/resource/Texture.h"
#include "vuri/resource/File.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/factory/GuiResourceFactories.h"
#include "vuri/resource/type/Font.h"
#include "vuri/resource/type/GuiTexture.h"

namespace Frelk::Testing {
namespace {

// Aborts instead of throwing, because RunGuiResourceFuzzInput swallows standard exceptions and
// would hide a broken promise. Unlike assert, it also works in builds that define NDEBUG.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Built on the first call and reused for every later input, so the factories are registered once.
// The loader is never deleted, which keeps it out of destruction order at exit.
Vuri::ResourceLoader& Loader() {
    static Vuri::ResourceLoader* loader = [] {
        auto* made = new Vuri::ResourceLoader();
        const uint32_t binary = static_cast<uint32_t>(Vuri::ResourceFormat::Binary);
        const uint32_t vtex = Vuri::ResourceTypeCode("VTEX");
        made->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryTextureV0>(), binary, "Texture", vtex, 0);
        made->RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryTextureV1>(), binary, "Texture", vtex, 1);
        made->RegisterResourceFactory(std::make_shared<Vuri::ResourceFactoryBinaryFontV0>(), binary, "Font",
                                      Vuri::ResourceTypeCode("FONT"), 0);
        made->RegisterResourceFactory(std::make_shared<Vuri::ResourceFactoryBinaryGuiTextureV0>(), binary, "GuiTexture",
                                      Vuri::ResourceTypeCode("GTEX"), 0);
        return made;
    }();
    return *loader;
}

// Copies the input into a vector of exactly that size, so the file owns its bytes and the caller's
// buffer is left unchanged. A size of 0 gives a loaded file with an empty buffer.
std::shared_ptr<Vuri::File> FileOf(const uint8_t* data, size_t size) {
    auto file = std::make_shared<Vuri::File>();
    file->Buffer = std::make_shared<std::vector<char>>(data, data + size);
    file->IsLoaded = true;
    return file;
}

// Names the type for bytes that carry no resource header. Version 0 matches the only version
// registered for fonts and GUI images.
std::shared_ptr<Vuri::ResourceInitData> InitData(uint32_t type) {
    auto initData = std::make_shared<Vuri::ResourceInitData>();
    initData->Type = type;
    initData->ResourceVersion = 0;
    return initData;
}

void CheckTexture(const uint8_t* data, size_t size) {
    // The header's type is forced to VTEX (version from the input), so every input reaches a texture factory.
    std::vector<uint8_t> bytes(data, data + size);
    // The edits below reach up to byte 11, so shorter inputs go to the loader as they are.
    if (bytes.size() >= 12) {
        const uint32_t vtex = Vuri::ResourceTypeCode("VTEX");
        std::memcpy(bytes.data() + 4, &vtex, 4);
        bytes[0] = 0;
        // Keeps the lowest bit and, with the next three bytes cleared, leaves a little-endian
        // version of 0 or 1, the two registered ones. An input byte of 7 becomes 1.
        bytes[8] &= 1;
        bytes[9] = bytes[10] = bytes[11] = 0;
    }
    const auto file = FileOf(bytes.data(), bytes.size());
    const auto texture = std::dynamic_pointer_cast<Texture>(Loader().LoadResource("fuzz.vtex", file));
    if (texture == nullptr) {
        return;
    }
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(file->Buffer->data());
    // The local file pointer keeps the buffer alive for these comparisons. The end may equal the
    // buffer's end, which an empty image or one that fills the file needs.
    Require(texture->GetPointer() >= begin);
    Require(texture->GetPointer() + texture->GetPointerSize() <= begin + file->Buffer->size());
}

void CheckFont(const uint8_t* data, size_t size) {
    const auto font = std::dynamic_pointer_cast<Vuri::Font>(
        Loader().LoadResource("fuzz.ttf", FileOf(data, size), InitData(Vuri::ResourceTypeCode("FONT"))));
    // Any bytes must load as a font, since nothing is decoded here: the content has to come back
    // unchanged. Testing for size 0 first avoids calling memcmp with a pointer that may be null.
    Require(font != nullptr && font->GetPointerSize() == size &&
            (size == 0 || std::memcmp(font->GetPointer(), data, size) == 0));
}

void CheckGuiTexture(const uint8_t* data, size_t size) {
    const auto texture = std::dynamic_pointer_cast<Vuri::GuiTexture>(
        Loader().LoadResource("fuzz.png", FileOf(data, size), InitData(Vuri::ResourceTypeCode("GTEX"))));
    if (texture == nullptr) {
        return;
    }
    // Widened before multiplying, so the product isn't computed in the narrower type. Four bytes
    // per pixel make a 2 x 2 image 16 bytes.
    const size_t expected =
        static_cast<size_t>(texture->Metadata.Width) * static_cast<size_t>(texture->Metadata.Height) * 4;
    // Must come before the read below: with a zero dimension, expected - 1 would wrap to a huge
    // index.
    Require(texture->Metadata.Width > 0 && texture->Metadata.Height > 0 && texture->GetPointerSize() == expected);
    // Touch the last pixel: the decoder's buffer must be that large.
    volatile uint8_t last = static_cast<uint8_t*>(texture->GetPointer())[expected - 1];
    (void)last;
}

}  // namespace

void RunGuiResourceFuzzInput(const uint8_t* data, size_t size) {
    // A read past the end of the file is reported to the loader's caller as an exception of the standard
    // library: an allowed outcome, like an empty pointer.
    for (void (*check)(const uint8_t*, size_t) : {CheckTexture, CheckFont, CheckGuiTexture}) {
        // The try block sits inside the loop, so an exception from one check still lets the
        // following ones see the input.
        try {
            check(data, size);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
// Built only when WEXOR_LIBFUZZER_ENTRY is defined, so ordinary test programs link the driver
// without it. C linkage is needed for libFuzzer to find the function by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Frelk::Testing::RunGuiResourceFuzzInput(data, size);
    return 0;
}
#endif
