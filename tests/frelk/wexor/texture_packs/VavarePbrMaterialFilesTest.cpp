// PBR material files in a pack made by each test: name classification, every descriptor message, the
// size limit, grouping of maps and descriptors (ambiguity, Vavare names, the ".norm" form), the sandbox
// of map paths, map-dependent defaults and the canonical descriptor read back as it was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace Wexor::Renderer;
using Frelk::RendererDuomar::PicaPbrMaterialParameters;

// A pack folder inside a temporary one, with room beside it for files that must stay out of reach.
// Nothing is cached: each Index() or Abc() walks the folder again, so a test can rewrite a
// descriptor and ask once more.
class Pack {
public:
    Pack() { fs::create_directories(Root()); }

    fs::path Root() const { return dir_.Path() / "pack"; }
    // Only names the folder. A test that needs it has to create it, while the constructor has
    // already made Root().
    fs::path Outside() const { return dir_.Path() / "outside"; }

    // Writing to the same name replaces the old content, which the tests use to exchange one
    // descriptor for another while the maps stay.
    fs::path Write(const fs::path& relative, const std::string& text) const {
        const fs::path path = Root() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Every regular file of the pack, sorted, as the pack scan hands them over.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        // The iterator does not enter linked folders by default, but is_regular_file follows a
        // link to a file. A linked map is therefore in the list, and a file below a linked folder
        // is not.
        for (const auto& entry : fs::recursive_directory_iterator(Root())) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        // The order of a directory walk is unspecified, so sorting keeps the input of the indexer
        // the same on every run.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The optional table has the form pack.json gives it, from a lower-case file name to the
    // hashes it replaces.
    std::unordered_map<std::uint64_t, IndexedVavarePbrMaterial> Index(
        const std::map<std::string, std::vector<std::uint64_t>>& fileHashes = {}) const {
        const std::vector<fs::path> files = Files();
        return IndexVavarePbrMaterials(Root(), files, fileHashes);
    }

    // The entry of hash 0xABC.
    IndexedVavarePbrMaterial Abc(const std::map<std::string, std::vector<std::uint64_t>>& fileHashes = {}) const {
        const auto index = Index(fileHashes);
        const auto found = index.find(0xABC);
        // A missing entry is reported as a failure and then replaced by an empty one, so the end
        // iterator is never dereferenced and the test can go on.
        EXPECT_NE(found, index.end());
        return found == index.end() ? IndexedVavarePbrMaterial{} : found->second;
    }

private:
    vuri_test::TempDir dir_;
};

// Builds the smallest valid descriptor and adds the given members after it: "textureSlot":2 ends
// up behind "version":1 and a comma. Without members the comma is left out too, because JSON
// allows none before the closing brace.
std::string Descriptor(const std::string& members) {
    return R"({"schema":"kestrowe.pbr-material","version":1)" + (members.empty() ? "" : "," + members) + "}";
}

TEST(VavarePbrMaterialFilesTest, NamesAndHashTexts) {
    struct Row {
        const char* name;
        std::uint64_t hash;
        bool hashValid;
        // The index of the map, the same one that is used for maps: 0 for _n, 1 for _orm, 2 for _e
        // and 3 for _h, with -1 for a file that is no map.
        int kind;
        bool json, norm, vavare;
    };
    // A hash may have leading zeros and either letter case, but seventeen digits or a 0x prefix
    // make the name unusable. A ".norm" name counts as a normal map even without a hash, since the
    // table of pack.json can supply one. A ".material.json" name without a valid hash is not taken
    // for a descriptor at all.
    const Row rows[] = {
        {"00ABC.material.json", 0xABC, true, -1, true, false, false},
        {"abc.MATERIAL.JSON", 0xABC, true, -1, true, false, false},
        {"xyz.material.json", 0, false, -1, false, false, false},
        {"ABC_n.png", 0xABC, true, 0, false, false, false},
        {"0abc_N.PNG", 0xABC, true, 0, false, false, false},
        {"abc_orm.png", 0xABC, true, 1, false, false, false},
        {"abc_e.jpg", 0xABC, true, 2, false, false, false},
        {"abc_h.png", 0xABC, true, 3, false, false, false},
        {"tex1_64x64_0000000000000ABC_12_n.png", 0xABC, true, 0, false, false, true},
        {"tex1_64x64_0000000000000ABC_12.norm.png", 0xABC, true, 0, false, true, false},
        {"whatever.norm.png", 0, false, 0, false, true, false},
        {"10000000000000000_n.png", 0, false, -1, false, false, false},
        {"0x1F_n.png", 0, false, -1, false, false, false},
        {"_n.png", 0, false, -1, false, false, false},
        {"abc.png", 0, false, -1, false, false, false},
    };
    for (const Row& row : rows) {
        // The folder in front shows that only the file name is looked at.
        const PbrFileDescription d = Describe(fs::path("folder") / row.name);
        EXPECT_EQ(d.hash, row.hash) << row.name;
        EXPECT_EQ(d.hashValid, row.hashValid) << row.name;
        EXPECT_EQ(d.kind, row.kind) << row.name;
        EXPECT_EQ(d.isMaterialJson, row.json) << row.name;
        EXPECT_EQ(d.legacyNormSuffix, row.norm) << row.name;
        EXPECT_EQ(d.vavareNamed, row.vavare) << row.name;
    }
    EXPECT_EQ(ParseHash("0"), 0u);
    // Sixteen digits fill all 64 bits, the longest text accepted here.
    EXPECT_EQ(ParseHash("aBcDeF0123456789"), 0xABCDEF0123456789ull);
    // Stricter than the title id variable, which allows leading blanks and 0x. Here the text must
    // consist of hexadecimal digits and nothing else.
    for (const char* refused : {"", "10000000000000000", "0x1", "-1", "+1", "1 ", "g"}) {
        EXPECT_FALSE(ParseHash(refused).has_value()) << refused;
    }
}

// Each message a descriptor can fail with; library messages are checked only for being passed through.
TEST(VavarePbrMaterialFilesTest, EveryDescriptorFailureNamesItsCause) {
    struct Row {
        std::string text;
        std::string error;  // the start of the expected message; "*": the library's own, non-empty
    };
    // Some rows mark a border. Version and textureSlot must be integers, so 1.0 is refused for
    // both. The fourth base colour factor is alpha and has to stay 1. 1e39 is larger than a float
    // can hold and must be reported as out of range, while -0.0 is not below zero and passes. A
    // null baseColor or seamSoftening section is an error, although a null texture is not.
    const std::vector<Row> rows = {
        {Descriptor(""), ""},
        {R"({"schema":"kestrowe.pbr-material","version":1.0})",
         "unsupported material schema, version or shading model"},
        {R"({"schema":"kestrowe.pbr-material","version":2})", "unsupported material schema, version or shading model"},
        {R"({"schema":"other","version":1})", "unsupported material schema, version or shading model"},
        {R"({"schema":7,"version":1})", "unsupported material schema, version or shading model"},
        {Descriptor(R"("shading":"specular_glossiness")"), "unsupported material schema, version or shading model"},
        {R"({"version":1})", "*"},
        {R"({"schema":"kestrowe.pbr-material",)", "*"},
        {Descriptor(R"("colour":1)"), "unknown material field: colour"},
        {Descriptor(R"("seamSoftening":{"channels":{"normal":true,"alpha":false}})"), "unknown material field: alpha"},
        {Descriptor(R"("baseColor":null)"), "material section must be an object"},
        {Descriptor(R"("seamSoftening":null)"), "material section must be an object"},
        {Descriptor(R"("seamSoftening":{"channels":null})"), "material section must be an object"},
        {Descriptor(R"("normal":3)"), "material section must be an object"},
        {Descriptor(R"("normal":{"texture":5})"), "texture must be a relative PNG path or null"},
        {Descriptor(R"("orm":{"texture":""})"), "texture must be a relative PNG path inside the pack"},
        {Descriptor(R"("height":{"texture":"/etc/passwd.png"})"),
         "texture must be a relative PNG path inside the pack"},
        {Descriptor(R"("normal":{"texture":"../outside/x.png"})"), "material path escapes the pack directory"},
        {Descriptor(R"("normal":{"texture":"nothere.png"})"), "material texture does not exist: "},
        {Descriptor(R"("emissive":{"texture":"maps/readme.txt"})"), "PBR maps currently require PNG files"},
        {Descriptor(R"("baseColor":{"source":"vertex"})"), "baseColor.source must be bound_texture"},
        {Descriptor(R"("baseColor":{"factor":[1,1,1]})"), "factor has the wrong vector size"},
        {Descriptor(R"("baseColor":{"factor":[1,"1",1,1]})"), "factor must contain numbers"},
        {Descriptor(R"("baseColor":{"factor":[1,1.5,1,1]})"), "factor is outside its supported range"},
        {Descriptor(R"("baseColor":{"factor":[1,1,1,0.5]})"), "PBR factors cannot change native alpha"},
        {Descriptor(R"("emissive":{"factor":[1,1,70000]})"), "factor is outside its supported range"},
        {Descriptor(R"("baseColor":{"texture":3})"), "baseColor.texture must be a relative PNG path or null"},
        {Descriptor(R"("baseColor":{"texture":"/abs.png"})"),
         "baseColor.texture must be a relative PNG path inside the pack"},
        {Descriptor(R"("baseColor":{"texture":"missing.png"})"),
         "baseColor.texture must name an existing PNG inside the pack"},
        {Descriptor(R"("baseColor":{"texture":"maps/readme.txt"})"),
         "baseColor.texture must name an existing PNG inside the pack"},
        {Descriptor(R"("normal":{"scale":"1"})"), "scale must be numeric"},
        {Descriptor(R"("normal":{"scale":null})"), "scale must be numeric"},
        {Descriptor(R"("normal":{"scale":-0.001})"), "scale is outside its supported range"},
        {Descriptor(R"("normal":{"scale":8.5})"), "scale is outside its supported range"},
        {Descriptor(R"("normal":{"scale":1e39})"), "scale is outside its supported range"},
        {Descriptor(R"("normal":{"scale":-0.0})"), ""},
        {Descriptor(R"("normal":{"convention":"Z"})"), "normal convention must be +Y or -Y"},
        {Descriptor(R"("orm":{"minimumRoughness":0.01})"), "minimumRoughness must be at least 0.045"},
        {Descriptor(R"("orm":{"glossinessStrength":2.5})"), "glossinessStrength is outside its supported range"},
        {Descriptor(R"("specularWeight":1.5)"), "specularWeight is outside its supported range"},
        {Descriptor(R"("seamSoftening":{"width":0.0005})"), "seam width must be at least 0.001"},
        {Descriptor(R"("seamSoftening":{"enabled":1})"), "*"},
        {Descriptor(R"("textureSlot":1.0)"), "textureSlot must be 0, 1 or 2"},
        {Descriptor(R"("textureSlot":3)"), "textureSlot must be 0, 1 or 2"},
        {Descriptor(R"("textureSlot":-1)"), "textureSlot must be 0, 1 or 2"},
        {Descriptor(R"("textureSlot":2)"), ""},
    };
    for (const Row& row : rows) {
        // A new pack for each row, so neither a file nor an error can carry over from the row
        // before.
        Pack pack;
        // This text file and the image outside both exist, so the rows that name them fail for the
        // extension and the location, not because the file is missing.
        pack.Write("maps/readme.txt", "not an image");
        fs::create_directories(pack.Outside());
        std::ofstream(pack.Outside() / "x.png") << "png";
        pack.Write("ABC.material.json", row.text);
        const IndexedVavarePbrMaterial material = pack.Abc();
        // An empty expectation needs its own branch: as a prefix of length zero it would match any
        // error, and an unexpected failure would go unnoticed.
        if (row.error == "*") {
            EXPECT_FALSE(material.error.empty()) << row.text;
        } else if (row.error.empty()) {
            EXPECT_EQ(material.error, "") << row.text;
        } else {
            // Only as many characters as the row gives are compared, because some messages go on
            // with a path.
            EXPECT_EQ(material.error.substr(0, row.error.size()), row.error) << row.text;
        }
    }
}

TEST(VavarePbrMaterialFilesTest, ValuesReadFromADescriptor) {
    Pack pack;
    pack.Write("ABC.material.json",
               Descriptor(R"("textureSlot":2,"normal":{"scale":-0.0,"convention":"-Y"},)"
                          R"("seamSoftening":{"enabled":true,"channels":{"emissive":true,"normal":false}})"));
    const IndexedVavarePbrMaterial material = pack.Abc();
    ASSERT_EQ(material.error, "");
    EXPECT_EQ(material.parameters.textureSlot, 2);
    // The sign bit is tested directly, since -0.0 compares equal to 0.0 and a lost sign would not
    // show.
    EXPECT_TRUE(std::signbit(material.parameters.normalScale));
    EXPECT_EQ(material.parameters.normalConvention, -1.0f);
    EXPECT_TRUE(material.parameters.seamSofteningEnabled);
    // Channels that are not named keep their default. 0x2F with the emissive bit 0x10 set is 0x3F,
    // and clearing the normal bit 0x01 gives 0x3E.
    EXPECT_EQ(material.parameters.seamChannels, 0x3Eu);  // the default 0x2F, emission on, normal off
    pack.Write("ABC.material.json", Descriptor(""));
    // Leaving the field out gives 255, the automatic slot, which cannot be written as a number
    // because a descriptor accepts only 0, 1 or 2.
    EXPECT_EQ(pack.Abc().parameters.textureSlot, 255);
}

TEST(VavarePbrMaterialFilesTest, ADescriptorOfExactlyOneMebibyteIsReadAndOneByteMoreIsNot) {
    Pack pack;
    std::string text = Descriptor("");
    // Blanks after the closing brace are valid JSON, so the padded text still parses and its size
    // is all that differs between the two halves of the test.
    text.append(kPbrMaterialJsonMaxBytes - text.size(), ' ');
    pack.Write("ABC.material.json", text);
    EXPECT_EQ(pack.Abc().error, "");
    pack.Write("ABC.material.json", text + " ");
    EXPECT_EQ(pack.Abc().error, "material JSON exceeds 1 MiB");
}

TEST(VavarePbrMaterialFilesTest, GroupingDecidesAmbiguityAndNames) {
    {
        Pack pack;
        // Both names read as 0xABC, since leading zeros and letter case do not matter, so
        // different folders and spellings still collide.
        pack.Write("a/00ABC.material.json", Descriptor(""));
        pack.Write("b/abc.MATERIAL.JSON", Descriptor(""));
        EXPECT_EQ(pack.Abc().error, "multiple material JSON files declare the same hash");
    }
    {
        Pack pack;
        pack.Write("ABC_n.png", "png");
        pack.Write("sub/0abc_N.PNG", "png");
        EXPECT_EQ(pack.Abc().error, "ambiguous normal maps; select one explicitly in JSON");
        // Naming one of the two maps settles the ambiguity without removing the other file.
        pack.Write("ABC.material.json", Descriptor(R"("normal":{"texture":"ABC_n.png"})"));
        IndexedVavarePbrMaterial chosen = pack.Abc();
        EXPECT_EQ(chosen.error, "");
        // Compared in canonical form, because the temporary folder may itself be reached through a
        // link.
        EXPECT_EQ(chosen.maps[0], fs::weakly_canonical(pack.Root() / "ABC_n.png"));
        // A null section also settles it, by choosing no map. This differs from leaving the
        // section out, where the maps found by name are used and the ambiguity returns.
        pack.Write("ABC.material.json", Descriptor(R"("normal":null)"));
        chosen = pack.Abc();
        EXPECT_EQ(chosen.error, "");
        EXPECT_TRUE(chosen.maps[0].empty());
    }
    {
        Pack pack;
        pack.Write("abc_orm.png", "png");
        pack.Write("sub/ABC_ORM.png", "png");
        EXPECT_EQ(pack.Abc().error, "ambiguous orm maps; select one explicitly in JSON");
    }
    {
        Pack pack;
        // The hash can still be read from this name, so the refusal is attached to 0xABC and the
        // map does not just go unused.
        pack.Write("tex1_64x64_0000000000000ABC_12_n.png", "png");
        EXPECT_EQ(pack.Abc().error, "PBR suffixes require HASH_n/orm/e/h.png, not tex1_..._n/orm/e/h.png");
    }
    {
        // The ".norm" form is accepted, and also serves every hash pack.json lists for its replacement.
        Pack pack;
        pack.Write("tex1_64x64_0000000000000ABC_12.norm.png", "png");
        // The key is the name of the map without ".norm" and in lower case. The name itself gives
        // only 0xABC, and 0xDEF comes from the table.
        const auto index = pack.Index({{"tex1_64x64_0000000000000abc_12.png", {0xABC, 0xDEF}}});
        ASSERT_EQ(index.size(), 2u);
        for (const std::uint64_t hash : {0xABCull, 0xDEFull}) {
            EXPECT_EQ(index.at(hash).error, "") << hash;
            EXPECT_EQ(index.at(hash).maps[0].filename(), "tex1_64x64_0000000000000ABC_12.norm.png");
        }
    }
    {
        Pack pack;
        pack.Write("ABC_e.jpg", "jpeg");
        pack.Write("DEF_n.png", "png");
        const auto index = pack.Index();
        // The failure is stored in the entry of its own hash and not thrown, so the index still
        // holds the other materials.
        EXPECT_EQ(index.at(0xABC).error, "PBR maps currently require PNG files");
        EXPECT_EQ(index.at(0xDEF).error, "") << "a failed material leaves the others alone";
    }
}

TEST(VavarePbrMaterialFilesTest, AMapWhoseRealLocationLeavesThePackIsRefused) {
    Pack pack;
    fs::create_directories(pack.Outside());
    std::ofstream(pack.Outside() / "x.png") << "png";
    // The path in the descriptor contains no "..", so it looks harmless as text. Only resolving
    // the link shows that the file lies outside.
    fs::create_directory_symlink(pack.Outside(), pack.Root() / "linked");
    pack.Write("ABC.material.json", Descriptor(R"("normal":{"texture":"linked/x.png"})"));
    EXPECT_EQ(pack.Abc().error, "material path escapes the pack directory");
    // A map found by its name has to pass the same check as one named in a descriptor.
    fs::create_symlink(pack.Outside() / "x.png", pack.Root() / "ABC_h.png");
    // Takes the bad normal map out, so the error that remains can only come from the linked height
    // map.
    pack.Write("ABC.material.json", Descriptor(""));
    EXPECT_EQ(pack.Abc().error, "material path escapes the pack directory");
    // A trailing separator adds an empty last element to the root, which must not make a file
    // inside look as if it were outside. The file a.png does not exist here, so the check has to
    // accept that as well.
    EXPECT_NO_THROW(Sandboxed(pack.Root().string() + "/", pack.Root() / "a.png")) << "a root with a trailing separator";
}

TEST(VavarePbrMaterialFilesTest, DefaultsFollowTheMapsAMaterialHas) {
    Pack pack;
    pack.Write("ABC_orm.png", "png");
    // With an ORM map and no descriptor the metallic factor is 1, so the values in the map take
    // effect. The emissive material below has no such map and gets 0.
    EXPECT_EQ(pack.Abc().parameters.metallicFactor, 1.0f);
    // A value written in the descriptor wins over the default that the map brings.
    pack.Write("ABC.material.json", Descriptor(R"("orm":{"metallicFactor":0.25})"));
    EXPECT_EQ(pack.Abc().parameters.metallicFactor, 0.25f);
    // A second pack, because the ORM map in the first one would set the metallic factor again.
    Pack emissive;
    emissive.Write("abc_e.png", "png");
    const PicaPbrMaterialParameters parameters = emissive.Abc().parameters;
    // With an emissive map the factor is 1 for each colour, so the map is not multiplied down to
    // black.
    EXPECT_EQ(parameters.emissiveFactor, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(parameters.metallicFactor, 0.0f);
}

TEST(VavarePbrMaterialFilesTest, ACanonicalDescriptorReadsBackAsItWasWritten) {
    Pack pack;
    // Both images must exist before the descriptor is read, or their paths would be refused.
    pack.Write("material-images/normal.png", "png");
    pack.Write("material-images/base.png", "png");
    // Nearly every field gets a value other than its default, so one that is not written or not
    // read shows up. Values such as 0.3 and 0.7 have no exact binary form and test the printed
    // precision. Each one stays within the range the reader accepts, alpha 1 included.
    PicaPbrMaterialParameters written;
    written.baseColorFactor = {0.5f, 0.25f, 0.125f, 1.0f};
    written.emissiveFactor = {2.0f, 0.0f, 100.5f};
    written.normalScale = 0.3f;
    written.normalConvention = -1.0f;
    written.occlusionStrength = 0.7f;
    written.roughnessFactor = 0.6f;
    written.metallicFactor = 0.1f;
    written.glossinessStrength = 1.5f;
    written.specularLevel = 1.25f;
    written.specularWeight = 0.75f;
    written.screenSpaceReflectionWeight = 0.0f;
    written.seamSofteningEnabled = true;
    written.seamStrength = 0.5f;
    written.seamWidth = 0.2f;
    written.seamChannels = 0x15;
    written.minimumRoughness = 0.1f;
    written.previewView = 2;
    written.heightScale = 0.05f;
    written.textureSlot = 1;
    std::array<std::string, kPbrDescriptorTextureSlots> textures;
    textures[0] = "material-images/normal.png";
    // The base colour image has a slot of its own in this array and comes back in
    // baseColorTexture, not in maps.
    textures[kPbrBaseColorTextureSlot] = "material-images/base.png";
    const std::string text = CanonicalPbrMaterialDescriptor(written, textures);
    pack.Write("ABC.material.json", text);
    const IndexedVavarePbrMaterial read = pack.Abc();
    ASSERT_EQ(read.error, "") << text;
    PicaPbrMaterialParameters expected = written;
    // The preview view was set to 2 above, so expecting 0 proves that it is dropped on the way.
    expected.previewView = 0;  // never stored
    EXPECT_EQ(read.parameters, expected) << text;
    EXPECT_EQ(read.maps[0], fs::weakly_canonical(pack.Root() / "material-images/normal.png"));
    EXPECT_EQ(read.baseColorTexture, fs::weakly_canonical(pack.Root() / "material-images/base.png"));

    // These seventeen characters fix the two-space indent and baseColor as the first member.
    EXPECT_EQ(text.substr(0, 17), "{\n  \"baseColor\": ");
    EXPECT_EQ(text.back(), '\n');
    // 0.05f is printed as the double it widens to. Reading that number and narrowing it again
    // gives exactly the same float, which is what makes the round trip exact.
    EXPECT_NE(text.find("\"scale\": 0.05000000074505806"), std::string::npos);
    EXPECT_NE(text.find("\"specularWeight\": 0.75,"), std::string::npos);
    EXPECT_NE(text.find("\"occlusionStrength\": 0.699999988079071"), std::string::npos);
    // No comma follows, so version is the last member of the root object.
    EXPECT_NE(text.find("\"version\": 1\n"), std::string::npos);
    EXPECT_NE(text.find("\"textureSlot\": 1,"), std::string::npos);
    EXPECT_NE(text.find("\"metallicFactor\": 0.10000000149011612"), std::string::npos);
    EXPECT_NE(text.find("\"strength\": 0.5,"), std::string::npos);

    // The defaults: integral values keep ".0", an automatic slot is left out, every channel is written.
    const std::string defaults = CanonicalPbrMaterialDescriptor({}, {});
    EXPECT_NE(defaults.find("\"scale\": 1.0,"), std::string::npos);
    EXPECT_NE(defaults.find("\"convention\": \"+Y\""), std::string::npos);
    EXPECT_EQ(defaults.find("textureSlot"), std::string::npos);
    EXPECT_NE(defaults.find("\"width\": 0.05000000074505806"), std::string::npos);
    EXPECT_NE(defaults.find("\"texture\": null"), std::string::npos);
    // Together these two lines match the default channels 0x2F, in which the emissive bit is
    // clear. Channels that are off are written as false and not left out.
    EXPECT_NE(defaults.find("\"height\": true"), std::string::npos);
    EXPECT_NE(defaults.find("\"emissive\": false"), std::string::npos);
    pack.Write("ABC.material.json", defaults);
    // The written defaults must read back to a default record, including the slot that was left
    // out of the text.
    EXPECT_EQ(pack.Abc().parameters, PicaPbrMaterialParameters{});
}

TEST(VavarePbrMaterialFilesTest, RecordsCompareAsTheirFieldsDo) {
    PicaPbrMaterialParameters a;
    PicaPbrMaterialParameters b;
    EXPECT_EQ(a, b);
    // Equality has to go by value here. A comparison of the raw bytes would find these two zeros
    // different, because their sign bits differ.
    a.normalScale = -0.0f;
    b.normalScale = 0.0f;
    EXPECT_EQ(a, b) << "-0 equals +0";
    a.roughnessFactor = std::numeric_limits<float>::quiet_NaN();
    // The record is compared with itself, so a shortcut for identical addresses or equal bytes
    // would fail here.
    EXPECT_NE(a, a) << "a NaN equals nothing, itself included";
    VavareTexturePackConfiguration left;
    VavareTexturePackConfiguration right;
    // The doubled separator vanishes when a path is split into its elements, so both sides hold
    // "packs" and "load".
    left.loadDirectory = "packs//load";
    right.loadDirectory = "packs/load";
    EXPECT_EQ(left, right) << "paths compare element by element";
    // The trailing separator adds an empty third element, so this path is a different one. It is
    // the reason a resolved folder must come without it.
    right.loadDirectory = "packs/load/";
    EXPECT_NE(left, right);
    EXPECT_EQ((TextureHashAlias{1, 2, true}), (TextureHashAlias{1, 2, true}));
    // The hashes agree and only the flag differs, so it has to be part of the comparison.
    EXPECT_NE((TextureHashAlias{1, 2, true}), (TextureHashAlias{1, 2, false}));
}

}  // namespace
