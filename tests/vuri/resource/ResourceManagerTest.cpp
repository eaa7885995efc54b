// The resource manager: caching, batches, dirtying, alternative assets and a manager without archives.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vuri/Context.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/archive/Archive.h"
#include "vuri/resource/archive/ArchiveManager.h"
#include "vuri/resource/archive/V2sArchive.h"
#include "vuri/resource/type/Json.h"
#include "vuri/resource/type/Shader.h"
#include "vuri/utils/Crc64.h"

#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using Vuri::ResourceIdentifier;
using Vuri::ResourceManager;
using VuriTest::LogCapture;
using VuriTest::MakeResource;
using VuriTest::ResourceTestEnvironment;

using Error = ResourceManager::ResourceLoadError;

constexpr std::uint32_t kOneWorker = 100000;  // reserved threads: leaves a single worker

std::string JsonFile(const std::string& text, std::uint8_t custom = 0) {
    return MakeResource("JSON", 0, text, 0, custom);
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The "v" member of a JSON resource, or -1.
int ValueOf(const std::shared_ptr<Vuri::IResource>& resource) {
    auto json = std::dynamic_pointer_cast<Vuri::Json>(resource);
    return json != nullptr && json->Data.contains("v") ? json->Data["v"].get<int>() : -1;
}

bool Holds(const ResourceManager::CacheEntry& entry, Error error) {
    return std::holds_alternative<Error>(entry) && std::get<Error>(entry) == error;
}

bool HoldsResource(const ResourceManager::CacheEntry& entry) {
    return std::holds_alternative<std::shared_ptr<Vuri::IResource>>(entry);
}

class ResourceManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<ResourceManager> Start(std::uint32_t reserved = 1) {
        mEnv.WriteFile("res/.keep", "");
        return mEnv.Start({mEnv.PathOf("res")}, {}, reserved);
    }

    // Adds a file to the mounted folder archive and re-indexes.
    void Add(const std::string& path, const std::string& bytes) {
        mEnv.WriteFile("res/" + path, bytes);
        mEnv.Archives()->ResetVirtualFileSystem();
    }

    // With a single worker, a lowest-priority task completes only after everything queued before it.
    void Drain(const std::shared_ptr<ResourceManager>& manager) {
        manager->LoadResourcesAsync(Vuri::ResourceFilter({"\\nothing"}, {}, 0, nullptr), INT16_MIN).get();
    }

    ResourceTestEnvironment mEnv;
};

TEST_F(ResourceManagerTest, LoadsAreCachedByIdentifier) {
    auto manager = Start();
    Add("a.json", JsonFile(R"({"v":1})", 1));
    auto first = manager->LoadResource("a.json");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ValueOf(first), 1);
    EXPECT_EQ(manager->LoadResource("a.json"), first);
    EXPECT_EQ(manager->LoadResource(CRC64("a.json")), first);
    EXPECT_EQ(manager->LoadResource(CRC64("unknown")), nullptr);

    // A cached resource is answered without the pool: the future is ready at once.
    auto future = manager->LoadResourceAsync("a.json");
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(future.get(), first);

    EXPECT_EQ(manager->GetResourceSize("a.json"), 64u + 7u);
    EXPECT_TRUE(manager->GetResourceIsCustom("a.json"));
    EXPECT_EQ(manager->GetResourceRawPointer(CRC64("a.json")), first->GetRawPointer());
    EXPECT_EQ(manager->GetResourceSize("missing"), 0u);
    EXPECT_FALSE(manager->GetResourceIsCustom("missing"));
    EXPECT_EQ(manager->GetResourceRawPointer("missing"), nullptr);

    // Owner and archive are part of the key.
    const ResourceIdentifier plain("a.json", 0, nullptr);
    const ResourceIdentifier owned("a.json", 7, nullptr);
    const ResourceIdentifier fromArchive("a.json", 0, mEnv.Archives()->GetArchives()->front());
    EXPECT_FALSE(plain == owned);
    EXPECT_FALSE(plain == fromArchive);
    EXPECT_TRUE(plain == ResourceIdentifier(std::string("a.json"), 0, nullptr));
    EXPECT_EQ(plain.GetHash(), ResourceIdentifier("a.json", 0, nullptr).GetHash());
    EXPECT_TRUE(HoldsResource(manager->CheckCache(plain)));
    EXPECT_TRUE(Holds(manager->CheckCache(owned), Error::NotCached));
    auto ownedResource = manager->LoadResource(owned);
    EXPECT_NE(ownedResource, first);
    EXPECT_EQ(ValueOf(ownedResource), 1);

    manager->UnloadResource("a.json");
    EXPECT_TRUE(Holds(manager->CheckCache("a.json"), Error::NotCached));
    EXPECT_TRUE(HoldsResource(manager->CheckCache(owned)));
}

