// What uniform block keys vouch for: the comparison of several keys at once answers what comparing them
// key by key answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaUniformBlockKey.h"

namespace {

using Frelk::RendererDuomar::PicaUniformBlockKey;
using Frelk::RendererDuomar::SameBytesAsEach;

template <std::size_t N>
bool SameBytesKeyByKey(const std::array<PicaUniformBlockKey, N>& keys,
                       const std::array<PicaUniformBlockKey, N>& others) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!keys[i].SameBytesAs(others[i])) {
            return false;
        }
    }
    return true;
}

// Over random pairs of one and of three keys, equal but for one change (a record or a word of either side
// changed, a record of 0 on one side or on both), or equal throughout, the comparison at once agrees with
// the key-by-key one, and both answers come up.
TEST(PicaUniformBlockKeyTest, KeysComparedAtOnceAgreeWithTheKeyByKeyComparison) {
    enum Change { None, Record, Word0, Word1, Word2, ZeroRecord, ZeroOtherRecord, ZeroBothRecords, kChanges };
    std::mt19937_64 random(312);
    const auto key = [&random] {
        // Small values, so that a change may also land on a value the other side holds.
        return PicaUniformBlockKey{1 + random() % 3,
                                   {static_cast<std::uint32_t>(random() % 3), static_cast<std::uint32_t>(random() % 3),
                                    static_cast<std::uint32_t>(random() % 3)}};
    };
    const auto change = [&random](PicaUniformBlockKey& a, PicaUniformBlockKey& b) {
        switch (static_cast<Change>(random() % kChanges)) {
            case Record:
                (random() % 2 == 0 ? a : b).record += 1 + random() % 2;
                break;
            case Word0:
                (random() % 2 == 0 ? a : b).words[0] ^= 1u << (random() % 32);
                break;
            case Word1:
                (random() % 2 == 0 ? a : b).words[1] ^= 1u << (random() % 32);
                break;
            case Word2:
                (random() % 2 == 0 ? a : b).words[2] ^= 1u << (random() % 32);
                break;
            case ZeroRecord:
                a.record = 0;
                break;
            case ZeroOtherRecord:
                b.record = 0;
                break;
            case ZeroBothRecords:
                a.record = b.record = 0;
                break;
            default:
                break;
        }
    };
    std::array<std::size_t, 2> answers{};
    for (int step = 0; step < 20000; ++step) {
        std::array<PicaUniformBlockKey, 3> keys{key(), key(), key()};
        std::array<PicaUniformBlockKey, 3> others = keys;
        // Most steps change one key or none, so that an equal outcome is common enough to be seen.
        if (random() % 4 != 0) {
            const std::size_t at = random() % 3;
            change(keys[at], others[at]);
        }
        if (random() % 8 == 0) {
            const std::size_t at = random() % 3;
            change(keys[at], others[at]);
        }
        const bool expected = SameBytesKeyByKey(keys, others);
        ASSERT_EQ(SameBytesAsEach(keys, others), expected) << "step " << step;
        const std::array<PicaUniformBlockKey, 1> one{keys[step % 3]};
        const std::array<PicaUniformBlockKey, 1> otherOne{others[step % 3]};
        ASSERT_EQ(SameBytesAsEach(one, otherOne), SameBytesKeyByKey(one, otherOne)) << "step " << step;
        ++answers[expected ? 1 : 0];
    }
    EXPECT_GT(answers[0], 1000u);
    EXPECT_GT(answers[1], 1000u);
}

}  // namespace
