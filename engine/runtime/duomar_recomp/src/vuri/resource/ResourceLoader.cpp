// The resource loader: header detection (meta document, XML root, binary header) and factory lookup.

#include "vuri/resource/ResourceLoader.h"

#include <limits>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include "vuri/resource/MemoryStream.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/factory/JsonFactory.h"
#include "vuri/resource/factory/ShaderFactory.h"
#include "vuri/utils/StringHelper.h"

#include "vuri/resource/BoundedJson.h"
#include "EngineLink.h"

namespace Vuri {

namespace {

// Finds out what kind of resource a file holds and passes it to the factory registered for that
// kind. The header data comes from the caller, a ".meta" companion, an XML root element or a
// binary header, and ends up as one ResourceInitData. Its format, type and version form the key
// into mFactories, while mResourceTypes maps type names to codes. LoadResource drives these steps
// in order: header, reader, factory. Type names are resolved through the context's loader, so they
// need a running context and otherwise become 0.
std::uint32_t TypeCodeFromContext(const std::string& name) {
    const auto loader = ContextResourceLoader();
    return loader != nullptr ? loader->GetResourceType(name) : 0;
}

// Parses the buffer's text up to its first zero byte; the document's error flag tells the outcome.
std::shared_ptr<tinyxml2::XMLDocument> ParseXml(const std::shared_ptr<File>& file) {
    // Entities are decoded and whitespace inside text is kept.
    auto document = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    std::string_view text;
    if (file->Buffer != nullptr) {
        text = TextUpToZero(file->Buffer->data(), file->Buffer->size());
    }
    // Empty text, including that of a null buffer, sets the document's error flag, so callers need
    // no separate check.
    document->Parse(text.data(), text.size());
    return document;
}

}  // namespace

// The built-in factories take their keys first, so a later registration under the same key is
// refused.
ResourceLoader::ResourceLoader() {
    RegisterGlobalResourceFactories();
}

ResourceLoader::~ResourceLoader() {
    SPDLOG_TRACE("destruct resource loader");
}

void ResourceLoader::RegisterGlobalResourceFactories() {
    RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryJsonV0>(),
                            static_cast<std::uint32_t>(ResourceFormat::Binary), "Json", ResourceTypeCode("JSON"), 0);
    RegisterResourceFactory(std::make_shared<ResourceFactoryBinaryShaderV0>(),
                            static_cast<std::uint32_t>(ResourceFormat::Binary), "Shader", ResourceTypeCode("SHAD"), 0);
}

// A name stands for one type code, but may cover several formats and versions. "Json" can be
// registered again for version 1 with the same code, while a different code is refused.
bool ResourceLoader::RegisterResourceFactory(std::shared_ptr<ResourceFactory> factory, std::uint32_t format,
                                             std::string typeName, std::uint32_t type, std::uint32_t version) {
    const auto named = mResourceTypes.find(typeName);
    if (named == mResourceTypes.end()) {
        mResourceTypes[typeName] = type;
    } else if (named->second != type) {
        SPDLOG_ERROR("Failed to register resource factory: conflicting types for name {}", typeName);
        return false;
    }

    const ResourceFactoryKey key{format, type, version};
    // The factory already registered stays in place; it is not overwritten.
    if (mFactories.contains(key)) {
        SPDLOG_ERROR("Failed to register resource factory: factory with key {}{}{} already exists", format, type,
                     version);
        return false;
    }
    mFactories[key] = std::move(factory);
    return true;
}