TEST_F(ResourceManagerTest, VrsPrefix) {
    auto manager = Start();
    Add("textures/a", JsonFile(R"({"v":2})"));
    Add("alt/textures/a", JsonFile(R"({"v":3})"));
    Add("plain.glsl", "gl_Position = p;");

    auto resource = manager->LoadResource("__VRS__textures/a");
    EXPECT_EQ(ValueOf(resource), 2);
    EXPECT_TRUE(HoldsResource(manager->CheckCache("textures/a")));
    EXPECT_TRUE(Holds(manager->CheckCache("__VRS__textures/a"), Error::NotCached));
    // Only the whole seven-character prefix counts.
    EXPECT_EQ(manager->LoadResource("__VRStextures/a"), nullptr);
    EXPECT_TRUE(Holds(manager->CheckCache("__VRStextures/a"), Error::LoadFailed));

    // LoadResourceProcess keeps the caller's header; the asynchronous path drops it.
    auto shaderHeader = Vuri::ResourceLoader::CreateDefaultResourceInitData();
    shaderHeader->Type = 0x53484144;
    shaderHeader->ResourceVersion = 0;
    auto shader =
        std::dynamic_pointer_cast<Vuri::Shader>(manager->LoadResourceProcess("__VRS__plain.glsl", false, shaderHeader));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->Data, "gl_Position = p;");
    manager->UnloadResource("plain.glsl");
    EXPECT_EQ(manager->LoadResourceAsync("__VRS__plain.glsl", false, 0, shaderHeader).get(), nullptr);

    // Through LoadResourceProcess an exact load becomes inexact; asynchronously it stays exact.
    manager->UnloadResource("textures/a");
    manager->SetAltAssetsEnabled(true);
    EXPECT_EQ(ValueOf(manager->LoadResourceProcess("__VRS__textures/a", true)), 3);
    EXPECT_EQ(ValueOf(manager->LoadResourceAsync("__VRS__textures/a", true).get()), 2);
}

TEST_F(ResourceManagerTest, AlternativeAssets) {
    auto manager = Start();
    Add("p", JsonFile(R"({"v":1})"));
    Add("alt/p", JsonFile(R"({"v":2})"));
    Add("q", JsonFile(R"({"v":3})"));
    manager->SetAltAssetsEnabled(true);
    EXPECT_TRUE(manager->IsAltAssetsEnabled());

    EXPECT_EQ(ValueOf(manager->LoadResource("p")), 2);
    EXPECT_EQ(ValueOf(manager->LoadResource("p", true)), 1);  // exact: no alternative
    EXPECT_EQ(ValueOf(manager->LoadResource("q")), 3);
    EXPECT_TRUE(Holds(manager->CheckCache("alt/q"), Error::LoadFailed));

    // CheckCache answers with the alternative only when it holds a resource, even a dirty one.
    EXPECT_EQ(ValueOf(std::get<std::shared_ptr<Vuri::IResource>>(manager->CheckCache("p"))), 2);
    EXPECT_EQ(ValueOf(std::get<std::shared_ptr<Vuri::IResource>>(manager->CheckCache("q"))), 3);
    std::get<std::shared_ptr<Vuri::IResource>>(manager->CheckCache("alt/p"))->Dirty();
    EXPECT_EQ(ValueOf(std::get<std::shared_ptr<Vuri::IResource>>(manager->CheckCache("p"))), 2);
    EXPECT_EQ(manager->GetCachedResource("p"), nullptr);

    // An alternative that failed once is not tried again, even once it exists.
    Add("alt/q", JsonFile(R"({"v":4})"));
    manager->UnloadResource("q");
    EXPECT_EQ(ValueOf(manager->LoadResource("q")), 3);
    // Once both entries are gone the alternative is looked for again.
    manager->UnloadResource("alt/q");
    manager->UnloadResource("q");
    EXPECT_EQ(ValueOf(manager->LoadResource("q")), 4);

    // "alt" (three characters) is not under the prefix; "alt/" is.
    manager->LoadResource("alt");
    EXPECT_TRUE(Holds(manager->CheckCache("alt/alt", true), Error::LoadFailed));
    manager->LoadResource("alt/");
    EXPECT_TRUE(Holds(manager->CheckCache("alt/alt/", true), Error::NotCached));
}

