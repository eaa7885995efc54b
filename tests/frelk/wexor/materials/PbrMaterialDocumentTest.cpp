// The material editor's document over the real texture-pack runtime and its worker, on temporary packs:
// opening, the parameter checks, ORM packing, image imports and their defaults, and the save, whose
// descriptor the pack's own reader indexes and whose PNGs stb_image reads back.
#include "frelk/wexor/materials/PbrMaterialDocument.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "tests/vuri/support/RenameFault.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

namespace fs = std::filesystem;
using RendererDuomar::PicaPbrMaterialParameters;
using ::Wexor::Renderer::VavareTexturePackRuntime;
using ::Wexor::Renderer::VavareTextureReplacement;

// The fixture gives each test a temporary pack folder, and the tests drive open, load, poll, pack
// and save as free functions on a PbrMaterialDocument. Image loads finish on the shared runtime's
// worker, so a test waits for it and then polls before it looks at a slot's image. What a save did
// is judged from the disk: the pack is indexed again, the PNG decoded and the file time compared.
// These constants index document.slots.
constexpr std::size_t kNormal = 0;
constexpr std::size_t kOrm = 1;
constexpr std::size_t kEmissive = 2;
// Slots 5 to 7 are the sources of a packed ORM image. Their order follows ormChannel and
// ormConstant: index 0 goes to R, 1 to G and 2 to B.
constexpr std::size_t kOcclusion = 5;
constexpr std::size_t kRoughness = 6;
constexpr std::size_t kMetallic = 7;

// Binary mode keeps the bytes as stored, so two reads can be compared exactly. A file that can't
// be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// RGBA8 pixels whose bytes differ per pixel and channel.
std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The sum wraps at 256. With seed 9 the first pixel is 9, 16, 23, 30 and the second starts
        // at 28 + 9 + 1 = 38. Since i * 7 alone repeats every 64 pixels, i / 4 shifts each such
        // run by 64.
        pixels[i] = static_cast<std::uint8_t>(i * 7 + seed + i / 4);
    }
    return pixels;
}

// Sets only the size and the pixels, so a test can fill a slot directly, without a file or the
// worker.
std::shared_ptr<const VavareTextureReplacement> Image(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    auto image = std::make_shared<VavareTextureReplacement>();
    image->width = width;
    image->height = height;
    image->pixels = std::make_shared<const std::vector<std::uint8_t>>(Gradient(width, height, seed));
    return image;
}

std::string Hex16(std::uint64_t value) {
    // Sixteen digits and the terminator. 0xABC becomes 0000000000000ABC, the form used in the
    // pack's file and folder names.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llX", static_cast<unsigned long long>(value));
    return text;
}

class PbrMaterialDocumentTest : public testing::Test {
protected:
    // The pack folder must exist before a test body runs: the tests write straight into it, and
    // the directory iterators below throw on a missing folder.
    PbrMaterialDocumentTest() { fs::create_directories(Root()); }

    // Links in the temporary path are resolved here, because the paths a document stores are
    // compared with this one for equality.
    fs::path Root() const { return fs::weakly_canonical(dir_.Path()) / "pack"; }
    // A sibling of the pack, so any path below it lies outside the pack's root.
    fs::path Outside() const { return fs::weakly_canonical(dir_.Path()) / "imports"; }

    // A PNG outside the pack, as a user picks one to import.
    fs::path SourcePng(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint8_t seed) const {
        const fs::path path = Outside() / name;
        // The same arguments given to ImportedName hash the same pixels, which is how a test
        // predicts the name of the copy a save makes.
        const std::vector<std::uint8_t> pixels = Gradient(width, height, seed);
        ::Wexor::Renderer::WriteVavareTexturePng(path, width, height, pixels);
        return path;
    }

