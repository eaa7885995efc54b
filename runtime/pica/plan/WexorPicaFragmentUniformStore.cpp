// Interning fragment uniform records by content for the plan builder.

#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"

#include <algorithm>
#include <cstring>

namespace WexorNativeGame {

namespace {

static_assert(sizeof(WexorPicaFragmentUniformState) % 32 == 0, "the hash reads the record as four-word rows");

bool SameBytes(const WexorPicaFragmentUniformState& a, const WexorPicaFragmentUniformState& b) {
    return std::memcmp(&a, &b, sizeof(WexorPicaFragmentUniformState)) == 0;
}

std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) {
    lane ^= word;
    lane *= 0x9E3779B97F4A7C15ull;
    return lane ^ (lane >> 29);
}

}  // namespace

std::uint64_t HashWexorPicaFragmentUniformBytes(const WexorPicaFragmentUniformState& record) {
    // Four independent lanes so the multiplies overlap; every byte of the record reaches one of them.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    std::array<std::uint64_t, 4> lanes = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                          0x082EFA98EC4E6C89ull};
    for (std::size_t offset = 0; offset < sizeof(record); offset += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + offset + 8 * lane, sizeof(word));
            lanes[lane] = Mix(lanes[lane], word);
        }
    }
    return Mix(Mix(lanes[0], lanes[1]), Mix(lanes[2], lanes[3]));
}

WexorPicaSharedFragmentUniforms WexorPicaFragmentUniformStore::Intern(const WexorPicaFragmentUniformState& record) {
    for (std::size_t i = 0; i < kRecent; ++i) {
        const Held& held = recent_[(nextRecent_ + kRecent - 1 - i) % kRecent];
        if (held && SameBytes(*held, record)) {
            return WexorPicaSharedFragmentUniforms(held);
        }
    }
    const std::uint64_t hash = HashWexorPicaFragmentUniformBytes(record);
    Held found;
    const auto [first, last] = byHash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (SameBytes(*it->second, record)) {
            found = it->second;
            break;
        }
    }
    if (!found) {
        if (byHash_.size() >= dropAt_) {
            DropUnheld();
        }
        found = std::make_shared<WexorPicaFragmentUniformState>(record);
        byHash_.emplace(hash, found);
    }
    recent_[nextRecent_] = found;
    nextRecent_ = (nextRecent_ + 1) % kRecent;
    return WexorPicaSharedFragmentUniforms(std::move(found));
}

WexorPicaSharedFragmentUniforms WexorPicaFragmentUniformStore::Build(const WexorPicaDrawPacket& packet) {
    if (!scratch_) {
        scratch_ = std::make_unique<WexorPicaFragmentUniformState>();
    }
    BuildWexorPicaFragmentUniformState(packet, *scratch_);
    return Intern(*scratch_);
}

void WexorPicaFragmentUniformStore::DropUnheld() {
    // A record only the store holds (its map entry, perhaps a recent slot) can be found again by nothing
    // but the store, so dropping it changes no plan.
    for (auto it = byHash_.begin(); it != byHash_.end();) {
        const long recentRefs = std::count(recent_.begin(), recent_.end(), it->second);
        if (it->second.use_count() == 1 + recentRefs) {
            std::replace(recent_.begin(), recent_.end(), it->second, Held{});
            it = byHash_.erase(it);
        } else {
            ++it;
        }
    }
    dropAt_ = std::max<std::size_t>(256, 2 * byHash_.size());
}

}  // namespace WexorNativeGame