TEST_F(ResourceManagerTest, DirtyTwiceMarksThenRemoves) {
    auto manager = Start(kOneWorker);
    Add("d.json", JsonFile(R"({"v":1})"));
    Add("broken.json", "short");
    auto original = manager->LoadResource("d.json");
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(manager->LoadResource("broken.json"), nullptr);
    EXPECT_TRUE(Holds(manager->CheckCache("broken.json"), Error::LoadFailed));

    manager->DirtyResources("*.json");
    Drain(manager);
    EXPECT_TRUE(original->IsDirty());
    EXPECT_EQ(manager->GetCachedResource("d.json"), nullptr);
    EXPECT_TRUE(HoldsResource(manager->CheckCache("d.json")));
    EXPECT_TRUE(Holds(manager->CheckCache("broken.json"), Error::NotCached));  // errors are dropped for a retry

    manager->DirtyResources("d.json");
    Drain(manager);
    EXPECT_TRUE(Holds(manager->CheckCache("d.json"), Error::NotCached));

    // A dirty resource is read again on the next load.
    Add("d.json", JsonFile(R"({"v":5})"));
    auto reloaded = manager->LoadResource("d.json");
    EXPECT_NE(reloaded, original);
    EXPECT_EQ(ValueOf(reloaded), 5);
}

TEST_F(ResourceManagerTest, MissingFileIsRetriedAndWritesUnloadOnlyOnSuccess) {
    auto manager = Start();
    auto folder = mEnv.Archives()->GetArchives()->front();
    EXPECT_EQ(manager->LoadResource("later.json"), nullptr);
    EXPECT_TRUE(Holds(manager->CheckCache("later.json"), Error::LoadFailed));

    // Written through the manager into the folder archive, the file is found on the next load.
    EXPECT_TRUE(manager->WriteResource(ResourceIdentifier("later.json", 0, folder), Bytes(JsonFile(R"({"v":1})"))));
    EXPECT_EQ(ValueOf(manager->LoadResource("later.json")), 1);

    // Success with unloadAfterWrite drops the entry; the next load reads the new bytes.
    EXPECT_TRUE(
        manager->WriteResource(ResourceIdentifier("later.json", 0, nullptr), Bytes(JsonFile(R"({"v":2})")), true));
    EXPECT_TRUE(Holds(manager->CheckCache("later.json"), Error::NotCached));
    EXPECT_EQ(ValueOf(manager->LoadResource("later.json")), 2);

    // A path no archive serves cannot be written.
    EXPECT_FALSE(manager->WriteResource(ResourceIdentifier("nowhere.json", 0, nullptr), Bytes("x"), true));

    // A failed write leaves the cache as it was.
    auto zip = std::make_shared<Vuri::V2sArchive>(mEnv.MakeZip("z.zip", {{"z.json", JsonFile(R"({"v":9})")}}));
    const ResourceIdentifier zipped("z.json", 0, zip);
    zip->Load();
    ASSERT_NE(mEnv.Archives()->AddArchive(zip), nullptr);
    ASSERT_EQ(ValueOf(manager->LoadResource(zipped)), 9);
    zip->Close();
    LogCapture log;
    EXPECT_FALSE(manager->WriteResource(zipped, Bytes("new"), true));
    EXPECT_TRUE(HoldsResource(manager->CheckCache(zipped)));
}

