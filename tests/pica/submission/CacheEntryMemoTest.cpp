// The snapshot caches' memo of where an entry was last found answers as the map does: over random walks of
// finds, inserts, erases and clears on keys that share slots and differ in one field, every entry the memo
// gives is the map's entry for that key.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/submission/WexorPicaCacheEntryMemo.h"

namespace {

using namespace WexorNativeGame;
using Queue = WexorNativePicaSubmissionQueue;

template <typename Key, typename Entry, typename Hash, typename MakeKey>
void WalkAgainstTheMap(MakeKey make_key, unsigned seed) {
    std::unordered_map<Key, Entry, Hash> map;
    WexorPicaCacheEntryMemo<Key, Entry> memo;
    std::mt19937 random(seed);
    int hits = 0;
    for (int step = 0; step < 20000; ++step) {
        const Key key = make_key(random);
        const auto found = map.find(key);
        switch (random() % 16) {
            case 0:
                if (found != map.end()) {
                    memo.Forget(key);
                    map.erase(found);
                }
                continue;
            case 1:
                if (random() % 8 == 0) {
                    memo.Clear();
                    map.clear();
                }
                continue;
            default:
                break;
        }
        // As the queue does: the memo first, then the map, remembering what the map found or took in.
        Entry* entry = memo.Find(key);
        if (entry != nullptr) {
            ++hits;
            ASSERT_NE(found, map.end()) << "step " << step << ": the memo answers for an erased key";
            ASSERT_EQ(entry, &found->second) << "step " << step;
        } else if (found != map.end()) {
            memo.Remember(key, found->second);
        } else {
            memo.Remember(key, map[key]);
        }
    }
    EXPECT_GT(hits, 500) << "the walk should often find remembered keys";
}

TEST(PicaCacheEntryMemo, AnswersAsTheMapForTextureKeys) {
    // Addresses that share a slot (and 128-byte neighbours that do not), and sampler fields that differ
    // alone, so that a slot compares keys of one address in every field.
    WalkAgainstTheMap<Queue::TextureSnapshotKey, Queue::TextureSnapshotCacheEntry, Queue::TextureSnapshotKeyHash>(
        [](std::mt19937& random) {
            const std::uint32_t addresses[] = {
                0x18000000, 0x18001000, 0x18020000, 0x18000080, 0x18021080, 0x20000000, 0x18000000 + 32 * 4096};
            Queue::TextureSnapshotKey key;
            key.physical_address = addresses[random() % std::size(addresses)];
            switch (random() % 8) {
                case 0:
                    key.width = 64;
                    break;
                case 1:
                    key.height = 64;
                    break;
                case 2:
                    key.format = WexorPicaTextureFormat::Rgb8;
                    break;
                case 3:
                    key.type = WexorPicaTextureType::ShadowCubeMap;
                    break;
                case 4:
                    key.wrap_t = 2;
                    break;
                case 5:
                    key.mip_linear = true;
                    break;
                case 6:
                    key.lod_bias_raw = -1;
                    break;
                default:
                    key.max_mip_level = 3;
                    break;
            }
            return key;
        },
        313);
}

TEST(PicaCacheEntryMemo, AnswersAsTheMapForGeometryKeys) {
    WalkAgainstTheMap<Queue::GeometrySnapshotKey, Queue::GeometrySnapshotCacheEntry, Queue::GeometrySnapshotKeyHash>(
        [](std::mt19937& random) {
            Queue::GeometrySnapshotKey key;
            key.kind = random() % 2 == 0 ? WexorPicaResourceKind::IndexBuffer : WexorPicaResourceKind::VertexLoader;
            key.slot = static_cast<std::uint8_t>(random() % 3);
            key.physical_address = 0x20000000 + static_cast<std::uint32_t>(random() % 6) * 0x1000;
            key.byte_count = 48 * (1 + random() % 2);
            return key;
        },
        314);
}

}  // namespace
