#pragma once

// The plan builder's store of fragment uniform records: `Intern` answers a held record with exactly the
// given bytes when it has one, else keeps a copy of them, so draws with equal records share one and a
// frame's plans touch a few records instead of 6 KiB each. Records are found by a content hash over all
// their bytes and accepted only after a full byte comparison; a hash collision costs a comparison, never
// a wrong record. The records the builder used last are tried first, before any hashing.
//
// Records no plan holds any longer are dropped as the store grows, so the store keeps about what the
// live plans use. Not thread-safe: the builder that owns it interns from one thread; the handles it gives
// out may be copied and released anywhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"

namespace WexorNativeGame {

class WexorPicaFragmentUniformStore {
public:
    WexorPicaSharedFragmentUniforms Intern(const WexorPicaFragmentUniformState& record);
    // The interned record of the packet's fragment uniforms, built in the store's own scratch record.
    WexorPicaSharedFragmentUniforms Build(const WexorPicaDrawPacket& packet);

    // Records held, for tests and diagnostics.
    std::size_t Size() const { return byHash_.size(); }

private:
    using Held = std::shared_ptr<WexorPicaFragmentUniformState>;

    void DropUnheld();

    static constexpr std::size_t kRecent = 8;
    std::array<Held, kRecent> recent_{};
    std::size_t nextRecent_ = 0;
    std::unordered_multimap<std::uint64_t, Held> byHash_;
    std::size_t dropAt_ = 256;
    std::unique_ptr<WexorPicaFragmentUniformState> scratch_;
};

// The store's content hash over every byte of the record; equal bytes give equal hashes.
std::uint64_t HashWexorPicaFragmentUniformBytes(const WexorPicaFragmentUniformState& record);

}  // namespace WexorNativeGame