TEST_F(ResourceManagerTest, BatchOperations) {
    auto manager = Start(kOneWorker);
    for (int i = 0; i < 6; i++) {
        Add("batch/" + std::to_string(i) + ".json", JsonFile(R"({"v":)" + std::to_string(i) + "}"));
    }
    Add("batch/bad.json", JsonFile("{"));
    Add("batch/short.json", "short");
    Add("other/x.json", JsonFile(R"({"v":100})"));

    // A malformed document ends the batch with its parse error, and nothing is cached for it.
    EXPECT_THROW(manager->LoadResources("batch/*"), nlohmann::json::parse_error);
    EXPECT_TRUE(Holds(manager->CheckCache("batch/bad.json"), Error::NotCached));

    auto all = manager->LoadResources(Vuri::ResourceFilter({"batch/*"}, {"batch/bad.json"}, 0, nullptr));
    ASSERT_EQ(all->size(), 7u);  // one element per listed file, failures included
    int loaded = 0;
    for (const auto& resource : *all) {
        loaded += resource != nullptr ? 1 : 0;
    }
    EXPECT_EQ(loaded, 6);

    // Filters carry their owner into the identifiers.
    auto owned = manager->LoadResourcesAsync(Vuri::ResourceFilter({"*.json"}, {"batch/*"}, 3, nullptr), 5).get();
    ASSERT_EQ(owned->size(), 1u);
    EXPECT_TRUE(HoldsResource(manager->CheckCache(ResourceIdentifier("other/x.json", 3, nullptr))));
    EXPECT_TRUE(Holds(manager->CheckCache("other/x.json"), Error::NotCached));

    manager->UnloadResources("batch/*");
    EXPECT_TRUE(Holds(manager->CheckCache("batch/0.json"), Error::NotCached));
    manager->LoadResource("batch/1.json");
    manager->UnloadResourcesAsync("batch/1*", 0);
    Drain(manager);
    EXPECT_TRUE(Holds(manager->CheckCache("batch/1.json"), Error::NotCached));

    // Resources built elsewhere can be cached under a path.
    auto external = std::make_shared<Vuri::Json>(Vuri::ResourceLoader::CreateDefaultResourceInitData());
    external->Data = {{"v", 77}};
    manager->CacheExternalResource("made/here", external);
    EXPECT_EQ(manager->LoadResource("made/here"), external);
}

TEST_F(ResourceManagerTest, LoadExceptionsReachTheCallerAndCacheNothing) {
    auto manager = Start(kOneWorker);
    Add("bad.json", JsonFile("{"));
    Add("empty.json", "");
    Add("good.json", JsonFile(R"({"v":3})"));

    EXPECT_THROW(manager->LoadResource("bad.json"), nlohmann::json::parse_error);
    EXPECT_THROW(manager->LoadResourceProcess("bad.json"), nlohmann::json::parse_error);
    EXPECT_THROW(manager->LoadResource("empty.json"), std::out_of_range);
    // An asynchronous load carries the exception in its future; the single worker lives on, also after
    // a batch whose exception nobody reads.
    auto pending = manager->LoadResourceAsync("bad.json");
    EXPECT_THROW(pending.get(), nlohmann::json::parse_error);
    manager->LoadResourcesAsync("*.json");
    Drain(manager);
    for (const char* path : {"bad.json", "empty.json"}) {
        EXPECT_TRUE(Holds(manager->CheckCache(path), Error::NotCached)) << path;
    }
    auto loaded = manager->LoadResource("good.json");
    EXPECT_EQ(ValueOf(loaded), 3);

    // The reload of a dirty resource that throws leaves its entry as it was.
    manager->DirtyResources("good.json");
    Drain(manager);
    Add("good.json", JsonFile("{"));
    EXPECT_THROW(manager->LoadResource("good.json"), nlohmann::json::parse_error);
    const ResourceManager::CacheEntry entry = manager->CheckCache("good.json");
    ASSERT_TRUE(HoldsResource(entry));
    EXPECT_EQ(std::get<std::shared_ptr<Vuri::IResource>>(entry), loaded);
}