    // Imports the file into the slot and collects the decoded image.
    static void Import(PbrMaterialDocument& document, std::size_t slot, const fs::path& path) {
        // The load only queues work, the wait lets the worker finish, and the poll hands the
        // result to the document. Without the poll the slot would still count as pending. A failed
        // load also ends the pending state, with the slot's error set.
        LoadMaterialEditorImage(document, slot, path);
        VavareTexturePackRuntime::Instance().WaitForPendingLoads();
        PollMaterialEditorImages(document);
        // A fatal assertion in a helper returns from the helper only; the calling test carries on.
        ASSERT_FALSE(MaterialImagesPending(document));
    }

    // The pack's material index as a rebuild makes it.
    std::unordered_map<std::uint64_t, ::Wexor::Renderer::IndexedVavarePbrMaterial> Index() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(Root())) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        // Directory iteration has no defined order, so sorting gives the indexer the same list on
        // each run.
        std::sort(files.begin(), files.end());
        return ::Wexor::Renderer::IndexVavarePbrMaterials(Root(), files, {});
    }

    // Folders are listed too, unlike in Index(), so an empty result means that a save has not even
    // created a directory.
    std::vector<fs::path> PackFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(Root())) {
            files.push_back(entry.path());
        }
        return files;
    }

    // The name carries the slot's prefix, the size and a hash of the pixels, for example
    // normal-256x256- and 16 hex digits. Equal images therefore share one path. The folder is
    // fixed to hash 0xABC, which tests using this must open.
    fs::path ImportedName(const std::string& prefix, std::uint32_t width, std::uint32_t height,
                          std::uint8_t seed) const {
        const std::vector<std::uint8_t> pixels = Gradient(width, height, seed);
        return Root() / "material-images" / "0000000000000ABC" /
               (prefix + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                Hex16(::Wexor::Renderer::VavareCityHash64(pixels)) + ".png");
    }

    vuri_test::TempDir dir_;
};

TEST_F(PbrMaterialDocumentTest, AFreshDocumentIsNewAndDirtyWithTheDefaults) {
    // The root is passed with a trailing "." and must be stored in its resolved form. Without an
    // index entry the document counts as new.
    const PbrMaterialDocument document = OpenMaterialDocument(dir_.Path() / "pack" / ".", 0xABC, nullptr);
    EXPECT_EQ(document.root, Root());
    EXPECT_EQ(document.jsonPath, Root() / "0000000000000ABC.material.json");
    EXPECT_EQ(document.hash, 0xABCu);
    EXPECT_TRUE(document.isNew);
    EXPECT_TRUE(document.dirty);
    EXPECT_EQ(document.parameters, PicaPbrMaterialParameters{});
    EXPECT_EQ(document.parameters.metallicFactor, 0.0f);
    // In the order occlusion, roughness, metallic; packed without any image, these give the bytes
    // 255, 255, 0.
    EXPECT_EQ(document.ormConstant, (std::array<float, 3>{1.0f, 1.0f, 0.0f}));
    EXPECT_FALSE(MaterialImagesPending(document));
}

