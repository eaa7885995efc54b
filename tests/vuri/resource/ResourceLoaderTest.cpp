// The resource loader: header detection, factory selection and refusals.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/archive/ArchiveManager.h"
#include "vuri/resource/type/Json.h"
#include "vuri/resource/type/Shader.h"

#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using VuriTest::LogCapture;
using VuriTest::MakeResource;
using VuriTest::ResourceTestEnvironment;

// The four characters are packed with the first in the highest byte: 'J' is 0x4A, 'S' 0x53, 'O'
// 0x4F and 'N' 0x4E.
constexpr std::uint32_t kJson = 0x4A534F4E;
constexpr std::uint32_t kShad = 0x53484144;

// Builds a file in memory that no archive knows. No Reader is attached either, which
// BinaryFactoriesCheckFormatAndReader relies on.
std::shared_ptr<Vuri::File> FileOf(std::string bytes) {
    auto file = std::make_shared<Vuri::File>();
    file->Buffer = std::make_shared<std::vector<char>>(bytes.begin(), bytes.end());
    file->IsLoaded = true;
    return file;
}

// Gives each test a started manager over one folder archive, "data". Tests either go through
// LoadWritten, which takes the whole way from disk to resource, or hand a file from FileOf
// straight to the loader.
class ResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before Start is given its path as an archive.
        std::filesystem::create_directories(mEnv.Root() / "data");
        mEnv.Start({mEnv.PathOf("data")});
    }

    // Writes the file into the mounted folder archive and loads it through the context's loader.
    std::shared_ptr<Vuri::IResource> LoadWritten(const std::string& path, const std::string& bytes) {
        // This writes to disk past the archive manager, so its index has to be rebuilt before
        // LoadFile can find the path.
        mEnv.WriteFile("data/" + path, bytes);
        mEnv.Archives()->SetArchives(mEnv.Archives()->GetArchives());  // re-index
        auto file = mEnv.Archives()->LoadFile(path);
        // The check does not stop the helper: a null file goes on to the loader, which answers
        // nullptr, as NoFileIsReported shows.
        EXPECT_NE(file, nullptr) << path;
        return mEnv.Manager()->GetResourceLoader()->LoadResource(path, file);
    }

    ResourceTestEnvironment mEnv;
};

