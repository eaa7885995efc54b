#pragma once

// A draw's large, rarely written block of values (uniforms, tables) held copy-on-write, so that copying a
// draw copies a reference instead of kilobytes, with an identity that names its contents.
//
// Copies share one storage. Every write goes through a mutable access, which first gives the block a
// storage of its own when anyone else also holds it (a block no one shares is written in place, never
// copied) and stamps it with a fresh identity; so equal identities always mean equal contents, and a
// reader that kept the identity beside the values it read knows them unchanged without comparing them.
// An empty block (default made or moved from) reads as the value-initialised block and has identity 0,
// which no storage ever gets.
//
// Identities come from a counter of their own, apart from the program arrays' mutation identities, so the
// arrays are numbered as they always were.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace WexorNativeGame {

// A fresh block identity: never 0, never given twice in the process.
inline std::uint64_t NextWexorPicaBlockIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

template <class Block>
class WexorPicaSharedBlock {
public:
    struct Storage {
        // Spelled out: make_shared constructs with parentheses, which not every compiler takes for an aggregate.
        Storage() = default;
        Storage(std::uint64_t fresh, const Block& initial) : identity(fresh), values(initial) {}

        std::uint64_t identity = 0;  // first, so a reader checking it touches one line
        Block values{};
    };

    WexorPicaSharedBlock() = default;
    // A block of its own holding these values, with a fresh identity.
    WexorPicaSharedBlock(const Block& values)  // NOLINT: reads like the value
        : storage_(std::make_shared<Storage>(NextWexorPicaBlockIdentity(), values)) {}
    // These values with a fresh identity; a storage someone else holds is left to them, not copied.
    WexorPicaSharedBlock& operator=(const Block& values) {
        if (storage_ && storage_.use_count() == 1) {
            storage_->identity = NextWexorPicaBlockIdentity();
            storage_->values = values;
        } else {
            storage_ = std::make_shared<Storage>(NextWexorPicaBlockIdentity(), values);
        }
        return *this;
    }

    const Block& Get() const { return storage_ ? storage_->values : Default(); }
    operator const Block&() const { return Get(); }  // NOLINT: reads like the value
    const Block& operator*() const { return Get(); }
    const Block* operator->() const { return &Get(); }

    // The values to write, with the given identity (fresh, from NextWexorPicaBlockIdentity): for a burst of
    // writes that takes one identity instead of one per value. The reference stays valid until the block is
    // next assigned, copied from or moved; take it, write, let it go.
    Block& Mutable(std::uint64_t identity) {
        if (!storage_) {
            storage_ = std::make_shared<Storage>();
        } else if (storage_.use_count() != 1) {
            storage_ = std::make_shared<Storage>(*storage_);
        }
        storage_->identity = identity;
        return storage_->values;
    }
    Block& Mutable() { return Mutable(NextWexorPicaBlockIdentity()); }

    // 0 only for an empty block.
    std::uint64_t MutationIdentity() const { return storage_ ? storage_->identity : 0; }
    bool SharesStorageWith(const WexorPicaSharedBlock& other) const {
        return storage_ != nullptr && storage_ == other.storage_;
    }

    // Array-like access for blocks that are arrays; the mutable forms write (see Mutable).
    decltype(auto) operator[](std::size_t index) const { return Get()[index]; }
    decltype(auto) operator[](std::size_t index) { return Mutable()[index]; }
    auto begin() const { return Get().data(); }
    auto end() const { return Get().data() + Get().size(); }
    auto data() const { return Get().data(); }
    static constexpr std::size_t size() { return std::tuple_size_v<Block>; }
    template <class Same = Block>
    void fill(const typename Same::value_type& value) {
        Mutable().fill(value);
    }

    friend bool operator==(const WexorPicaSharedBlock& a, const Block& b) { return a.Get() == b; }
    friend bool operator==(const WexorPicaSharedBlock& a, const WexorPicaSharedBlock& b) { return a.Get() == b.Get(); }

private:
    static const Block& Default() {
        static const Block values{};
        return values;
    }

    std::shared_ptr<Storage> storage_;
};

}  // namespace WexorNativeGame