TEST_F(PbrMaterialDocumentTest, OpeningAnEntryTakesItsParametersAndLoadsItsImages) {
    // Both names stand for the normal map of 0xABC, although one lacks the zero padding and the
    // other differs in case and folder. The contents are no real image: the names alone cause the
    // conflict.
    std::ofstream(Root() / "ABC_n.png", std::ios::binary) << "png";
    fs::create_directories(Root() / "sub");
    std::ofstream(Root() / "sub" / "0abc_N.PNG", std::ios::binary) << "png";
    const auto ambiguous = Index().at(0xABC);
    ASSERT_EQ(ambiguous.error, "ambiguous normal maps; select one explicitly in JSON");
    // The message matters here, and EXPECT_THROW would check the type only.
    try {
        (void)OpenMaterialDocument(Root(), 0xABC, &ambiguous);
        ADD_FAILURE() << "opened an entry with an error";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "ambiguous normal maps; select one explicitly in JSON");
    }

    fs::remove_all(Root() / "sub");
    fs::remove(Root() / "ABC_n.png");
    // The pack now has a single candidate, and it must be a real PNG because opening the entry
    // loads it.
    SourcePng("n.png", 4, 2, 3);
    fs::copy_file(Outside() / "n.png", Root() / "ABC_n.png");
    auto entry = Index().at(0xABC);
    ASSERT_EQ(entry.error, "");
    // Changed in the entry only, so the value found in the document must have come from the entry
    // and not from the defaults.
    entry.parameters.roughnessFactor = 0.25f;
    PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, &entry);
    EXPECT_FALSE(document.isNew);
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(document.parameters.roughnessFactor, 0.25f);
    // Opening has queued the normal map but not waited for it.
    EXPECT_TRUE(MaterialImagesPending(document));
    VavareTexturePackRuntime::Instance().WaitForPendingLoads();
    PollMaterialEditorImages(document);
    ASSERT_NE(document.slots[kNormal].image, nullptr);
    EXPECT_EQ(document.slots[kNormal].image->width, 4u);
    // Loaded from the pack, not imported: the next save copies nothing.
    EXPECT_FALSE(document.slots[kNormal].changed);
    // The arrival of an image that the entry already names is not an edit.
    EXPECT_FALSE(document.dirty);

    // An entry whose descriptor lies outside the pack must be refused, as saving would write
    // there.
    entry.materialJson = Outside() / "elsewhere.material.json";
    EXPECT_THROW((void)OpenMaterialDocument(Root(), 0xABC, &entry), std::runtime_error);

    // Slots run from 0 to 7, so 8 is the first index out of range.
    EXPECT_THROW(LoadMaterialEditorImage(document, 8, Outside() / "n.png"), std::out_of_range);
}

TEST_F(PbrMaterialDocumentTest, ValidationReportsTheFirstFailingCheck) {
    // Each edit is applied to default parameters, and an empty message means that they are valid.
    struct Row {
        const char* what;
        std::function<void(PicaPbrMaterialParameters&)> edit;
        std::string message;
    };
    // NaN compares false with both bounds, so a test of the form v < 0 || v > 1 would let it
    // through.
    const float nan = std::nanf("");
    const Row rows[] = {
        {"defaults", [](auto&) {}, ""},
        {"negative zero",
         [](auto& p) {
             // Negative zero equals zero in comparisons, so it is within a range that starts at 0.
             p.metallicFactor = -0.0f;
             p.heightScale = -0.0f;
         },
         ""},
        {"base colour", [](auto& p) { p.baseColorFactor[1] = 1.5f; }, "Base color factor must be in 0..1"},
        {"base alpha", [](auto& p) { p.baseColorFactor[3] = 0.5f; }, "Material factors cannot change native alpha"},
        {"emissive", [](auto& p) { p.emissiveFactor[2] = 70000.0f; }, "Emissive factor must be in 0..65504"},
        {"normal scale", [](auto& p) { p.normalScale = 8.5f; }, "Normal strength must be in 0..8"},
        {"normal convention", [](auto& p) { p.normalConvention = 0.5f; }, "Normal convention must be +Y or -Y"},
        {"convention -Y", [](auto& p) { p.normalConvention = -1.0f; }, ""},
        {"orm", [=](auto& p) { p.roughnessFactor = nan; }, "ORM factors must be in 0..1"},
        {"glossiness", [](auto& p) { p.glossinessStrength = -0.1f; }, "Glossiness strength must be in 0..2"},
        {"specular level", [](auto& p) { p.specularLevel = 2.5f; }, "Dielectric reflectance must be in 0..2"},
        {"specular weight", [](auto& p) { p.specularWeight = 1.01f; }, "Specular weight must be in 0..1"},
        {"ssr", [](auto& p) { p.screenSpaceReflectionWeight = INFINITY; },
         "Screen-space reflection weight must be in 0..2"},
        {"seam width", [](auto& p) { p.seamWidth = 0.0005f; },
         "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels"},
        {"seam channels", [](auto& p) { p.seamChannels = 64; },
         "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels"},
        {"seam channels 63", [](auto& p) { p.seamChannels = 63; }, ""},
        {"minimum roughness", [](auto& p) { p.minimumRoughness = 0.04f; }, "Minimum roughness must be in 0.045..1"},
        {"height", [](auto& p) { p.heightScale = 0.2f; }, "Height depth must be in 0..0.1 UV"},
        {"texture slot 3", [](auto& p) { p.textureSlot = 3; }, "Texture slot must be automatic, 0, 1 or 2"},
        {"texture slot 2", [](auto& p) { p.textureSlot = 2; }, ""},
        {"texture slot 255", [](auto& p) { p.textureSlot = 255; }, ""},
        {"preview view", [](auto& p) { p.previewView = 3; }, "Invalid material preview view"},
        {"two failures",
         [](auto& p) {
             // The preview view is set first but checked later: the normal strength message must
             // win, which ties the result to the order of the checks.
             p.previewView = 3;
             p.normalScale = -1.0f;
         },
         "Normal strength must be in 0..8"},
    };
    for (const Row& row : rows) {
        // Fresh for each row, so that one row's edit can't cause the next row's message.
        PicaPbrMaterialParameters parameters;
        row.edit(parameters);
        EXPECT_EQ(ValidateMaterialParameters(parameters), row.message) << row.what;
    }
}