TEST_F(ResourceLoaderTest, BinaryHeaderSelectsTheFactory) {
    // Fails means a null resource and a logged message; Throws means that the exception reaches
    // the caller of LoadResource.
    enum class Outcome { Loads, Fails, Throws };
    struct Case {
        const char* name;
        std::string bytes;
        Outcome outcome;
        const char* message;  // in the log when the load fails, in the exception's text when it throws
    };
    const std::string json = std::string("{\"a\":1}") + '\0';
    // The header takes 64 bytes, so 63 is the longest binary file that is still too short, while a
    // bare header passes the size check and fails only when its empty payload is parsed. 600
    // brackets lie well past the bound of 512.
    const Case cases[] = {
        {"little-endian JSON", MakeResource("JSON", 0, json), Outcome::Loads, nullptr},
        {"order byte 1", MakeResource("JSON", 0, json, 1), Outcome::Loads, nullptr},
        {"order byte 2", MakeResource("JSON", 0, json, 2), Outcome::Loads, nullptr},
        {"order byte 0xFF", MakeResource("JSON", 0, json, 0xFF), Outcome::Loads, nullptr},
        {"comment before the object", MakeResource("JSON", 0, "// note\n{\"a\":1}"), Outcome::Loads, nullptr},
        {"bytes after the zero ignored", MakeResource("JSON", 0, json + "garbage{"), Outcome::Loads, nullptr},
        {"version without factory", MakeResource("JSON", 1, json), Outcome::Fails,
         "LoadResource failed to find factory for the resource at path: r"},
        {"63 bytes", MakeResource("JSON", 0, "").substr(0, 63), Outcome::Fails,
         "buffer size too small. File: r. Got 63 bytes and needed 64 bytes."},
        {"empty file", "", Outcome::Throws, "resource file r is empty"},
        {"header without payload", MakeResource("JSON", 0, ""), Outcome::Throws, "parse_error"},
        {"malformed JSON", MakeResource("JSON", 0, "{\"a\":"), Outcome::Throws, "parse_error"},
        {"nesting past the bound", MakeResource("JSON", 0, std::string(600, '[') + std::string(600, ']')),
         Outcome::Throws, "JSON document nests deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps a message logged by an earlier one from satisfying
        // the check.
        LogCapture log;
        if (c.outcome == Outcome::Throws) {
            try {
                LoadWritten("r", c.bytes);
                ADD_FAILURE() << "the load did not throw";
            } catch (const std::exception& e) {
                // The cases throw different exception types, so they are caught by their common
                // base and told apart by their text.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            continue;
        }
        auto resource = LoadWritten("r", c.bytes);
        if (c.outcome == Outcome::Fails) {
            EXPECT_EQ(resource, nullptr);
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            continue;
        }
        auto typed = std::dynamic_pointer_cast<Vuri::Json>(resource);
        ASSERT_NE(typed, nullptr) << log.Text();
        EXPECT_EQ(typed->Data, nlohmann::json({{"a", 1}}));
        // The size is that of the whole file, with the header and any bytes after the zero: the
        // plain case has 64 + 8 = 72.
        EXPECT_EQ(typed->GetPointerSize(), c.bytes.size());
        // The raw pointer leads to the parsed document, not to the bytes of the file.
        EXPECT_EQ(typed->GetRawPointer(), static_cast<void*>(&typed->Data));
    }
    // An empty file fails on reading its first byte, as a read past the end of any buffer does.
    EXPECT_THROW(LoadWritten("r", ""), std::out_of_range);
}

TEST_F(ResourceLoaderTest, MissingFactoryLogsTypeAndKey) {
    LogCapture log;
    EXPECT_EQ(LoadWritten("v1", MakeResource("JSON", 1, "{}")), nullptr);
    EXPECT_TRUE(
        log.Contains("GetFactory failed to find an import factory for resource of type JSON as hex: "
                     "0x4A534F4E. Format: 0, Version: 1"))
        << log.Text();
    // Type bytes that are no text are escaped as paths are: a line break or an escape sequence from a
    // file cannot start a forged line or steer the terminal.
    log.Clear();
    // The bytes 0A 1B 5B 41 pack to 0x0A1B5B41, and the hex output drops the leading zero. The
    // bracket and the A are printable and stay as they are.
    EXPECT_EQ(LoadWritten("forged", MakeResource("\n\x1b[A", 0, "{}")), nullptr);
    EXPECT_TRUE(log.Contains("for resource of type \\x0A\\x1B[A as hex: 0xA1B5B41.")) << log.Text();
    // Searches the whole log, so no other message of this load may carry the raw escape byte
    // either.
    EXPECT_EQ(log.Text().find('\x1b'), std::string::npos) << log.Text();
}

TEST_F(ResourceLoaderTest, BinaryHeaderFields) {
    // The id has eight different bytes, so reading it in the wrong order would show, as
    // 0x0807060504030201.
    auto file = FileOf(MakeResource("SHAD", 7, "text", 1, 1, 0x0102030405060708ull));
    auto header = Vuri::ResourceLoader::ReadResourceInitDataLegacy("shaders/a", file);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Path, "shaders/a");
    EXPECT_EQ(header->Type, kShad);
    EXPECT_EQ(header->ResourceVersion, 7);
    EXPECT_EQ(header->Id, 0x0102030405060708ull);
    EXPECT_TRUE(header->IsCustom);
    // Order byte 1 stands for big-endian.
    EXPECT_EQ(header->ByteOrder, Vuri::Endianness::Big);
    EXPECT_EQ(header->Format, Vuri::ResourceFormat::Binary);
    // Reading the header leaves the offset at the payload, where the factory goes on.
    EXPECT_EQ(file->ReaderOffset, 64u);

    auto defaults = Vuri::ResourceLoader::CreateDefaultResourceInitData();
    // Type 0 and version -1 are only starting values: a caller that wants a factory found sets
    // both, as the shader test below does.
    EXPECT_EQ(defaults->Id, 0xDEADBEEFDEADBEEFull);
    EXPECT_EQ(defaults->ResourceVersion, -1);
    EXPECT_EQ(defaults->Type, 0u);
}

TEST_F(ResourceLoaderTest, ShaderTextKeepsItsZeroByte) {
    auto shader = std::dynamic_pointer_cast<Vuri::Shader>(
        LoadWritten("s", MakeResource("SHAD", 0, std::string("void main(){}") + '\0' + "tail")));
    ASSERT_NE(shader, nullptr);
    // The text is 13 characters long. The zero that ends it is kept, making 14, and "tail" behind
    // it is dropped.
    EXPECT_EQ(shader->Data, std::string("void main(){}", 13) + '\0');
    EXPECT_EQ(shader->GetPointerSize(), 14u);
    EXPECT_EQ(shader->GetRawPointer(), static_cast<void*>(&shader->Data));

    // With init data from the caller the reader starts at byte 0: a plain text file is a shader.
    auto initData = Vuri::ResourceLoader::CreateDefaultResourceInitData();
    initData->Type = kShad;
    initData->ResourceVersion = 0;
    initData->Path = "plain.glsl";
    auto plain = std::dynamic_pointer_cast<Vuri::Shader>(
        mEnv.Manager()->GetResourceLoader()->LoadResource("plain.glsl", FileOf("color = vec4(1);"), initData));
    ASSERT_NE(plain, nullptr);
    // There is no zero in this file, so the text runs to the end of the buffer and none is added.
    EXPECT_EQ(plain->Data, "color = vec4(1);");
}

TEST_F(ResourceLoaderTest, XmlFilesTakeTheirTypeFromTheRootElement) {
    // A 10-byte XML file is long enough: '<' makes it XML whatever its size.
    auto header = Vuri::ResourceLoader::ReadResourceInitDataLegacy("a.xml", FileOf("<Shader />"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Format, Vuri::ResourceFormat::XML);
    EXPECT_EQ(header->Type, kShad);
    // A root element without a Version attribute means version 0, not the -1 of the default init
    // data.
    EXPECT_EQ(header->ResourceVersion, 0);
    EXPECT_TRUE(header->IsCustom);

    auto versioned =
        Vuri::ResourceLoader::ReadResourceInitDataLegacy("b.xml", FileOf("<Json Version=\"3\"><x/></Json>"));
    EXPECT_EQ(versioned->Type, kJson);
    EXPECT_EQ(versioned->ResourceVersion, 3);

    auto unknown = Vuri::ResourceLoader::ReadResourceInitDataLegacy("c.xml", FileOf("<Unknown/>"));
    // An unknown root element is no parse error: the header comes back with type 0.
    EXPECT_EQ(unknown->Type, 0u);

    LogCapture log;
    // Broken XML is logged and gives nullptr, whereas a broken meta document throws, as
    // MetaDocuments shows.
    EXPECT_EQ(Vuri::ResourceLoader::ReadResourceInitDataLegacy("d.xml", FileOf("<Json")), nullptr);
    EXPECT_TRUE(log.Contains("Failed to parse XML file d.xml. Error: ")) << log.Text();

    // No factory is registered for XML JSON documents.
    log.Clear();
    EXPECT_EQ(LoadWritten("e.xml", "<Json Version=\"0\"/>"), nullptr);
    EXPECT_TRUE(log.Contains("LoadResource failed to find factory for the resource at path: e.xml")) << log.Text();
}

TEST_F(ResourceLoaderTest, BinaryFactoriesCheckFormatAndReader) {
    auto factory = mEnv.Manager()->GetResourceLoader()->GetFactory(0, kJson, 0);
    ASSERT_NE(factory, nullptr);
    LogCapture log;

    auto xmlHeader = Vuri::ResourceLoader::CreateDefaultResourceInitData();
    xmlHeader->Format = Vuri::ResourceFormat::XML;
    // This file has no Reader either, so getting the format message shows that the format is
    // checked first.
    EXPECT_EQ(factory->ReadResource(FileOf("{}"), xmlHeader), nullptr);
    EXPECT_TRUE(log.Contains("resource file format does not match factory format.")) << log.Text();

    auto binaryHeader = Vuri::ResourceLoader::CreateDefaultResourceInitData();
    binaryHeader->Type = kJson;
    binaryHeader->Path = "p";
    EXPECT_EQ(factory->ReadResource(FileOf("{}"), binaryHeader), nullptr);  // no reader attached
    // The type code is printed in decimal here: 1246973774 is 0x4A534F4E.
    EXPECT_TRUE(log.Contains("Failed to load resource: File has Reader (1246973774 - p)")) << log.Text();
}

TEST_F(ResourceLoaderTest, MetaDocuments) {
    struct Case {
        const char* document;
        const char* path;
        Vuri::ResourceFormat format;
        std::uint32_t type;
        std::int32_t version;
    };
    // Without "path" the requested path is kept, and without "format" the file counts as binary.
    // An unknown type name gives 0 instead of an error, and a negative version passes unchanged.
    const Case cases[] = {
        {R"({"type":"Json","version":0})", "asked", Vuri::ResourceFormat::Binary, kJson, 0},
        {R"({"type":"Shader","version":2,"path":"other","format":"XML"})", "other", Vuri::ResourceFormat::XML, kShad,
         2},
        {R"({"type":"Nothing","version":-4,"format":"binary"})", "asked", Vuri::ResourceFormat::Binary, 0, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto header = Vuri::ResourceLoader::ReadResourceInitData("asked", FileOf(c.document));
        EXPECT_EQ(header->Path, c.path);
        EXPECT_EQ(header->Format, c.format);
        EXPECT_EQ(header->Type, c.type);
        EXPECT_EQ(header->ResourceVersion, c.version);
        EXPECT_EQ(header->Id, 0xDEADBEEFDEADBEEFull);
    }

    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0, a valid version, so it
    // has to be refused before it is narrowed.
    const char* malformed[] = {
        R"({"version":0})",                         // no type
        R"({"type":"Json"})",                       // no version
        R"({"type":"Json","version":"0"})",         // wrong JSON type
        R"({"type":"Json","version":4294967296})",  // out of range for the version
        R"([1,2])",                                 // not an object
        R"({"type":"Json","version":0 /* c */})",   // comments are not allowed here
        "",
    };
    for (const char* document : malformed) {
        SCOPED_TRACE(document);
        // The causes range from syntax errors to missing keys and wrong types, with different
        // exception types, so any exception will do.
        EXPECT_ANY_THROW(Vuri::ResourceLoader::ReadResourceInitData("asked", FileOf(document)));
    }
}

TEST_F(ResourceLoaderTest, MetaDocumentNamesTheDataFile) {
    auto archive = mEnv.Archives()->GetArchives()->front();
    const std::string meta = R"({"type":"Json","version":0,"path":"payload.txt"})";
    // Written through the manager, the meta path itself is known to the virtual file system.
    ASSERT_TRUE(
        mEnv.Archives()->WriteFile(archive, "config.meta", std::vector<std::uint8_t>(meta.begin(), meta.end())));
    const std::string payload = R"({"k":[1,2]})";
    ASSERT_TRUE(
        mEnv.Archives()->WriteFile(archive, "payload.txt", std::vector<std::uint8_t>(payload.begin(), payload.end())));

    // The header comes from the meta document, so the reader starts at byte 0 of the named file.
    auto json = std::dynamic_pointer_cast<Vuri::Json>(
        mEnv.Manager()->GetResourceLoader()->LoadResource("config", FileOf("ignored")));
    ASSERT_NE(json, nullptr);
    // The file passed in holds "ignored", which is no JSON, so this content can only have come
    // from payload.txt.
    EXPECT_EQ(json->Data, nlohmann::json::parse(payload));

    // A meta document without "version" raises the JSON library's error to the caller.
    const std::string broken = R"({"type":"Json"})";
    ASSERT_TRUE(
        mEnv.Archives()->WriteFile(archive, "broken.meta", std::vector<std::uint8_t>(broken.begin(), broken.end())));
    EXPECT_THROW(mEnv.Manager()->GetResourceLoader()->LoadResource("broken", FileOf("x")),
                 nlohmann::json::out_of_range);

    LogCapture log;

    const std::string missing = R"({"type":"Json","version":0,"path":"nowhere"})";
    ASSERT_TRUE(
        mEnv.Archives()->WriteFile(archive, "lost.meta", std::vector<std::uint8_t>(missing.begin(), missing.end())));
    // The meta document is found but names a file that does not exist. That gives nullptr, and the
    // log names the requested path "lost", not "nowhere".
    EXPECT_EQ(mEnv.Manager()->GetResourceLoader()->LoadResource("lost", FileOf("x")), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load file at path lost.")) << log.Text();
}

TEST_F(ResourceLoaderTest, NoFileIsReported) {
    LogCapture log;
    EXPECT_EQ(mEnv.Manager()->GetResourceLoader()->LoadResource("x", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load resource: File not loaded"));
}

// Serves only as an object to register and look up: the tests below compare its pointer and never
// read a resource with it.
struct NullFactory : Vuri::ResourceFactory {
    std::shared_ptr<Vuri::IResource> ReadResource(std::shared_ptr<Vuri::File>,
                                                  std::shared_ptr<Vuri::ResourceInitData>) override {
        return nullptr;
    }
};

TEST(ResourceFactoryRegistrationTest, ConflictsAreRefused) {
    // A loader built without a manager already has the JSON factory for format 0 and version 0,
    // and the first conflicts below run against that entry.
    Vuri::ResourceLoader loader;
    LogCapture log;
    auto factory = std::make_shared<NullFactory>();

    // A name already bound to another type code.
    EXPECT_FALSE(loader.RegisterResourceFactory(factory, 0, "Json", kShad, 5));
    EXPECT_TRUE(log.Contains("Failed to register resource factory: conflicting types for name Json"));

    // The same key twice; the numbers print with nothing between them.
    EXPECT_FALSE(loader.RegisterResourceFactory(factory, 0, "Json", kJson, 0));
    // Format 0, type 1246973774 and version 0 run together as 012469737740.
    EXPECT_TRUE(log.Contains("Failed to register resource factory: factory with key 012469737740 already exists"))
        << log.Text();
    // The key conflict still records a new name.
    EXPECT_FALSE(loader.RegisterResourceFactory(factory, 0, "JsonAlias", kJson, 0));
    // A false return therefore does not mean that the loader is unchanged.
    EXPECT_EQ(loader.GetResourceType("JsonAlias"), kJson);

    // One name may carry factories for several formats and versions.
    EXPECT_TRUE(loader.RegisterResourceFactory(factory, 1, "Json", kJson, 0));
    EXPECT_TRUE(loader.RegisterResourceFactory(factory, 0, "Json", kJson, 1));
    // The name is resolved to its type code first, then format, type and version select the
    // factory.
    EXPECT_EQ(loader.GetFactory(1, std::string("Json"), 0), factory);

    // Type 0 is the answer for a name that was never registered, and the lookup by name then
    // yields a null factory.
    EXPECT_EQ(loader.GetResourceType("Texture"), 0u);
    EXPECT_EQ(loader.GetFactory(0, std::string("Texture"), 0), nullptr);
    EXPECT_TRUE(log.Contains("Could not find resource type for name Texture"));
}

TEST(ResourceFactoryRegistrationTest, DecodeAscii) {
    EXPECT_EQ(Vuri::ResourceLoader::DecodeASCII(0x4A534F4E), "JSON");
    // The result has four characters even when the low bytes are zero. The expected string needs
    // its explicit length, since a plain literal would end at the first zero and give just "A".
    EXPECT_EQ(Vuri::ResourceLoader::DecodeASCII(0x41000000), std::string("A\0\0\0", 4));
}

}  // namespace
