#pragma once
// The engine's JSON configuration file, read and changed through dotted keys ("Window.Width") and
// written back only by Save. A file that fails to parse is never overwritten: it gives an empty
// configuration, and the next Save first moves it aside to "<name>.corrupt-<UTC time>" (and fails,
// writing nothing, when it cannot). Stale temporaries of earlier writers are removed at construction.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Vuri {

class Config;

// One upgrade step of the configuration's layout, applied when "ConfigVersion" is below its version.
class ConfigVersionUpdater {
public:
    explicit ConfigVersionUpdater(std::uint32_t version) : mVersion(version) {}
    virtual ~ConfigVersionUpdater() = default;
    virtual void Update(Config* config) = 0;
    std::uint32_t GetVersion() const { return mVersion; }

private:
    std::uint32_t mVersion;
};

class Config {
public:
    explicit Config(std::string path);
    ~Config();

    void Reload();

    std::string GetString(const std::string& key, const std::string& defaultValue = "");
    float GetFloat(const std::string& key, float defaultValue = 0.0f);
    bool GetBool(const std::string& key, bool defaultValue = false);
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0);
    std::uint32_t GetUInt(const std::string& key, std::uint32_t defaultValue = 0);
    bool Contains(const std::string& key);

    void SetString(const std::string& key, const std::string& value);
    void SetFloat(const std::string& key, float value);
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, std::int32_t value);
    void SetUInt(const std::string& key, std::uint32_t value);

    // Removes the leaf stored exactly at the key; a block is left alone.
    bool Erase(const std::string& key);
    // Removes the member with everything below it and saves the file.
    void EraseBlock(const std::string& key);
    void Copy(const std::string& fromKey, const std::string& toKey);
    // Puts a whole JSON value at the key and saves the file.
    bool SetBlock(const std::string& key, nlohmann::json block);
    nlohmann::json GetNestedJson();
    // Writes the file; an unparsable file found by the last Reload is moved aside first.
    bool Save();
    // Moves an unparsable file found by the last Reload aside now, with one line naming where it went, so a
    // reader before the engine's own (the launch) leaves it defaults instead of the same broken file.
    // False, with the file left where it is, when the move failed.
    bool SetUnparsedFileAside() { return KeepUnparsedFile(); }

    bool RegisterVersionUpdater(std::shared_ptr<ConfigVersionUpdater> versionUpdater);
    bool RunVersionUpdates();

    const std::string& GetPath() const { return mPath; }

private:
    nlohmann::json Read(const std::string& key);
    void StoreLeaf(const std::string& key, nlohmann::json value);
    nlohmann::json Unflattened() const;
    void SetFlattened(const nlohmann::json& nested);
    bool KeepUnparsedFile();

    nlohmann::json mFlattenedJson;
    nlohmann::json mNestedJson;
    std::string mPath;
    bool mFileUnparsed = false;  // the last Reload found a file it could not parse
    std::map<std::uint32_t, std::shared_ptr<ConfigVersionUpdater>> mVersionUpdaters;
};

// Stores the block at a dotted key inside the document, creating the objects on the way. Fails on an
// empty key or an empty piece before the last; a single trailing "." is ignored.
bool SetNestedConfigBlock(nlohmann::json& document, std::string_view key, nlohmann::json block);

}  // namespace Vuri
