#pragma once
// Finished device pipelines kept by identity bytes, dropping the least recently used idle ones. An entry
// is idle while the pool holds the only reference to its pipeline; entries still shared elsewhere are
// never dropped, however many there are. Keys compare by unsigned byte, a prefix first. Not thread-safe:
// one bridge's thread owns the pool.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Frelk::RendererDuomar {

template <typename Pipeline>
class PicaDevicePipelinePool {
public:
    struct Entry {
        std::shared_ptr<Pipeline> pipeline;
        std::uint64_t lastUse = 0;
    };

    static constexpr std::uint64_t kIdleLimit = 128;

    // The pipeline under `key`, marked as just used; null on a miss, which changes nothing.
    std::shared_ptr<Pipeline> Find(std::span<const std::uint8_t> key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return nullptr;
        }
        found->second.lastUse = ++useCounter_;
        return found->second.pipeline;
    }

    // Stores a new pipeline and then drops the oldest idle entries beyond the limit. Throws
    // std::invalid_argument for a null pipeline and for a key already stored, whose entry stays as it was.
    Entry Retain(std::vector<std::uint8_t> key, std::shared_ptr<Pipeline> pipeline) {
        if (pipeline == nullptr) {
            throw std::invalid_argument("cannot retain a null device pipeline");
        }
        ++useCounter_;
        // The passed reference moves into the argument entry, which a refused insertion destroys.
        const auto [stored, inserted] = entries_.try_emplace(std::move(key), Entry{std::move(pipeline), useCounter_});
        if (!inserted) {
            throw std::invalid_argument("device pipeline key already retained");
        }
        EvictIdle();
        return stored->second;
    }

    std::size_t Size() const { return entries_.size(); }

    // Drops the oldest idle entries beyond the limit, as Retain does; for callers that just let go of
    // pipelines the pool shares.
    void Trim() { EvictIdle(); }

private:
    struct BytesLess {
        using is_transparent = void;
        // memcmp compares as unsigned bytes; on a common prefix the shorter key is the smaller.
        bool operator()(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right) const {
            const std::size_t common = std::min(left.size(), right.size());
            const int order = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
            return order != 0 ? order < 0 : left.size() < right.size();
        }
    };
    using Map = std::map<std::vector<std::uint8_t>, Entry, BytesLess>;

    // The newest entry has the largest last use, so it is never the one dropped while more than the limit
    // are idle. On equal last uses the first in key order goes.
    void EvictIdle() {
        for (;;) {
            std::uint64_t idle = 0;
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->second.pipeline.use_count() != 1) {
                    continue;
                }
                ++idle;
                if (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse) {
                    oldest = it;
                }
            }
            if (idle <= kIdleLimit) {
                return;
            }
            entries_.erase(oldest);
        }
    }

    std::uint64_t useCounter_ = 0;
    Map entries_;
};

}  // namespace Frelk::RendererDuomar
