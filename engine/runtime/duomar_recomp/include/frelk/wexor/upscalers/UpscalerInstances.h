#pragma once
// The bounded cache of expensive upscaler instances (FSR upscalers, DLSS features), keyed by what they
// were made for. At most three instances live, all of one quality and preset: before an instance for a new
// key is added, instances of another quality or preset go, then the least recently used one when three
// remain. Recorded GPU work may still use any instance, so whenever something is going to be destroyed the
// caller's completion runs first; when it fails nothing is destroyed and the caller gives up.
// The generation advances with every instance added or destroyed, so a record of the cache can tell that
// it is stale. T is a pointer type; the destroyer is the caller's.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frelk/wexor/upscalers/UpscalerContract.h"

namespace Frelk::Wexor {

template <typename T>
class UpscalerInstances {
public:
    struct Entry {
        NriDlssFeatureKey key;
        T instance{};
        std::uint64_t lastUse = 0;
    };

    // The instance for the key, stamped as the most recently used; null when none is cached.
    T Find(const NriDlssFeatureKey& key) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (found == entries_.end()) {
            return T{};
        }
        found->lastUse = ++useCounter_;
        return found->instance;
    }

    void Add(const NriDlssFeatureKey& key, T instance) {
        entries_.push_back({key, instance, ++useCounter_});
        ++generation_;
    }

    // Makes room for `key`; false (and nothing destroyed) when the completion of recorded work fails.
    template <typename Complete, typename Destroy>
    bool MakeRoom(const NriDlssFeatureKey& key, Complete&& completeRecordedWork, Destroy&& destroy) {
        const auto incompatible = [&](const Entry& e) {
            return e.key.quality != key.quality || e.key.preset != key.preset;
        };
        const bool destroys = entries_.size() > 2 || std::any_of(entries_.begin(), entries_.end(), incompatible);
        if (destroys && !completeRecordedWork()) {
            return false;
        }
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = incompatible(*it) ? Erase(it, destroy) : it + 1;
        }
        if (entries_.size() >= 3) {
            const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                                 [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
            Erase(oldest, destroy);
        }
        return true;
    }

    // Destroys every instance (shutdown); the caller completed recorded work.
    template <typename Destroy>
    void Clear(Destroy&& destroy) {
        while (!entries_.empty()) {
            Erase(entries_.begin(), destroy);
        }
    }

    // Records that a dispatch used `instance`; true when it is not the one the previous dispatch used, so
    // the upscaler's history belongs to another instance and must restart.
    bool MarkDispatched(T instance) {
        const bool changed = instance != lastUsed_;
        lastUsed_ = instance;
        return changed;
    }

    // The cached keys in key order.
    std::vector<NriDlssFeatureKey> Keys() const {
        std::vector<NriDlssFeatureKey> keys;
        keys.reserve(entries_.size());
        for (const Entry& e : entries_) {
            keys.push_back(e.key);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::size_t Count() const { return entries_.size(); }
    std::uint64_t Generation() const { return generation_; }
    T LastUsed() const { return lastUsed_; }

private:
    template <typename Destroy>
    typename std::vector<Entry>::iterator Erase(typename std::vector<Entry>::iterator it, Destroy& destroy) {
        if (it->instance == lastUsed_) {
            lastUsed_ = T{};
        }
        destroy(it->instance);
        ++generation_;
        return entries_.erase(it);
    }

    std::vector<Entry> entries_;
    std::uint64_t useCounter_ = 0;
    std::uint64_t generation_ = 0;
    T lastUsed_{};
};

}  // namespace Frelk::Wexor
