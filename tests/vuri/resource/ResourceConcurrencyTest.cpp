// The resource manager under concurrent clients (also run under ThreadSanitizer).

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/type/Json.h"

#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using VuriTest::MakeResource;
using VuriTest::ResourceTestEnvironment;

// A null resource, another type or a missing "v" all give -1, which matches no file index, so each
// of them counts as wrong below.
int ValueOf(const std::shared_ptr<Vuri::IResource>& resource) {
    auto json = std::dynamic_pointer_cast<Vuri::Json>(resource);
    return json != nullptr ? json->Data.value("v", -1) : -1;
}

// Client threads load, query, dirty and unload the same resources from a folder archive and a zip
// archive at once while the manager's workers serve them. Also run under ThreadSanitizer (tsan
// preset).
TEST(ResourceConcurrencyTest, ClientsAndWorkersShareTheCache) {
    constexpr int kFiles = 12;
    ResourceTestEnvironment env;
    std::vector<std::pair<std::string, std::string>> zipped;
    for (int i = 0; i < kFiles; i++) {
        // f3.json and z3.json both hold {"v":3}, so the expected value follows from the index
        // whichever archive serves it.
        const std::string body = R"({"v":)" + std::to_string(i) + "}";
        env.WriteFile("folder/f" + std::to_string(i) + ".json", MakeResource("JSON", 0, body));
        zipped.emplace_back("z" + std::to_string(i) + ".json", MakeResource("JSON", 0, body));
    }
    env.MakeZip("packs/pack.zip", zipped);
    auto manager = env.Start({env.PathOf("folder"), env.PathOf("packs")}, {}, 0);
    ASSERT_TRUE(manager->IsLoaded());

    constexpr int kClients = 4;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; c++) {
        clients.emplace_back([&, c] {
            for (int round = 0; round < kRounds; round++) {
                // 7 and 12 share no factor, so each client visits all twelve indexes in twelve
                // rounds. Client 1 starts with 1, 8, 3, 10.
                const int i = (round * 7 + c) % kFiles;
                // round + c has the same parity as i, so even indexes come from the folder and odd
                // ones from the zip: round 1 of client 1 asks for f8.json.
                const std::string path = ((round + c) % 2 == 0 ? "f" : "z") + std::to_string(i) + ".json";
                std::shared_ptr<Vuri::IResource> resource;
                // Five operations against twelve indexes repeat after 60 rounds, so 300 rounds
                // give each client every pairing five times.
                switch ((round + c) % 5) {
                    case 0:
                        resource = manager->LoadResource(path);
                        break;
                    case 1:
                        resource = manager->LoadResourceAsync(path, false, static_cast<std::int16_t>(round)).get();
                        break;
                    case 2:
                        resource = manager->LoadResource(path, true);
                        // The client still holds its shared_ptr, so the value checked after the
                        // switch must survive the unload.
                        manager->UnloadResource(path);
                        break;
                    case 3:
                        if (manager->GetResourceSize(path.c_str()) == 0) {
                            wrong++;
                        }
                        resource = manager->LoadResource(path);
                        manager->DirtyResources(path);
                        break;
                    default: {
                        // The pattern is "f1*" or "z1*", which fits the files 1, 10 and 11 of that
                        // archive.
                        auto batch = manager->LoadResources(path.substr(0, 1) + "1*");
                        resource = manager->LoadResource(path);
                        for (const auto& member : *batch) {
                            wrong += member == nullptr ? 1 : 0;
                        }
                        break;
                    }
                }
                if (ValueOf(resource) != i) {
                    wrong++;
                }
                // The result is ignored because another client may have unloaded or dirtied the
                // path meanwhile; the call is there to add cache lookups to the race.
                manager->GetCachedResource(path);
            }
        });
    }
    for (auto& client : clients) {
        // The threads use the manager and the counter by reference, so they must end before the
        // count is read and those locals go away.
        client.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
