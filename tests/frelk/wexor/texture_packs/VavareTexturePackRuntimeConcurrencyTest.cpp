// Lookups from two threads while the worker rebuilds, decodes, publishes and trims: built under
// ThreadSanitizer too, where any unguarded access is a finding. The threads loop a fixed number of
// rounds; the end state is checked after WaitForPendingLoads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

// Two threads hammer one runtime with lookups, polls, reloads and status reads while it loads
// sixteen small replacement images. What a thread sees depends on timing, so inside the threads
// only the pixel size of a Ready answer is checked. The firm checks come after both joins, a wait
// and one more pass over every texture.
TEST(VavareTexturePackRuntimeConcurrencyTest, LookupsWhileTheWorkerPublishes) {
    constexpr int kTextures = 16;
    vuri_test::TempDir dir;
    std::vector<std::vector<std::uint8_t>> native;
    std::vector<VavareTextureRequest> requests;
    native.reserve(kTextures);
    for (int i = 0; i < kTextures; ++i) {
        native.emplace_back(8 * 8 * 4, static_cast<std::uint8_t>(i + 1));
        VavareTextureRequest request;
        request.width = 8;
        request.height = 8;
        request.native = native.back();
        requests.push_back(request);
        std::string error;
        // The legacy hash (false) is the one to name files by, because this pack folder gets no
        // pack.json.
        const std::uint64_t hash = ComputeVavareTextureHash(request, false, &error);
        ASSERT_EQ(error, "");
        // Without an overwrite option copy_file throws if the target exists, so the sixteen hashes
        // must differ.
        fs::copy_file(fs::path(WEXOR_TEXTURE_PACK_FIXTURE_DIR) / "images" / "rgba-2x3.png",
                      dir.Path() / MakeVavareTextureFilename(8, 8, hash, 0, 0));
    }
    SolvaneFrontend::TextureBudgetState budget;
    budget.decodedBudget = std::uint64_t{256} << 20;
    budget.available = std::numeric_limits<std::uint64_t>::max();
    VavareTexturePackRuntimeOptions options;
    options.budget = &budget;
    options.sortedInterfaceHashes = [] { return std::vector<std::uint64_t>{}; };
    VavareTexturePackRuntime runtime(options);
    VavareTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = dir.Path() / "user";
    configuration.loadDirectory = dir.Path();
    runtime.Configure(configuration);

    const auto lookups = [&](int offset) {
        for (int round = 0; round < 200; ++round) {
            // With offset 7, round 10 asks for texture (10 + 7) % 16 = 1; in 200 rounds a thread
            // asks for each texture 12 or 13 times.
            const VavareTextureRequest& request = requests[static_cast<std::size_t>((round + offset) % kTextures)];
            const VavareTextureResolveResult answer = runtime.ResolveOrQueue(request);
            if (answer.hashValid) {
                const VavareTextureResolveResult polled = runtime.PollQueued(answer.hash);
                if (polled.status == VavareResolveStatus::Ready) {
                    // The fixture is 2x3 pixels of 4 bytes, so 24.
                    EXPECT_EQ(polled.replacement->pixels->size(), 24u);
                }
            }
            // One thread reloads in round 50 and the other in round 57, once each.
            if (round == 50 + offset) {
                runtime.Reload();
            }
            (void)runtime.Snapshot();
            (void)runtime.Generation();
        }
    };
    std::thread first(lookups, 0);
    std::thread second(lookups, 7);
    first.join();
    second.join();
    runtime.WaitForPendingLoads();

    // A commit drops loads queued before it, so after the threads end some textures may have no
    // image; this pass queues those again.
    for (const VavareTextureRequest& request : requests) {
        runtime.ResolveOrQueue(request);
    }
    runtime.WaitForPendingLoads();
    for (const VavareTextureRequest& request : requests) {
        EXPECT_EQ(runtime.ResolveOrQueue(request).status, VavareResolveStatus::Ready);
    }
    EXPECT_EQ(runtime.Snapshot().pendingLoads, 0u);
}

}  // namespace