TEST_F(PbrMaterialDocumentTest, OrmPackingTakesOneByteOfEachSourceOrItsConstant) {
    PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
    // With no source image there is no size to follow, so the result is a single pixel made of the
    // constants, with alpha 255.
    const auto none = PackMaterialOrm(document);
    EXPECT_EQ(none->width, 1u);
    EXPECT_EQ(none->height, 1u);
    EXPECT_EQ(*none->pixels, (std::vector<std::uint8_t>{255, 255, 0, 255}));

    const auto occlusion = Image(128, 128, 11);
    document.slots[kOcclusion].image = occlusion;
    // Takes the red byte of the occlusion image; the other two channels have no image and fall
    // back to their constants.
    document.ormChannel[0] = 0;
    document.ormConstant[1] = 0.5f;
    document.ormConstant[2] = 0.0f;
    const auto packed = PackMaterialOrm(document);
    ASSERT_EQ(packed->width, 128u);
    ASSERT_EQ(packed->height, 128u);
    ASSERT_EQ(packed->pixels->size(), 128u * 128u * 4u);
    // Counting wrong pixels gives one failure line instead of up to 16384.
    int mismatches = 0;
    for (std::size_t pixel = 0; pixel < 128u * 128u; ++pixel) {
        const std::uint8_t* out = packed->pixels->data() + pixel * 4;
        // The constant 0.5 gives 0.5 × 255 = 127.5, which must round up to 128.
        mismatches += out[0] != (*occlusion->pixels)[pixel * 4] || out[1] != 128 || out[2] != 0 || out[3] != 255;
    }
    EXPECT_EQ(mismatches, 0);
    // The hash must cover the packed bytes, as no file stands behind this image.
    EXPECT_EQ(packed->contentHash, ::Wexor::Renderer::VavareCityHash64(*packed->pixels));
    EXPECT_TRUE(packed->source.empty());

    // Channel 3 of the roughness image lands in G.
    document.slots[kRoughness].image = Image(128, 128, 5);
    document.ormChannel[1] = 3;
    // Looks at pixel 9: output byte 37 is its G, and source byte 39 is its alpha.
    EXPECT_EQ((*PackMaterialOrm(document)->pixels)[4 * 9 + 1], (*document.slots[kRoughness].image->pixels)[4 * 9 + 3]);

    // The other two sources are 128 × 128, so this one can't be combined with them.
    document.slots[kMetallic].image = Image(64, 64, 1);
    try {
        (void)PackMaterialOrm(document);
        ADD_FAILURE() << "packed images of two sizes";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "ORM channel images must have identical dimensions; no implicit resizing is performed");
    }

    struct Row {
        const char* what;
        std::function<void(PbrMaterialDocument&)> edit;
        const char* message;
    };
    const Row rows[] = {
        {"channel 4", [](auto& d) { d.ormChannel[2] = 4; }, "Invalid ORM source channel or constant"},
        {"channel -1", [](auto& d) { d.ormChannel[0] = -1; }, "Invalid ORM source channel or constant"},
        {"constant 1.5", [](auto& d) { d.ormConstant[1] = 1.5f; }, "Invalid ORM source channel or constant"},
        {"slot error", [](auto& d) { d.slots[kRoughness].error = "bad"; }, "An ORM channel is not ready"},
        {"short pixels",
         [](auto& d) {
             auto image = std::make_shared<VavareTextureReplacement>();
             image->width = 2;
             image->height = 2;
             // A 2 × 2 RGBA8 image needs 16 bytes; one fewer must be refused before any pixel is
             // read.
             image->pixels = std::make_shared<const std::vector<std::uint8_t>>(15);
             d.slots[kOcclusion].image = image;
         },
         "Invalid material image dimensions"},
    };
    for (const Row& row : rows) {
        // The document above already fails on its sizes, so each row starts from a new one.
        PbrMaterialDocument fresh = OpenMaterialDocument(Root(), 0xABC, nullptr);
        row.edit(fresh);
        try {
            (void)PackMaterialOrm(fresh);
            ADD_FAILURE() << row.what << " packed";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), row.message) << row.what;
        }
    }
}