// Matches all three parts exactly; there is no fallback to another version or format.
std::shared_ptr<ResourceFactory> ResourceLoader::GetFactory(std::uint32_t format, std::uint32_t type,
                                                            std::uint32_t version) {
    const auto found = mFactories.find(ResourceFactoryKey{format, type, version});
    if (found == mFactories.end()) {
        SPDLOG_ERROR(
            "GetFactory failed to find an import factory for resource of type {} as hex: 0x{:X}. Format: {}, "
            "Version: {}",
            StringHelper::EscapedForLog(DecodeASCII(type)), type, format, version);
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<ResourceFactory> ResourceLoader::GetFactory(std::uint32_t format, std::string typeName,
                                                            std::uint32_t version) {
    const auto named = mResourceTypes.find(typeName);
    if (named == mResourceTypes.end()) {
        SPDLOG_ERROR("Could not find resource type for name {}", StringHelper::EscapedForLog(typeName));
        return nullptr;
    }
    return GetFactory(format, named->second, version);
}

// An unknown name gives 0 without a log line. Header readers store that 0, and the failure shows
// up later in GetFactory.
std::uint32_t ResourceLoader::GetResourceType(const std::string& name) {
    const auto named = mResourceTypes.find(name);
    return named != mResourceTypes.end() ? named->second : 0;
}

std::string ResourceLoader::DecodeASCII(std::uint32_t code) {
    // The highest byte comes first: 0x4A534F4E gives "JSON".
    std::string text(4, '\0');
    for (int i = 0; i < 4; i++) {
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    }
    return text;
}

std::shared_ptr<IResource> ResourceLoader::LoadResource(std::string path, std::shared_ptr<File> file,
                                                        std::shared_ptr<ResourceInitData> initData) {
    // Nothing is caught here: a malformed meta document, an empty file or a payload the factory cannot
    // parse raises its exception to the caller, so the resource manager caches nothing for the path.
    if (file == nullptr) {
        SPDLOG_ERROR("Failed to load resource: File not loaded");
        return nullptr;
    }
    // Header data from the caller skips detection altogether, and the file is then used as passed
    // in.
    if (initData == nullptr) {
        const auto manager = ContextResourceManager();
        std::shared_ptr<File> metaFile;
        if (manager != nullptr) {
            // For "a/b" this looks for "a/b.meta".
            metaFile = manager->LoadFileProcess(path + ".meta");
        }
        if (metaFile != nullptr) {
            initData = ReadResourceInitData(path, metaFile);
            // The meta document may name another path, so its file replaces the one passed in. The
            // manager is not null here, because metaFile came from it.
            file = manager->LoadFileProcess(initData->Path);
        } else {
            initData = ReadResourceInitDataLegacy(path, file);
        }

        // This catches a meta document whose data file could not be loaded; on the legacy route
        // the file is already known to exist.
        if (file == nullptr) {
            SPDLOG_ERROR("Failed to load file at path {}.", StringHelper::EscapedForLog(path));
            return nullptr;
        }
        if (initData == nullptr) {
            return nullptr;
        }
    }

    // The reader has to be in place before ReadResource: binary factories check that the variant
    // holds a non-null BinaryReader. XML found by the legacy route is parsed a second time here,
    // as only its header data was kept.
    switch (initData->Format) {
        case ResourceFormat::XML:
            file->Reader = CreateXMLReader(file, initData);
            break;
        case ResourceFormat::Binary:
            file->Reader = CreateBinaryReader(file, initData);
            break;
        default:
            break;
    }

    // The signed version is converted for the key, so -1 looks up 4294967295, and a binary
    // header's unsigned version gets its original value back.
    const auto factory = GetFactory(static_cast<std::uint32_t>(initData->Format), initData->Type,
                                    static_cast<std::uint32_t>(initData->ResourceVersion));
    if (factory == nullptr) {
        SPDLOG_ERROR("LoadResource failed to find factory for the resource at path: {}",
                     StringHelper::EscapedForLog(initData->Path));
        return nullptr;
    }
    return factory->ReadResource(file, initData);
}

std::shared_ptr<ResourceInitData> ResourceLoader::CreateDefaultResourceInitData() {
    return std::make_shared<ResourceInitData>();
}

// Requires "type" and "version" and throws if either is missing; "path" and "format" are optional.
std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitData(const std::string& path,
                                                                       std::shared_ptr<File> metaFile) {
    std::string_view text;
    if (metaFile != nullptr && metaFile->Buffer != nullptr) {
        text = TextUpToZero(metaFile->Buffer->data(), metaFile->Buffer->size());
    }
    // Comments are not accepted, and an empty or null buffer throws as malformed JSON.
    const nlohmann::json document = ParseBoundedJson(text, false);

    auto initData = CreateDefaultResourceInitData();
    initData->Path = document.contains("path") ? document.at("path").get<std::string>() : path;
    // Only the exact string "XML" selects XML; a missing or different value means Binary.
    initData->Format =
        document.contains("format") && document.at("format") == "XML" ? ResourceFormat::XML : ResourceFormat::Binary;
    initData->Type = TypeCodeFromContext(document.at("type").get<std::string>());

    const nlohmann::json& version = document.at("version");
    // A number written as 1.0 is a float and is refused, as is a quoted "1".
    if (!version.is_number_integer()) {
        throw std::invalid_argument("meta document of " + path + ": \"version\" is not an integer");
    }
    // An unsigned value above INT64_MAX would turn negative when converted: 18446744073709551615
    // would become -1 and pass the range check. Clamping it to INT64_MAX makes that check reject
    // it.
    const std::int64_t value = version.is_number_unsigned() && version.get<std::uint64_t>() > INT64_MAX
                                   ? INT64_MAX
                                   : version.get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("meta document of " + path + ": \"version\" is out of range");
    }
    initData->ResourceVersion = static_cast<std::int32_t>(value);
    return initData;
}

// Works out the header from the file's own content, for files without a meta document. An empty
// file throws, while bad XML or a short binary header logs an error and returns null.
std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataLegacy(const std::string& path,
                                                                             std::shared_ptr<File> file) {
    const std::size_t size = file != nullptr && file->Buffer != nullptr ? file->Buffer->size() : 0;
    // Not even the first byte that tells XML from binary: an error of the file, not a short header.
    if (size == 0) {
        throw std::out_of_range("resource file " + path + " is empty");
    }

    // Only the very first byte decides, so XML that starts with a space or a byte order mark is
    // taken as binary.
    if ((*file->Buffer)[0] == '<') {
        auto document = ParseXml(file);
        if (document->Error()) {
            SPDLOG_ERROR("Failed to parse XML file {}. Error: {}", StringHelper::EscapedForLog(path),
                         document->ErrorStr());
            return nullptr;
        }
        return ReadResourceInitDataXml(path, document);
    }

    if (size < kBinaryHeaderSize) {
        SPDLOG_ERROR(
            "Failed to parse ResourceInitData, buffer size too small. File: {}. Got {} bytes and needed {} "
            "bytes.",
            path, size, kBinaryHeaderSize);
        return nullptr;
    }

    // Stored in the file so that CreateBinaryReader later starts at the payload. The header reader
    // below begins at 0 and shares the same buffer without copying it.
    file->ReaderOffset = kBinaryHeaderSize;
    auto reader = std::make_shared<BinaryReader>(std::make_shared<MemoryStream>(file->Buffer, 0));
    reader->SetEndianness(Endianness::Little);
    return ReadResourceInitDataBinary(path, reader);
}

std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataXml(
    const std::string& path, std::shared_ptr<tinyxml2::XMLDocument> document) {
    auto initData = CreateDefaultResourceInitData();
    initData->Path = path;
    if (document == nullptr) {
        SPDLOG_ERROR("Error reading VRS header from XML: No XML document for file {}",
                     StringHelper::EscapedForLog(path));
        return initData;
    }

    initData->IsCustom = true;
    initData->Format = ResourceFormat::XML;
    const tinyxml2::XMLElement* root = document->RootElement();
    if (root == nullptr) {
        // Nothing names the type: no factory will match and the load fails there.
        SPDLOG_ERROR("XML file {} has no root element", StringHelper::EscapedForLog(path));
        initData->Type = 0;
        initData->ResourceVersion = 0;
        return initData;
    }
    // The root element's name is the type name: <Shader Version="0"> looks up "Shader". A missing
    // or non-numeric Version counts as 0.
    initData->Type = TypeCodeFromContext(root->Name());
    initData->ResourceVersion = root->IntAttribute("Version", 0);
    return initData;
}

// Reads the header fields in their stored order: byte 0 is the byte order, byte 1 the custom flag,
// 4 to 7 the type, 8 to 11 the version and 12 to 19 the id. Changing the order or width of a read
// shifts the fields after it.
std::shared_ptr<ResourceInitData> ResourceLoader::ReadResourceInitDataBinary(const std::string& path,
                                                                             std::shared_ptr<BinaryReader> reader) {
    auto initData = CreateDefaultResourceInitData();
    initData->Path = path;
    if (reader == nullptr) {
        SPDLOG_ERROR("Error reading VRS header from Binary: No header buffer document for file {}",
                     StringHelper::EscapedForLog(path));
        return initData;
    }

    initData->ByteOrder = static_cast<Endianness>(reader->ReadInt8());
    // Has to come before the first multi-byte read; the order byte itself reads the same either
    // way.
    reader->SetEndianness(initData->ByteOrder);
    initData->IsCustom = reader->ReadInt8() != 0;
    // These two reads only step over bytes 2 and 3, so that the type is read from offset 4.
    reader->ReadInt8();
    reader->ReadInt8();
    initData->Type = reader->ReadUInt32();
    initData->ResourceVersion = static_cast<std::int32_t>(reader->ReadUInt32());
    initData->Id = reader->ReadUInt64();
    // Hands the reader back at the start of the buffer; the payload is read through a separate
    // reader.
    reader->Seek(0, SeekOffsetType::Start);
    return initData;
}

std::shared_ptr<BinaryReader> ResourceLoader::CreateBinaryReader(std::shared_ptr<File> file,
                                                                 std::shared_ptr<ResourceInitData> initData) {
    // MemoryStream asks its buffer for the size on construction, so a null buffer becomes an empty
    // one, and reads from it throw.
    if (file->Buffer == nullptr) {
        file->Buffer = std::make_shared<std::vector<char>>();
    }
    auto reader = std::make_shared<BinaryReader>(std::make_shared<MemoryStream>(file->Buffer, file->ReaderOffset));
    // The payload uses the same byte order as the header data states.
    reader->SetEndianness(initData->ByteOrder);
    return reader;
}

std::shared_ptr<tinyxml2::XMLDocument> ResourceLoader::CreateXMLReader(std::shared_ptr<File> file,
                                                                       std::shared_ptr<ResourceInitData> initData) {
    auto document = ParseXml(file);
    if (document->Error()) {
        SPDLOG_ERROR("Failed to parse XML file {}. Error: {}", StringHelper::EscapedForLog(initData->Path),
                     document->ErrorStr());
        // LoadResource does not stop at this null; the factory is still looked up and receives a
        // reader holding no document.
        return nullptr;
    }
    return document;
}

}  // namespace Vuri