// A resource whose factory loads another resource synchronously, as texture atlases and fonts do.
struct NestingFactory : Vuri::ResourceFactoryBinary {
    std::shared_ptr<Vuri::IResource> ReadResource(std::shared_ptr<Vuri::File> file,
                                                  std::shared_ptr<Vuri::ResourceInitData> initData) override {
        if (!FileHasValidFormatAndReader(file, initData)) {
            return nullptr;
        }
        const std::string inner = std::get<1>(file->Reader)->ReadCString();
        auto innerResource = Vuri::Context::GetRawInstance()->GetResourceManager()->LoadResource(inner);
        auto json = std::make_shared<Vuri::Json>(initData);
        json->Data = {{"v", ValueOf(innerResource) + 1000}};
        return json;
    }
};

TEST_F(ResourceManagerTest, NestedLoadsOnOneWorkerDoNotDeadlock) {
    auto manager = Start(kOneWorker);
    ASSERT_TRUE(manager->GetResourceLoader()->RegisterResourceFactory(std::make_shared<NestingFactory>(), 0, "Nest",
                                                                      0x4E455354, 0));
    Add("inner.json", JsonFile(R"({"v":1})"));
    Add("outer.nest", MakeResource("NEST", 0, "inner.json"));
    Add("outer2.nest", MakeResource("NEST", 0, "outer.nest"));

    EXPECT_EQ(ValueOf(manager->LoadResource("outer2.nest")), 2001);
    manager->UnloadResources("*");
    auto batch = manager->LoadResources("*.nest");
    ASSERT_EQ(batch->size(), 2u);
    EXPECT_NE((*batch)[0], nullptr);
    EXPECT_NE((*batch)[1], nullptr);
}

TEST(ResourceManagerWithoutArchivesTest, LoadsFailInsteadOfWaiting) {
    LogCapture log;
    ResourceManager manager;
    manager.Init({}, {}, 1);
    EXPECT_FALSE(manager.IsLoaded());
    EXPECT_EQ(manager.LoadResource("anything"), nullptr);
    EXPECT_TRUE(log.Contains("Cannot load resource anything: the resource manager has no archive loaded"))
        << log.Text();
    EXPECT_TRUE(manager.LoadResources("*")->empty());
    EXPECT_EQ(manager.LoadResourceAsync("x").wait_for(std::chrono::seconds(0)), std::future_status::ready);

    // The dirty job is only queued: on the paused pool it never runs, even over a listed, cached
    // resource, and it is dropped with the pool.
    ResourceTestEnvironment env;
    env.WriteFile("late/kept.json", JsonFile(R"({"v":1})"));
    ASSERT_NE(manager.GetArchiveManager()->AddArchive(env.PathOf("late")), nullptr);
    ASSERT_EQ(manager.GetArchiveManager()->ListFiles("*")->size(), 1u);
    auto kept = std::make_shared<Vuri::Json>(Vuri::ResourceLoader::CreateDefaultResourceInitData());
    manager.CacheExternalResource("kept.json", kept);
    manager.DirtyResources("*");
    EXPECT_FALSE(kept->IsDirty());
    EXPECT_EQ(manager.GetCachedResource("kept.json"), kept);
}

}  // namespace

namespace {

TEST(ContextResourceStepTest, MainArchiveComesFromTheConfiguration) {
    ResourceTestEnvironment env;
    env.WriteFile("main/hello.json", MakeResource("JSON", 0, R"({"v":8})"));
    const std::string config =
        env.WriteFile("settings.json", nlohmann::json{{"Game", {{"Main Archive", env.PathOf("main")}}}}.dump());

    Vuri::Context::DestroyInstance();
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("step-test", "step-test", config);
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitResourceManager());
    auto manager = context->GetResourceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsLoaded());
    EXPECT_EQ(manager->GetArchiveManager()->GetArchives()->front()->GetPath(), env.PathOf("main"));
    EXPECT_EQ(ValueOf(manager->LoadResource("hello.json")), 8);

    // A second run of the step keeps the manager it made.
    EXPECT_TRUE(context->InitResourceManager({env.PathOf("elsewhere")}));
    EXPECT_EQ(context->GetResourceManager(), manager);
}

}  // namespace
