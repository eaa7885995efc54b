// The target key's hash in 64-bit arithmetic, against values Python's unbounded integers give for
// k0 ^ (((k0 << 6) mod 2^64) + (k0 >> 2) + k1 + 0x9e3779b97f4a7c15) mod 2^64.
#include "frelk/wexor/shadows/ShadowTargetKey.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Frelk::RendererDuomar::ShadowTargetKey;
using Frelk::RendererDuomar::ShadowTargetKeyHash;

TEST(ShadowTargetKeyHash, WrapsIn64BitArithmetic) {
    struct Case {
        ShadowTargetKey key;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {{0, 0}, 0x9e3779b97f4a7c15ull},
        {{1, 2}, 0x9e3779b97f4a7c56ull},
        {{0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu}, 0x21c8864580b5842cull},
        {{0x123456789ABCDEF0ull, 0x1F000000u}, 0x3dee7b06ee8db121ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShadowTargetKeyHash::Hash(c.key), c.hash) << std::hex << c.key.identity << " " << c.key.value;
        EXPECT_EQ(ShadowTargetKeyHash{}(c.key), static_cast<std::size_t>(c.hash));
    }
}

}  // namespace
