/*
 * Runs the GUI texture and font factories through a ResourceLoader, as the GUI does, and checks
 * the bytes that come out. SetUp registers both factories for the binary format at version 0, and
 * Load asks for the same version, so the type code alone picks the factory. Load passes init data
 * and the file is then read from its first byte; the last test leaves the init data out to show
 * the difference.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ResourceFiles.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/factory/GuiResourceFactories.h"
#include "vuri/resource/type/Font.h"
#include "vuri/resource/type/GuiTexture.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

class GuiResourceFactoriesTest : public testing::Test {
protected:
    void SetUp() override {
        const uint32_t binary = static_cast<uint32_t>(Vuri::ResourceFormat::Binary);
        ASSERT_TRUE(loader_.RegisterResourceFactory(std::make_shared<Vuri::ResourceFactoryBinaryGuiTextureV0>(), binary,
                                                    "GuiTexture", Vuri::ResourceTypeCode("GTEX"), 0));
        ASSERT_TRUE(loader_.RegisterResourceFactory(std::make_shared<Vuri::ResourceFactoryBinaryFontV0>(), binary,
                                                    "Font", Vuri::ResourceTypeCode("FONT"), 0));
    }

    // As the GUI requests them: with init data, so the file has no resource header.
    std::shared_ptr<Vuri::IResource> Load(std::shared_ptr<Vuri::File> file, const char (&type)[5]) {
        auto initData = std::make_shared<Vuri::ResourceInitData>();
        // The parameter is a reference to five chars, so only a four-character literal with its
        // closing zero compiles.
        initData->Type = Vuri::ResourceTypeCode(type);
        initData->ResourceVersion = 0;
        return loader_.LoadResource("fixture", std::move(file), initData);
    }

    Vuri::ResourceLoader loader_;
};

TEST_F(GuiResourceFactoriesTest, APngBecomesRgbaPixels) {
    const auto texture = std::dynamic_pointer_cast<Vuri::GuiTexture>(
        Load(vuri_test::LoadFixtureFile(WEXOR_GUI_RESOURCE_DIR, "tiny.png"), "GTEX"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Metadata.Width, 2);
    EXPECT_EQ(texture->Metadata.Height, 2);
    // 2 x 2 pixels at 4 bytes each.
    ASSERT_EQ(texture->GetPointerSize(), 16u);
    // Red, green, blue, then white with alpha 128. The white stays 255, so colours are not
    // premultiplied by alpha.
    const unsigned char expected[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    EXPECT_EQ(std::memcmp(texture->GetPointer(), expected, sizeof(expected)), 0);
}

TEST_F(GuiResourceFactoriesTest, UndecodableImagesAreRefused) {
    EXPECT_EQ(Load(vuri_test::LoadFixtureFile(WEXOR_GUI_RESOURCE_DIR, "not_an_image.png"), "GTEX"), nullptr);
    // No Buffer is assigned to this File, and the answer must still be nullptr and not an
    // exception.
    EXPECT_EQ(Load(std::make_shared<Vuri::File>(), "GTEX"), nullptr);
}

TEST_F(GuiResourceFactoriesTest, AFontIsTheWholeFileCopied) {
    auto file = std::make_shared<Vuri::File>();
    file->Buffer = std::make_shared<std::vector<char>>(
        reinterpret_cast<const char*>(SolvaneFrontend::InterfaceBold),
        reinterpret_cast<const char*>(SolvaneFrontend::InterfaceBold) + SolvaneFrontend::kInterfaceBoldBytes);
    const auto font = std::dynamic_pointer_cast<Vuri::Font>(Load(file, "FONT"));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetPointerSize(), SolvaneFrontend::kInterfaceBoldBytes);
    // Different addresses with equal bytes prove a copy, so the font does not point into the
    // file's buffer.
    EXPECT_NE(font->GetPointer(), file->Buffer->data());
    EXPECT_EQ(std::memcmp(font->GetPointer(), SolvaneFrontend::InterfaceBold, SolvaneFrontend::kInterfaceBoldBytes), 0);
}

TEST_F(GuiResourceFactoriesTest, AFontBehindAResourceHeaderIsRefused) {
    // A font file loaded without init data: the reader starts after the 64-byte header.
    auto file = std::make_shared<Vuri::File>();
    // The zeros also give version 0, the one the font factory is registered for. Of the 100 bytes,
    // 36 lie behind the header.
    file->Buffer = std::make_shared<std::vector<char>>(100, '\0');
    const uint32_t font = Vuri::ResourceTypeCode("FONT");
    std::memcpy(file->Buffer->data() + 4, &font, 4);
    EXPECT_EQ(loader_.LoadResource("font-with-header", file), nullptr);
}

}  // namespace
