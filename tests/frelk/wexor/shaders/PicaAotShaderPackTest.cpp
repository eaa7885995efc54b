#include "frelk/wexor/shaders/PicaAotShaderPack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint32_t kMagic = 0x07230203;
constexpr std::size_t kFirstBody = 24 + 56 * 2;  // the bodies of the two-entry pack start here

std::vector<PicaAotShaderBinary> TwoShaders() {
    return {
        {PicaAotShaderStage::NriFragment, IdentifyPicaAotShaderSource("fragment b"), {kMagic, 1, 2, 3, 4, 5}},
        {PicaAotShaderStage::Vertex, IdentifyPicaAotShaderSource("vertex a"), {kMagic, 9, 8, 7, 6, 5, 4}},
    };
}

std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class PicaAotShaderPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WritePicaAotShaderPack(path_, 7, TwoShaders(), &error)) << error;
    }
    vuri_test::TempDir dir_;
    std::filesystem::path path_ = dir_.Path() / "packs" / "title.wxps";
};

TEST_F(PicaAotShaderPackTest, LoadsWhatTheWriterWroteAndFindsByTextOrIdentity) {
    PicaAotShaderPack pack;
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Vertex, "vertex a").empty());
    std::string error;
    ASSERT_TRUE(pack.Load(path_, &error)) << error;
    EXPECT_TRUE(pack.Loaded());
    EXPECT_EQ(pack.EntryCount(), 2u);
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 7u);
    EXPECT_EQ(pack.Path(), path_);

    const auto vertex = pack.Find(PicaAotShaderStage::Vertex, "vertex a");
    EXPECT_EQ(std::vector<std::uint32_t>(vertex.begin(), vertex.end()), TwoShaders()[1].spirv);
    const auto byIdentity = pack.Find(PicaAotShaderStage::Vertex, IdentifyPicaAotShaderSource("vertex a"));
    EXPECT_EQ(byIdentity.data(), vertex.data());
    // The stage is part of the key.
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "fragment b").empty());
    EXPECT_FALSE(pack.Find(PicaAotShaderStage::NriFragment, "fragment b").empty());

    pack.Clear();
    EXPECT_FALSE(pack.Loaded());
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 0u);
}

TEST_F(PicaAotShaderPackTest, InputOrderDoesNotChangeTheFile) {
    auto reversed = TwoShaders();
    std::swap(reversed[0], reversed[1]);
    const std::filesystem::path other = dir_.Path() / "other.wxps";
    ASSERT_TRUE(WritePicaAotShaderPack(other, 7, reversed, nullptr));
    EXPECT_EQ(ReadBytes(other), ReadBytes(path_));
}

TEST_F(PicaAotShaderPackTest, DamagedFilesAreRejectedWithTheirReasonAndLeaveThePackEmpty) {
    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"header only", [](auto& bytes) { bytes.resize(24); }, "PICA AOT shader pack header is invalid"},
        {"too short", [](auto& bytes) { bytes.resize(23); }, "PICA AOT shader pack size is invalid"},
        {"magic", [](auto& bytes) { bytes[6] = 'X'; }, "PICA AOT shader pack magic is invalid"},
        {"appended byte", [](auto& bytes) { bytes.push_back(0); }, "PICA AOT shader pack is not word aligned"},
        {"body bit", [](auto& bytes) { bytes[kFirstBody + 5] ^= 1; }, "PICA AOT shader binary checksum is invalid"},
        {"offset into the table", [](auto& bytes) { bytes[24 + 40] = 24; }, "PICA AOT shader pack entry is invalid"},
        {"stage 4", [](auto& bytes) { bytes[24] = 4; }, "PICA AOT shader pack entry is invalid"},
        {"duplicate", [](auto& bytes) { std::copy_n(bytes.begin() + 24, 56, bytes.begin() + 80); },
         "PICA AOT shader pack has duplicate entries"},
    };
    for (const Case& entry : cases) {
        std::vector<char> bytes = ReadBytes(path_);
        entry.damage(bytes);
        const std::filesystem::path damaged = dir_.Path() / "damaged.wxps";
        WriteBytes(damaged, bytes);
        PicaAotShaderPack pack;
        ASSERT_TRUE(pack.Load(path_, nullptr));
        std::string error;
        EXPECT_FALSE(pack.Load(damaged, &error)) << entry.name;
        EXPECT_EQ(error, entry.error) << entry.name;
        EXPECT_FALSE(pack.Loaded()) << entry.name;
        EXPECT_TRUE(pack.Path().empty()) << entry.name;
    }
    PicaAotShaderPack pack;
    std::string error;
    EXPECT_FALSE(pack.Load(dir_.Path() / "missing.wxps", &error));
    EXPECT_EQ(error, "could not open PICA AOT shader pack: " + (dir_.Path() / "missing.wxps").string());
}

TEST(PicaAotShaderPackWriterTest, RefusesIncompleteOrInvalidInput) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "pack.wxps";
    auto twice = TwoShaders();
    twice.push_back(twice.front());
    auto noMagic = TwoShaders();
    noMagic[0].spirv[0] = 0;
    auto emptyText = TwoShaders();
    emptyText[0].identity = IdentifyPicaAotShaderSource("");
    struct Case {
        const char* name;
        std::uint32_t schema;
        std::vector<PicaAotShaderBinary> binaries;
        const char* error;
    };
    const Case cases[] = {
        {"schema 0", 0, TwoShaders(), "PICA AOT shader pack input is incomplete"},
        {"no binaries", 1, {}, "PICA AOT shader pack input is incomplete"},
        {"same shader twice", 1, twice, "PICA AOT shader pack contains an invalid entry"},
        {"no magic", 1, noMagic, "PICA AOT shader pack contains an invalid entry"},
        {"empty text", 1, emptyText, "PICA AOT shader pack contains an invalid entry"},
    };
    for (const Case& entry : cases) {
        std::string error;
        EXPECT_FALSE(WritePicaAotShaderPack(path, entry.schema, entry.binaries, &error)) << entry.name;
        EXPECT_EQ(error, entry.error) << entry.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << entry.name;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