TEST_F(PbrMaterialDocumentTest, SavingAnImportCopiesItAndWritesADescriptorThePackReads) {
    PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
    Import(document, kNormal, SourcePng("normal.png", 256, 256, 9));
    EXPECT_TRUE(document.slots[kNormal].changed);
    document.parameters.normalScale = 2.5f;
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.status;
    EXPECT_FALSE(document.isNew);
    EXPECT_FALSE(document.dirty);
    EXPECT_EQ(document.status, "");

    const fs::path copy = ImportedName("normal", 256, 256, 9);
    // After a save the slot points at the copy inside the pack and is no longer marked as changed,
    // so the next save has nothing to copy.
    EXPECT_EQ(document.slots[kNormal].sourcePath, copy);
    EXPECT_FALSE(document.slots[kNormal].changed);
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb_image return 4 bytes per pixel whatever the file holds;
    // channels receives the file's own count.
    stbi_uc* decoded = stbi_load(copy.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr) << copy;
    const std::vector<std::uint8_t> pixels(decoded, decoded + 256 * 256 * 4);
    stbi_image_free(decoded);
    EXPECT_EQ(pixels, Gradient(256, 256, 9));

    const fs::path json = Root() / "0000000000000ABC.material.json";
    const std::string descriptor = ReadFile(json);
    // The descriptor names the image relative to the pack's root, with forward slashes.
    EXPECT_EQ(nlohmann::json::parse(descriptor)["normal"]["texture"],
              "material-images/0000000000000ABC/" + copy.filename().string());
    const auto indexed = Index().at(0xABC);
    EXPECT_EQ(indexed.error, "");
    // The index uses the slot order for its maps: 0 is the normal map and 1 the ORM map.
    EXPECT_EQ(indexed.maps[0], copy);
    EXPECT_EQ(indexed.parameters.normalScale, 2.5f);

    // Saved again unchanged: the image is not rewritten and the descriptor is the same text.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Set a day back, because a rewrite would stamp the current time. An unchanged time shows that
    // the file was left alone without relying on the clock's resolution.
    fs::last_write_time(copy, old);
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.status;
    EXPECT_EQ(fs::last_write_time(copy), old);
    EXPECT_EQ(ReadFile(json), descriptor);

    // An ORM packed from constants is written as one more image.
    document.ormFromChannels = true;
    document.ormConstant = {1.0f, 0.5f, 0.0f};
    ASSERT_TRUE(SaveMaterialDocument(document)) << document.status;
    const auto withOrm = Index().at(0xABC);
    EXPECT_EQ(withOrm.error, "");
    EXPECT_EQ(withOrm.maps[1].parent_path(), copy.parent_path());
    EXPECT_TRUE(withOrm.maps[1].filename().string().starts_with("orm-1x1-"));
    ASSERT_NE(document.slots[kOrm].image, nullptr);
    // The save also puts the packed image into the ORM slot, so memory and disk agree.
    EXPECT_EQ(*document.slots[kOrm].image->pixels, (std::vector<std::uint8_t>{255, 128, 0, 255}));
}

