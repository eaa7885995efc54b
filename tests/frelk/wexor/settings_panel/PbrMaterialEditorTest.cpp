// The material editor page in headless frames over the real texture-pack runtime, configured on a
// temporary pack whose materials the document layer saved: choosing a material and the unsaved-changes
// question, the Material tab's controls, ORM channel seeding, the image chooser, creating a material from
// a catalogued texture, the save refusals, and the live preview's revisions.
#include "frelk/wexor/settings_panel/PbrMaterialEditor.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/runtime/duomar_recomp/src/frelk/wexor/settings_panel/PbrMaterialEditorOperations.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"
#include "tests/frelk/wexor/settings_panel/support/PanelHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

namespace fs = std::filesystem;
namespace Ops = PbrMaterialEditorOperations;
using ::Wexor::Renderer::Hex16;
using ::Wexor::Renderer::VavareTexturePackRuntime;
using ::Wexor::Renderer::VavareTextureReplacement;

// Hashes of the two materials saved in each test's pack. Hex16 writes such a value with sixteen
// digits, as in 00000000000000C3 for 0xC3, and that text is both the label in the page's list and
// the start of the descriptor's file name.
constexpr std::uint64_t kFirst = 0xA1;
constexpr std::uint64_t kSecond = 0xB2;

// One instance serves the whole process, so its configuration and preview outlive a test unless
// they are reset.
VavareTexturePackRuntime& Runtime() {
    return VavareTexturePackRuntime::Instance();
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string, not a failure.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A uniform image with four bytes a pixel, each 90; 4 x 4 takes 64 bytes. The width is widened
// first, so the product is computed as size_t and not in 32 bits.
std::shared_ptr<const VavareTextureReplacement> Image(std::uint32_t width, std::uint32_t height) {
    auto image = std::make_shared<VavareTextureReplacement>();
    image->width = width;
    image->height = height;
    image->pixels = std::make_shared<const std::vector<std::uint8_t>>(std::size_t{width} * height * 4, 90);
    return image;
}

// Each test starts with a fresh pack of two materials, fully indexed, and one frame already drawn,
// so the page's state holds the list before the first click.
class PbrMaterialEditorTest : public testing::Test {
protected:
    PbrMaterialEditorTest() {
        fs::create_directories(Root());
        TextureCatalogRuntime::Instance().Clear();
        // Both materials are written before the runtime is configured, so its first indexing finds
        // them.
        SaveMaterial(kFirst, 0.5f);
        SaveMaterial(kSecond, 0.75f);
        Configure(Root());
        harness.Frame();
    }
    ~PbrMaterialEditorTest() override {
        // The runtime and the catalogue outlive the fixture. The preview and the pack are
        // withdrawn here, and pending loads are awaited while the temporary folder still exists,
        // since the members are destroyed only after this body.
        state = {};
        Runtime().SetMaterialPreview(std::nullopt);
        Runtime().Configure({});
        Runtime().WaitForPendingLoads();
        TextureCatalogRuntime::Instance().Clear();
    }

    // Symbolic links in the temporary path are resolved, so the comparisons of path text below do
    // not depend on how the system spells its temporary folder.
    fs::path Root() const { return fs::weakly_canonical(dir_.Path()) / "pack"; }

    // Only the pack folder varies; a test can therefore move to another pack and keep the rest.
    // The wait at the end means that no test goes on with loads still pending.
    void Configure(const fs::path& load) const {
        ::Wexor::Renderer::VavareTexturePackConfiguration configuration;
        configuration.loadCustomTextures = true;
        configuration.titleId = ::Wexor::Renderer::kVavareTitleIdentifier;
        configuration.userDirectory = dir_.Path() / "user";
        configuration.loadDirectory = load;
        configuration.dumpDirectory = dir_.Path() / "dump";
        Runtime().Configure(configuration);
        Runtime().WaitForPendingLoads();
    }

    // A material of the pack, written by the document layer.
    void SaveMaterial(std::uint64_t hash, float roughness) const {
        PbrMaterialDocument document = OpenMaterialDocument(Root(), hash, nullptr);
        document.parameters.roughnessFactor = roughness;
        ASSERT_TRUE(SaveMaterialDocument(document)) << document.status;
    }

    fs::path Descriptor(std::uint64_t hash) const { return Root() / (Hex16(hash) + ".material.json"); }

    // Chooses the material from the page's list.
    void Choose(std::uint64_t hash) {
        // Once a material is open, its hash may appear outside the list as well. Taking the last
        // item with that label picks the entry from the opened list.
        harness.Click("Existing PBR material");
        harness.ClickLast(Hex16(hash));
    }

    bool Disabled(const std::string& label) const {
        const auto item = harness.Find(label);
        // A label that is not on the page fails the test here. Without this check a missing
        // control would pass for an enabled one.
        EXPECT_TRUE(item.has_value()) << label;
        return item && item->disabled;
    }

    // The order of the members matters: the harness draws `state`, so it is declared after it and
    // destroyed before it, and the folder goes last.
    vuri_test::TempDir dir_;
    PbrMaterialEditorState state;
    Testing::PanelHarness harness{[this] { DrawPbrMaterialEditor(state); }};
};

TEST_F(PbrMaterialEditorTest, ChoosingAnotherMaterialWithUnsavedChangesAsksFirst) {
    ASSERT_EQ(state.materials.size(), 2u);
    Choose(kFirst);
    ASSERT_TRUE(state.document);
    EXPECT_EQ(state.document->hash, kFirst);
    EXPECT_FALSE(state.document->dirty);
    EXPECT_EQ(state.document->parameters.roughnessFactor, 0.5f);

    // The open material again: nothing happens, edits stay.
    state.document->parameters.roughnessFactor = 0.3f;
    // Writing to the document directly bypasses the controls, which would normally mark it, so the
    // test sets the flag itself.
    state.document->dirty = true;
    Choose(kFirst);
    EXPECT_EQ(state.document->parameters.roughnessFactor, 0.3f);
    EXPECT_FALSE(state.pendingSelection);
    EXPECT_FALSE(harness.Shows("Save or discard this material before selecting another one."));

    // With unsaved edits the choice is only remembered; the open document stays until the question
    // is answered.
    Choose(kSecond);
    EXPECT_EQ(state.pendingSelection, kSecond);
    EXPECT_TRUE(harness.Shows("Save or discard this material before selecting another one."));
    harness.Click("Keep editing");
    harness.Frame();
    // "Keep editing" drops the remembered choice and nothing else: the document, the 0.3 and the
    // flag are as before.
    EXPECT_FALSE(state.pendingSelection);
    EXPECT_FALSE(harness.Shows("Keep editing"));
    EXPECT_EQ(state.document->hash, kFirst);
    EXPECT_EQ(state.document->parameters.roughnessFactor, 0.3f);
    EXPECT_TRUE(state.document->dirty);

    // A save that fails keeps the question open with its reason.
    const std::string saved = ReadFile(Descriptor(kFirst));
    Choose(kSecond);
    // 9 lies outside the allowed 0..8, so the save that "Save and select" attempts is refused. The
    // selection must then not go ahead, or the edit would be lost.
    state.document->parameters.normalScale = 9.0f;
    harness.Click("Save and select");
    harness.Frame();
    EXPECT_TRUE(harness.Shows("Keep editing"));
    EXPECT_TRUE(harness.Shows("Normal strength must be in 0..8"));
    EXPECT_EQ(state.document->hash, kFirst);

    harness.Click("Discard and select");
    harness.Frame();
    EXPECT_FALSE(harness.Shows("Keep editing"));
    ASSERT_TRUE(state.document);
    EXPECT_EQ(state.document->hash, kSecond);
    EXPECT_FALSE(state.document->dirty);
    // The refused save and the discard have both left the descriptor as it was, byte for byte.
    EXPECT_EQ(ReadFile(Descriptor(kFirst)), saved);

    // "Save and select" that succeeds writes the edit and moves on.
    state.document->parameters.metallicFactor = 0.25f;
    state.document->dirty = true;
    Choose(kFirst);
    harness.Click("Save and select");
    harness.Frame();
    EXPECT_EQ(state.document->hash, kFirst);
    // The edited material is no longer open, so its saved value is looked for in the file's JSON
    // text.
    EXPECT_NE(ReadFile(Descriptor(kSecond)).find("\"metallicFactor\": 0.25"), std::string::npos);
}

TEST_F(PbrMaterialEditorTest, DiscardReopensWithoutAskingAndTheViewIsNeverAnEdit) {
    Choose(kFirst);
    state.document->parameters.roughnessFactor = 0.9f;
    state.document->dirty = true;
    // The button already states the wish to discard, so no question follows. The file's 0.5
    // replaces the 0.9.
    harness.Click("Discard changes / reload");
    EXPECT_FALSE(state.pendingSelection);
    EXPECT_FALSE(harness.Shows("Keep editing"));
    EXPECT_EQ(state.document->parameters.roughnessFactor, 0.5f);
    EXPECT_FALSE(state.document->dirty);

    harness.Click("Material view");
    harness.ClickLast("Surface normals");
    // The view is kept among the material's parameters but only changes how the preview looks, so
    // choosing it leaves the document unmarked. The normal convention below is a real edit and
    // does mark it.
    EXPECT_EQ(state.document->parameters.previewView, 1);
    EXPECT_FALSE(state.document->dirty);
    harness.Click("Normal convention");
    harness.ClickLast("-Y");
    EXPECT_EQ(state.document->parameters.normalConvention, -1.0f);
    EXPECT_TRUE(state.document->dirty);
}

TEST_F(PbrMaterialEditorTest, SeamWidthIsEditedAsAPercentage) {
    Choose(kFirst);
    harness.Click("UV seam softening");
    ASSERT_TRUE(harness.Shows("Seam width (% edge)"));
    // A control-click turns the slider into a text field that holds the number as the slider shows it.
    ImGui::GetIO().KeyCtrl = true;
    harness.Click("Seam width (% edge)");
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_STREQ(GImGui->InputTextState.TextA.Data, "5.00");
    // Ends the text entry. The field would otherwise stay active, and the drag below is meant for
    // the slider.
    ImGui::ClearActiveID();
    // A drag of 3000 pixels runs far past the slider's end, so the result is its limit and not a
    // position: 25 % is stored as 0.25, and the drag back to 0.1 % as 0.001.
    harness.PressAndDrag("Seam width (% edge)", 3000.0f, 4);
    harness.Release();
    EXPECT_EQ(state.document->parameters.seamWidth, 0.25f);
    EXPECT_TRUE(state.document->dirty);
    harness.PressAndDrag("Seam width (% edge)", -3000.0f, 4);
    harness.Release();
    // Compared with a tolerance because 0.1 and 0.001 have no exact binary form, whereas 0.25 has
    // one.
    EXPECT_FLOAT_EQ(state.document->parameters.seamWidth, 0.001f);
    EXPECT_EQ(ValidateMaterialParameters(state.document->parameters), "");
}

TEST_F(PbrMaterialEditorTest, ResetTakesTheMapDependentDefaultsOfTheImagesPresent) {
    // One combination of images and the two factors that depend on it. An emissive image resets
    // the emissive factor to 1 instead of 0; an ORM source, packed or from channels, does the same
    // for the metallic factor.
    struct Row {
        const char* what;
        bool emissiveImage;
        bool ormImage;
        bool ormFromChannels;
        std::array<float, 3> emissive;
        float metallic;
    };
    const Row rows[] = {
        {"no images", false, false, false, {0, 0, 0}, 0.0f},
        {"emissive image", true, false, false, {1, 1, 1}, 0.0f},
        {"packed orm image", false, true, false, {0, 0, 0}, 1.0f},
        {"orm from channels", false, false, true, {0, 0, 0}, 1.0f},
    };
    Choose(kFirst);
    for (const Row& row : rows) {
        PbrMaterialDocument& document = *state.document;
        // Only the path is set and no such file is created: a path in the slot is enough to count
        // as an image. Slot 2 is the emissive one, slot 1 the packed ORM.
        document.slots[2].sourcePath = row.emissiveImage ? Root() / "e.png" : fs::path();
        document.slots[1].sourcePath = row.ormImage ? Root() / "orm.png" : fs::path();
        document.ormFromChannels = row.ormFromChannels;
        // These values differ from the defaults, so the reset has something to undo. Comparing the
        // whole parameter set then also catches a field that it leaves alone.
        document.parameters.normalScale = 4.0f;
        document.parameters.textureSlot = 1;
        document.parameters.emissiveFactor = {3, 3, 3};
        // Cleared in each row, so that the flag checked below can only come from the reset.
        document.dirty = false;
        harness.Click("Reset material parameters");
        RendererDuomar::PicaPbrMaterialParameters expected;
        expected.emissiveFactor = row.emissive;
        expected.metallicFactor = row.metallic;
        EXPECT_EQ(document.parameters, expected) << row.what;
        EXPECT_TRUE(document.dirty) << row.what;
    }
}

TEST_F(PbrMaterialEditorTest, SeparateChannelsAreSeededFromThePackedOrmOnce) {
    Choose(kFirst);
    const auto packed = Image(4, 4);
    state.document->slots[1].image = packed;
    state.document->slots[1].sourcePath = Root() / "orm.png";
    harness.Click("Images");
    harness.Click("ORM");
    harness.Click("ORM input");
    harness.ClickLast("Separate channels");
    PbrMaterialDocument& document = *state.document;
    EXPECT_TRUE(document.ormFromChannels);
    EXPECT_TRUE(document.ormChannelsSeeded);
    EXPECT_TRUE(document.dirty);
    // The three slots share the packed image, and each takes its own channel of it: slot 5 reads
    // channel 0, slot 6 channel 1 and slot 7 channel 2. The result therefore matches the packed
    // image until something is edited.
    EXPECT_EQ(document.ormChannel, (std::array<std::int32_t, 3>{0, 1, 2}));
    for (std::size_t slot = 5; slot < 8; ++slot) {
        EXPECT_EQ(document.slots[slot].image, packed) << slot;
        EXPECT_EQ(std::string(state.imagePathText[slot].data()), (Root() / "orm.png").string()) << slot;
    }
    EXPECT_EQ(document.parameters.metallicFactor, 0.0f);
    EXPECT_TRUE(harness.Shows("Preview packed ORM"));

    // Two edits after the seeding, a different channel and a removed image. Going to the packed
    // image and back must keep both; seeding again would restore channel 1 and the image.
    document.ormChannel[1] = 3;
    document.slots[6].image = nullptr;
    harness.Click("ORM input");
    harness.ClickLast("Packed ORM image");
    EXPECT_FALSE(document.ormFromChannels);
    harness.Click("ORM input");
    harness.ClickLast("Separate channels");
    EXPECT_EQ(document.ormChannel[1], 3);
    EXPECT_EQ(document.slots[6].image, nullptr);

    // Without a packed image the channels start from the constants and the material turns metallic.
    Choose(kSecond);
    // The channel edits left the first material unsaved, so the choice above raised the question
    // and has to be answered first.
    harness.Click("Discard and select");
    harness.Click("ORM input");
    harness.ClickLast("Separate channels");
    EXPECT_EQ(state.document->ormChannel, (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(state.document->slots[5].image, nullptr);
    EXPECT_EQ(state.document->parameters.metallicFactor, 1.0f);
    harness.Click("Preview packed ORM");
    ASSERT_NE(state.ormPreview, nullptr);
    // With no images the preview is a single pixel, four bytes: occlusion and roughness full,
    // metallic 0, alpha full.
    EXPECT_EQ(*state.ormPreview->pixels, (std::vector<std::uint8_t>{255, 255, 0, 255}));
}

TEST_F(PbrMaterialEditorTest, TheChooserListsFoldersThenImagesByName) {
    const fs::path folder = dir_.Path() / "images";
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / "Also.png");  // a folder, whatever its name
    for (const char* name : {"b.PNG", "a.jpg", "notes.txt", "Z.Tga", "x.JPEG", "y.bmp", "w.gif", "c.png.bak"}) {
        std::ofstream(folder / name) << "x";
    }
    const auto status = Runtime().Snapshot();
    Ops::RefreshBrowser(state, status, folder);
    std::vector<std::string> names;
    for (const auto& entry : state.browserEntries) {
        names.push_back(entry.path().filename().string());
    }
    // Folders come first, even one named like an image. Names sort with capitals ahead of small
    // letters, so "Z.Tga" precedes "a.jpg". The extension is matched in any case and must be the
    // last one, which leaves out "c.png.bak" along with the text file and the GIF.
    EXPECT_EQ(names, (std::vector<std::string>{"Also.png", "sub", "Z.Tga", "a.jpg", "b.PNG", "x.JPEG", "y.bmp"}));
    EXPECT_EQ(state.browserError, "");
    EXPECT_EQ(std::string(state.browserFolderText.data()), folder.string());

    Ops::RefreshBrowser(state, status, folder / "missing");
    // A folder that cannot be read empties the list, so entries of the previous folder cannot be
    // chosen under the new path.
    EXPECT_TRUE(state.browserEntries.empty());
    EXPECT_NE(state.browserError.find("missing"), std::string::npos) << state.browserError;

    // "Browse image" with an empty path opens the pack root; a chosen file is loaded into the slot.
    const std::vector<std::uint8_t> pixels(8 * 4 * 4, 200);
    ::Wexor::Renderer::WriteVavareTexturePng(Root() / "pick.png", 8, 4, pixels);
    Choose(kFirst);
    harness.Click("Images");
    harness.Click("Browse image");
    // The number is the slot that the chosen file will go to, here 4 for the base colour; -1 means
    // that the chooser is closed.
    EXPECT_EQ(state.browserSlot, 4);
    EXPECT_EQ(std::string(state.browserFolderText.data()), Root().string());
    EXPECT_TRUE(harness.Shows("Import Base color (PNG, JPEG, BMP or TGA)"));
    EXPECT_TRUE(harness.Shows("[Folder] material-images") || !fs::exists(Root() / "material-images"));
    harness.ClickLast("pick.png");
    EXPECT_EQ(state.browserSlot, -1);
    EXPECT_FALSE(harness.Shows("Cancel file selection"));
    EXPECT_EQ(std::string(state.imagePathText[4].data()), (Root() / "pick.png").string());
    // Decoding runs on a worker. The wait lets it finish, and the frame after it moves the image
    // into the slot, so both are needed before the checks.
    Runtime().WaitForPendingLoads();
    harness.Frame();
    ASSERT_NE(state.document->slots[4].image, nullptr);
    EXPECT_TRUE(state.document->slots[4].changed);
    EXPECT_TRUE(harness.Shows("8 x 4"));

    harness.Click("Browse image");
    harness.Click("Cancel file selection");
    EXPECT_EQ(state.browserSlot, -1);
    EXPECT_FALSE(harness.Shows("Cancel file selection"));

    // A file the worker cannot decode shows its error under the slot.
    std::ofstream(Root() / "broken.png") << "not a png";
    Ops::RefreshBrowser(state, status, Root());
    state.imagePathText[4] = Ops::PathText(Root() / "broken.png");
    harness.Click("Load image");
    Runtime().WaitForPendingLoads();
    harness.Frame();
    // Any error text will do: the search gives an empty string when no line starts this way.
    EXPECT_NE(harness.TextStartingWith("Image error: "), "");
}

TEST_F(PbrMaterialEditorTest, AMaterialCreatedFromACataloguedTextureIsSavedAndListed) {
    constexpr std::uint64_t kTexture = 0x77;
    constexpr std::uint64_t kPackHash = 0xC3;
    // The runtime works with one of two kinds of hash, and a texture's pack identity counts only
    // if it is of the kind in use. The test asks which one that is, so it holds for either.
    const bool modern = Runtime().Snapshot().useNewHash;
    TextureCatalogRuntime::Instance().Observe(kTexture, 0x18000000, 16, 16, 2);
    // Associates the texture under the kind that is not in use. The page knows the texture but has
    // no usable identity, so it keeps the button disabled and says what it waits for.
    TextureCatalogRuntime::Instance().AssociateMaterial(kTexture, 16, 16, 2, kPackHash, !modern);
    harness.Click("Create from texture");
    EXPECT_TRUE(Disabled("Create / edit selected texture"));
    EXPECT_NE(harness.TextStartingWith("Waiting for the native texture's pack identity."), "");

    TextureCatalogRuntime::Instance().AssociateMaterial(kTexture, 16, 16, 2, kPackHash, modern);
    harness.Frame();
    EXPECT_FALSE(Disabled("Create / edit selected texture"));
    EXPECT_TRUE(harness.Shows("Vavare material hash: 00000000000000C3"));
    harness.Click("Create / edit selected texture");
    ASSERT_TRUE(state.document);
    EXPECT_EQ(state.document->hash, kPackHash);
    // The document exists only in memory until the first save, which also clears this flag.
    EXPECT_TRUE(state.document->isNew);
    EXPECT_TRUE(harness.Shows("New material: save once to publish its first renderable bundle."));

    state.document->parameters.specularLevel = 1.5f;
    harness.Click("Save material");
    EXPECT_EQ(state.statusMessage,
              "Material saved. Texture pack reload requested; the renderer keeps the last valid bundle until "
              "publication completes.");
    EXPECT_FALSE(state.document->isNew);
    // Saving only requests the reload. The material reaches the list after the reload has finished
    // and a frame has taken over the new snapshot.
    Runtime().WaitForPendingLoads();
    harness.Frame();
    const auto listed = std::find_if(state.materials.begin(), state.materials.end(),
                                     [](const auto& material) { return material.hash == kPackHash; });
    ASSERT_NE(listed, state.materials.end());
    EXPECT_EQ(listed->material.error, "");
    // Read from the reloaded pack and not from the open draft, so it proves that the value went
    // through the file.
    EXPECT_EQ(listed->material.parameters.specularLevel, 1.5f);
}

TEST_F(PbrMaterialEditorTest, SavesAndOpeningsThatCannotProceedSayWhy) {
    const auto status = Runtime().Snapshot();
    // With no document open there is nothing to save, and the call answers false.
    EXPECT_FALSE(Ops::Save(state, status));

    // An entry of the pack with an error cannot be opened; the open document stays.
    std::ofstream(Root() / "E5_n.png") << "png";
    fs::create_directories(Root() / "sub");
    std::ofstream(Root() / "sub" / "0e5_N.PNG") << "png";
    // Both files name a normal map of hash E5: letter case, leading zeros and the subfolder make
    // no difference. With two candidates the pack lists the entry with an error and does not pick
    // one.
    Runtime().Reload();
    Runtime().WaitForPendingLoads();
    harness.Frame();
    Choose(kFirst);
    Choose(0xE5);
    EXPECT_EQ(state.statusMessage, "Cannot open material: ambiguous normal maps; select one explicitly in JSON");
    EXPECT_EQ(state.document->hash, kFirst);

    // A copy of the snapshot with the flag set by hand gives the indexing state at will, without
    // racing the real worker.
    auto indexing = Runtime().Snapshot();
    indexing.indexing = true;
    EXPECT_FALSE(Ops::Save(state, indexing));
    EXPECT_EQ(state.document->status, "Wait for texture pack indexing before saving");

    // Another pack folder: the draft is neither saved nor previewed there.
    const fs::path other = dir_.Path() / "other";
    fs::create_directories(other);
    Configure(other);
    harness.Frame();
    // Taken after the switch to the other folder, so only the edit below could raise it. The draft
    // still belongs to the first pack, and its new roughness must not show up as a preview in this
    // one.
    const std::uint64_t revision = Runtime().MaterialRevision();
    state.document->parameters.roughnessFactor = 0.1f;
    harness.Frames(2);
    EXPECT_EQ(Runtime().MaterialRevision(), revision);
    harness.Click("Save material");
    EXPECT_EQ(state.document->status,
              "The texture pack folder changed. Reload or discard this draft before editing the new pack.");
    EXPECT_TRUE(harness.Shows(
        "Material error: The texture pack folder changed. Reload or discard this draft before editing the new "
        "pack."));
    // The file name depends only on the hash, so a save that used the current folder would have
    // created the draft's descriptor here.
    EXPECT_FALSE(fs::exists(other / (Hex16(kFirst) + ".material.json")));
}

TEST_F(PbrMaterialEditorTest, ThePreviewRevisionRisesOncePerParameterChange) {
    Choose(kFirst);
    // Gives the newly chosen material time to publish its first preview, so that the number read
    // next is a settled starting point.
    harness.Frames(2);
    const std::uint64_t revision = Runtime().MaterialRevision();
    harness.Frames(5);
    EXPECT_EQ(Runtime().MaterialRevision(), revision);
    state.document->parameters.roughnessFactor = 0.2f;
    harness.Frames(5);
    // Five frames draw the changed value but the revision rises by exactly one: a preview is
    // published when the parameters differ from the last ones, not in each frame.
    EXPECT_EQ(Runtime().MaterialRevision(), revision + 1);

    // Invalid numbers are shown, not previewed.
    state.document->parameters.heightScale = 0.5f;
    // 0.5 lies outside 0..0.1, so the page shows the error and publishes nothing; the revision
    // stays at that of the last valid parameters.
    harness.Frames(3);
    EXPECT_EQ(Runtime().MaterialRevision(), revision + 1);
    EXPECT_EQ(harness.TextStartingWith("Parameter error: "), "Parameter error: Height depth must be in 0..0.1 UV");
}

}  // namespace
}  // namespace Frelk::Wexor
