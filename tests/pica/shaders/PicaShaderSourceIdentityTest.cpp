/*
 * Compares ComputePicaShaderSourceIdentity with fixed triples of two 64-bit hashes and a size, so
 * that a change in either algorithm shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace {

using Frelk::RendererDuomar::ComputePicaShaderSourceIdentity;
using Frelk::RendererDuomar::PicaShaderSourceIdentity;

// Expected values from Python's integers over the same bytes.
TEST(PicaShaderSourceIdentity, BothHashesAndTheSizeOfKnownTexts) {
    struct Case {
        std::string text;
        PicaShaderSourceIdentity identity;
    };
    // The third number is the length in bytes, with the newline but no terminator: "void main()
    // {}\n" gives 15.
    const Case cases[] = {
        {"", {0x14650fb0739d0383ull, 0x100000001b3ull, 0}},
        {"abc", {0xe16801510db89efdull, 0xa43ca708e9bb8b30ull, 3}},
        {"void main() {}\n", {0x3f2e01a44f236fd7ull, 0xa7cae276274cb8d2ull, 15}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputePicaShaderSourceIdentity(c.text), c.identity) << c.text;
    }
}

}  // namespace