TEST_F(PbrMaterialDocumentTest, AFailedSaveKeepsTheDocumentAndWritesNoDescriptor) {
    const fs::path json = Root() / "0000000000000ABC.material.json";
    {
        // Pending: nothing is written at all.
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
        // Queued but neither waited for nor polled, so the slot is still pending when the save
        // runs.
        LoadMaterialEditorImage(document, kMetallic, SourcePng("m.png", 2, 2, 1));
        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_EQ(document.status, "Wait for image imports to complete before saving");
        EXPECT_TRUE(PackFiles().empty());
        // Lets the worker finish, so that this load does not run on into the next block.
        VavareTexturePackRuntime::Instance().WaitForPendingLoads();
    }
    {
        // The publication of the copied PNG fails.
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
        Import(document, kNormal, SourcePng("n.png", 8, 8, 2));
        // The PNG is written under this temporary name and then renamed, so failing the rename
        // stops the save after the write but before the copy has its final name.
        const fs::path temporary = ImportedName("normal", 8, 8, 2).string() + ".tmp";
        vuri_test::RenameFault fault(temporary.string(), EIO);
        EXPECT_FALSE(SaveMaterialDocument(document));
        // Exactly one hit shows that the failure came from this rename.
        EXPECT_EQ(fault.Hits(), 1);
        EXPECT_NE(document.status.find("unable to publish"), std::string::npos) << document.status;
        EXPECT_FALSE(fs::exists(json));
        // The flags and the source path must stay as they were, or a retry would skip the copy
        // that never got published.
        EXPECT_TRUE(document.isNew && document.dirty && document.slots[kNormal].changed);
        EXPECT_EQ(document.slots[kNormal].sourcePath, Outside() / "n.png");
    }
    {
        // A folder stands where the descriptor goes; the image copied before stays for the next save.
        fs::create_directories(json);
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
        Import(document, kNormal, SourcePng("n.png", 8, 8, 2));
        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_TRUE(document.status.starts_with("unable to replace ")) << document.status;
        EXPECT_TRUE(fs::is_directory(json));
        EXPECT_TRUE(fs::is_regular_file(ImportedName("normal", 8, 8, 2)));
        EXPECT_TRUE(document.isNew && document.dirty && document.slots[kNormal].changed);
        // The folder is empty, so a plain remove suffices. The same document then saves without a
        // new import, which shows that the failed attempt left it usable.
        fs::remove(json);
        ASSERT_TRUE(SaveMaterialDocument(document)) << document.status;
    }
    {
        // A saved image deleted before the next save.
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
        Import(document, kNormal, SourcePng("n.png", 8, 8, 2));
        ASSERT_TRUE(SaveMaterialDocument(document));
        const std::string descriptor = ReadFile(json);
        const fs::path copy = document.slots[kNormal].sourcePath;
        // The slot is unchanged after the first save, so the next one would not copy the image
        // again. It has to notice the missing file, or the descriptor would name an image that is
        // gone.
        fs::remove(copy);
        document.parameters.normalScale = 3.0f;
        document.dirty = true;
        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_EQ(document.status, "A material image no longer exists: " + copy.string());
        EXPECT_EQ(ReadFile(json), descriptor);
        EXPECT_TRUE(document.dirty);
    }
    {
        // Invalid parameters and a failed image load each refuse with their text.
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABD, nullptr);
        document.parameters.previewView = 7;
        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_EQ(document.status, "Invalid material preview view");
        // Made valid again so that the save gets as far as the image error.
        document.parameters.previewView = 0;
        Import(document, kEmissive, Outside() / "missing.png");
        EXPECT_FALSE(document.slots[kEmissive].error.empty());
        EXPECT_FALSE(SaveMaterialDocument(document));
        EXPECT_EQ(document.status, document.slots[kEmissive].error);
        EXPECT_FALSE(fs::exists(Root() / "0000000000000ABD.material.json"));
    }
}

