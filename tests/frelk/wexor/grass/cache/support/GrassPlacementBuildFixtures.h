#pragma once
// Requests the builder can really build (a small flat grid under a full mask) and a latch that holds the
// builder's worker before each build until the test opens it.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "frelk/wexor/grass/cache/GrassAsyncPlacementBuilder.h"
#include "tests/frelk/wexor/grass/placement/support/GrassPlacementFixtures.h"

namespace Frelk::Wexor::GrassPlacementBuildFixtures {

inline GrassAsyncPlacementRequest GridRequest(std::uint64_t world, std::uint64_t frame = 1) {
    static const GrassPlacementFixtures::Mesh mesh = GrassPlacementFixtures::FlatGrid(2, 200.0f);
    GrassAsyncPlacementRequest request;
    request.geometry = 0x1234567890ABCDEFull;
    request.placement_version = 3;
    request.texture = 4;
    request.rule_id = 5;
    request.source_version = 6;
    request.world = world;
    request.frame = frame;
    request.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    request.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(mesh.vertices);
    request.indices = std::make_shared<const std::vector<std::uint32_t>>(mesh.indices);
    request.mask = std::make_shared<const GrassScalarMask>(GrassPlacementFixtures::FullMask());
    request.rule = GrassPlacementFixtures::LinearRule();
    request.generation = GrassPlacementFixtures::Dense(8.0f);
    request.budget = 24;
    return request;
}

class BuildLatch {
public:
    // Called on the worker: counts the build and waits until the latch is open.
    void Enter() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    GrassAsyncPlacementSeams Seams(std::function<std::int64_t()> clock = {}) {
        return {std::move(clock), [this] { Enter(); }};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

}  // namespace Frelk::Wexor::GrassPlacementBuildFixtures
