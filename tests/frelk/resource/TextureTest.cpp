/*
 * Loads fixture files through a ResourceLoader that has both texture factories registered, then
 * checks the resulting Texture against the bytes of the same file. The loader picks the factory
 * from the version in the file, so one Load path serves version 0 and version 1. The fixture keeps
 * the last file in file_, which lets a test compare pointers into its buffer or drop it on
 * purpose.
 */
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "frelk/resource/Texture.h"
#include "tests/vuri/gui/support/ResourceFiles.h"
#include "vuri/resource/ResourceLoader.h"

namespace {

class TextureTest : public testing::Test {
protected:
    void SetUp() override {
        const uint32_t binary = static_cast<uint32_t>(Vuri::ResourceFormat::Binary);
        const uint32_t vtex = Vuri::ResourceTypeCode("VTEX");
        ASSERT_TRUE(loader_.RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV0>(), binary,
                                                    "Texture", vtex, 0));
        ASSERT_TRUE(loader_.RegisterResourceFactory(std::make_shared<Frelk::ResourceFactoryBinaryTextureV1>(), binary,
                                                    "Texture", vtex, 1));
    }

    // Replaces file_ on each call, so pointer comparisons hold only for the most recent load. A
    // failed load and a resource of another type both come back as null, because the dynamic cast
    // turns either into an empty pointer.
    std::shared_ptr<Frelk::Texture> Load(const std::string& name) {
        file_ = vuri_test::LoadFixtureFile(WEXOR_GUI_RESOURCE_DIR, name);
        return std::dynamic_pointer_cast<Frelk::Texture>(loader_.LoadResource(name, file_));
    }

    Vuri::ResourceLoader loader_;
    std::shared_ptr<Vuri::File> file_;
};

TEST_F(TextureTest, FieldsOfBothVersionsAndImageDataInsideTheFile) {
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t width;
        uint16_t height;
        uint32_t flags;
        float hscale;
        float vscale;
        uint32_t size;
        size_t dataOffset;  // from the file's start
    };
    // The offsets count the 64-byte resource header plus the texture's own fields, 16 bytes in
    // version 0 and 28 in version 1, where the flags and two scales come on top. Image data of a
    // version 1 file thus starts at byte 92.
    const Case cases[] = {
        {"rgba_v0.vtex", 1, 2, 2, 0, 1.0f, 1.0f, 16, 64 + 16},
        {"raw_v1.vtex", 1, 2, 1, 1, 2.0f, 0.5f, 8, 64 + 28},
        {"wide_v1.vtex", 6, 2, 1, 0, 1.0f, 1.0f, 2, 64 + 28},   // 0x10002 x 0x20001 keep the low 16 bits
        {"empty_v0.vtex", 6, 0, 0, 0, 1.0f, 1.0f, 0, 64 + 16},  // points at the end of the fields
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = Load(c.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->Type, c.type);
        EXPECT_EQ(texture->Width, c.width);
        EXPECT_EQ(texture->Height, c.height);
        EXPECT_EQ(texture->Flags, c.flags);
        EXPECT_EQ(texture->HByteScale, c.hscale);
        EXPECT_EQ(texture->VPixelScale, c.vscale);
        EXPECT_EQ(texture->GetPointerSize(), c.size);
        // Equal addresses, not just equal bytes, show that the texture points into the file's
        // buffer instead of a copy.
        EXPECT_EQ(texture->GetPointer(), reinterpret_cast<unsigned char*>(file_->Buffer->data()) + c.dataOffset);
        EXPECT_EQ(texture->GetRawPointer(), texture->GetPointer());
    }
}

TEST_F(TextureTest, TheTextureKeepsTheFileBufferAlive) {
    auto texture = Load("rgba_v0.vtex");
    ASSERT_NE(texture, nullptr);
    // Gives up the fixture's own reference, so the 16 bytes of the 2 x 2 image are read below
    // through the texture alone.
    file_.reset();
    const unsigned char expected[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    EXPECT_EQ(std::memcmp(texture->GetPointer(), expected, sizeof(expected)), 0);
}

TEST_F(TextureTest, BrokenFilesAreRefused) {
    for (const char* name : {"oversized_v0.vtex", "oversized_v1.vtex", "tiny.png"}) {
        EXPECT_EQ(Load(name), nullptr) << name;
    }
    // Fields cut short fail the read itself; the loader lets that reach its caller.
    EXPECT_THROW(Load("truncated_v1.vtex"), std::out_of_range);
}

}  // namespace