TEST_F(PbrMaterialDocumentTest, DestinationsMustStayInsideThePack) {
    // A ".." that stays within the root is allowed, and the path comes back normalised.
    EXPECT_EQ(Inside(Root(), Root() / "a" / ".." / "b.json"), Root() / "b.json");
    // One path climbs out of the root, one lies in a sibling folder and one is absolute elsewhere.
    for (const fs::path& outside : {Root() / ".." / "x.json", Outside() / "x.json", fs::path("/x.json")}) {
        try {
            (void)Inside(Root(), outside);
            ADD_FAILURE() << outside << " was accepted";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "Material destination escapes its texture pack") << outside;
        }
    }

    // An image folder that is a link out of the pack is refused, and nothing lands outside.
    fs::create_directories(Outside() / "images");
    // By its text the destination is inside the pack; only resolving the link shows that it leaves
    // it.
    fs::create_directory_symlink(Outside() / "images", Root() / "material-images");
    PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
    Import(document, kNormal, SourcePng("n.png", 4, 4, 1));
    EXPECT_FALSE(SaveMaterialDocument(document));
    EXPECT_EQ(document.status, "Material destination escapes its texture pack");
    EXPECT_TRUE(fs::is_empty(Outside() / "images"));
    EXPECT_FALSE(fs::exists(Root() / "0000000000000ABC.material.json"));
    // Slot 5 only feeds the packing and can't be imported into the pack by itself.
    EXPECT_THROW((void)ImportImage(document, 5, *Image(2, 2, 0)), std::out_of_range);
}

TEST_F(PbrMaterialDocumentTest, FirstOrmAndEmissionImportsSetTheirDefaults) {
    struct Row {
        const char* what;
        std::size_t slot;
        bool occupied;  // an image is already assigned before the import
        std::array<float, 3> emissive;
        float expectedMetallic;
        std::array<float, 3> expectedEmissive;
    };
    // A first ORM import raises the metallic factor from 0 to 1. A first emission import sets the
    // factor to white, but only if it is still black. An occupied slot changes neither.
    const Row rows[] = {
        {"orm into empty", kOrm, false, {0, 0, 0}, 1.0f, {0, 0, 0}},
        {"orm into occupied", kOrm, true, {0, 0, 0}, 0.0f, {0, 0, 0}},
        {"emission into empty", kEmissive, false, {0, 0, 0}, 0.0f, {1, 1, 1}},
        {"emission already set", kEmissive, false, {0.5f, 0, 0}, 0.0f, {0.5f, 0, 0}},
        {"emission into occupied", kEmissive, true, {0, 0, 0}, 0.0f, {0, 0, 0}},
        {"normal", kNormal, false, {0, 0, 0}, 0.0f, {0, 0, 0}},
    };
    const fs::path png = SourcePng("map.png", 2, 2, 4);
    for (const Row& row : rows) {
        PbrMaterialDocument document = OpenMaterialDocument(Root(), 0xABC, nullptr);
        if (row.occupied) {
            Import(document, row.slot, png);
            // The import that fills the slot may set defaults itself, so they are cleared to leave
            // only the effect of the second import.
            document.parameters = {};
        }
        // Set before the import under test, which reads it to decide whether the factor has
        // already been chosen.
        document.parameters.emissiveFactor = row.emissive;
        Import(document, row.slot, png);
        EXPECT_EQ(document.slots[row.slot].sourcePath, png) << row.what;
        EXPECT_EQ(document.parameters.metallicFactor, row.expectedMetallic) << row.what;
        EXPECT_EQ(document.parameters.emissiveFactor, row.expectedEmissive) << row.what;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
