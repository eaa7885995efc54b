#pragma once

// The resource loader and the key under which factories register (format, type, version).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vuri/resource/File.h"
#include "vuri/resource/Resource.h"
#include "vuri/resource/ResourceFactory.h"
#include "vuri/resource/ResourceInitData.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace Vuri {

struct ResourceFactoryKey {
    std::uint32_t format;
    std::uint32_t type;
    std::uint32_t version;

    bool operator==(const ResourceFactoryKey& other) const {
        return format == other.format && type == other.type && version == other.version;
    }
};

struct ResourceFactoryKeyHash {
    std::size_t operator()(const ResourceFactoryKey& key) const {
        const auto widen = [](std::uint32_t value) {
            return static_cast<std::size_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
        };
        return widen(key.format) ^ widen(key.type) ^ widen(key.version);
    }
};

// Turns a file from an archive into a typed resource: settles its header (meta document, XML root
// or the 64-byte binary header), attaches a reader and hands it to the registered factory. Failures
// that are logged yield an empty pointer; exceptions of the header readers, the binary reader and the
// factories (malformed meta documents, empty files, unparsable payloads) are not caught here.
class ResourceLoader {
public:
    static constexpr std::size_t kBinaryHeaderSize = 64;

    ResourceLoader();
    virtual ~ResourceLoader();

    std::shared_ptr<IResource> LoadResource(std::string path, std::shared_ptr<File> file,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);

    bool RegisterResourceFactory(std::shared_ptr<ResourceFactory> factory, std::uint32_t format, std::string typeName,
                                 std::uint32_t type, std::uint32_t version);
    std::shared_ptr<ResourceFactory> GetFactory(std::uint32_t format, std::uint32_t type, std::uint32_t version);
    std::shared_ptr<ResourceFactory> GetFactory(std::uint32_t format, std::string typeName, std::uint32_t version);
    std::uint32_t GetResourceType(const std::string& name);

    static std::string DecodeASCII(std::uint32_t code);

    static std::shared_ptr<ResourceInitData> ReadResourceInitData(const std::string& path,
                                                                  std::shared_ptr<File> metaFile);
    static std::shared_ptr<ResourceInitData> ReadResourceInitDataLegacy(const std::string& path,
                                                                        std::shared_ptr<File> file);
    static std::shared_ptr<ResourceInitData> ReadResourceInitDataXml(const std::string& path,
                                                                     std::shared_ptr<tinyxml2::XMLDocument> document);
    static std::shared_ptr<ResourceInitData> ReadResourceInitDataBinary(const std::string& path,
                                                                        std::shared_ptr<BinaryReader> reader);
    static std::shared_ptr<ResourceInitData> CreateDefaultResourceInitData();
    static std::shared_ptr<BinaryReader> CreateBinaryReader(std::shared_ptr<File> file,
                                                            std::shared_ptr<ResourceInitData> initData);
    static std::shared_ptr<tinyxml2::XMLDocument> CreateXMLReader(std::shared_ptr<File> file,
                                                                  std::shared_ptr<ResourceInitData> initData);

protected:
    void RegisterGlobalResourceFactories();

private:
    std::unordered_map<std::string, std::uint32_t> mResourceTypes;
    std::unordered_map<ResourceFactoryKey, std::shared_ptr<ResourceFactory>, ResourceFactoryKeyHash> mFactories;
};

}  // namespace Vuri
