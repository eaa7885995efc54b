#pragma once

// A copy-on-write array whose identity changes with every mutable access.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace WexorNativeGame {

// Process-wide source of mutation identities: never hands out a value twice, first value 1.
std::uint64_t NextMutationIdentity();

// Takes `count` (at least 1) identities at once and returns the last: the same values, in the same order,
// as `count` calls of NextMutationIdentity would hand out, for one update per burst instead of one per word.
std::uint64_t NextMutationIdentities(std::uint64_t count);

// Copy-on-write array. Copies share one storage; every mutable access gives the storage a fresh
// identity, so equal identities always mean equal contents.
template <typename T, std::size_t N>
class WexorPicaSharedArray {
public:
    struct Storage {
        std::array<T, N> values{};
        std::uint64_t mutation_identity = 0;
    };

    WexorPicaSharedArray() : storage_(std::make_shared<Storage>()) {
        storage_->mutation_identity = NextMutationIdentity();
    }

    // A new storage holding the given values, with a fresh identity.
    explicit WexorPicaSharedArray(const std::array<T, N>& values) : storage_(std::make_shared<Storage>()) {
        storage_->values = values;
        storage_->mutation_identity = NextMutationIdentity();
    }

    // Reads never copy; a moved-from array reads as zeros.
    T operator[](std::size_t index) const { return storage_ ? storage_->values[index] : T{}; }

    T& operator[](std::size_t index) {
        if (!storage_ || storage_.use_count() != 1) {
            auto fresh = std::make_shared<Storage>();
            if (storage_) {
                fresh->values = storage_->values;
            }
            storage_ = std::move(fresh);
        }
        storage_->mutation_identity = NextMutationIdentity();
        return storage_->values[index];
    }

    // Every value at once for a burst of writes, with the given identity (fresh, from the functions above):
    // the storage is made this array's own first, as the mutable operator[] does.
    std::array<T, N>& MutableValues(std::uint64_t identity) {
        if (!storage_ || storage_.use_count() != 1) {
            auto fresh = std::make_shared<Storage>();
            if (storage_) {
                fresh->values = storage_->values;
            }
            storage_ = std::move(fresh);
        }
        storage_->mutation_identity = identity;
        return storage_->values;
    }

    // 0 only for a moved-from array.
    std::uint64_t MutationIdentity() const { return storage_ ? storage_->mutation_identity : 0; }

    // Empty for a moved-from array.
    std::span<const T> Values() const { return storage_ ? std::span<const T>(storage_->values) : std::span<const T>(); }

    bool SharesStorageWith(const WexorPicaSharedArray& other) const {
        return storage_ != nullptr && storage_ == other.storage_;
    }

    static constexpr std::size_t size() { return N; }

private:
    std::shared_ptr<Storage> storage_;
};

using WexorPicaSharedWordArray = WexorPicaSharedArray<std::uint32_t, 4096>;

}  // namespace WexorNativeGame
