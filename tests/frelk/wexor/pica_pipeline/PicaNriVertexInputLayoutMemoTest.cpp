// The memo of the packed vertex layout answers as the builder does: over random runs of sources (valid and
// invalid, each member changed on its own), every answer equals a fresh build of the same sources.
#include "frelk/wexor/pica_pipeline/PicaNriVertexInputLayoutMemo.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace Frelk::RendererDuomar;
using Frelk::Wexor::BuildPicaNriVertexInputLayout;
using Frelk::Wexor::PicaNriVertexInputLayoutMemo;

struct Sources {
    std::vector<PicaNriSourceVertexBinding> bindings;
    std::vector<PicaNriSourceVertexAttribute> attributes;
};

Sources RandomSources(std::mt19937& random) {
    Sources sources;
    const std::uint32_t bindings = 1 + random() % 3;
    for (std::uint32_t b = 0; b < bindings; ++b) {
        // One stride in sixteen is 0, which the builder refuses.
        sources.bindings.push_back(
            {b, random() % 16 == 0 ? 0u : 4 + 4 * (random() % 8), static_cast<std::uint8_t>(random() % 2)});
    }
    const std::uint32_t attributes = 1 + random() % 4;
    for (std::uint32_t a = 0; a < attributes; ++a) {
        sources.attributes.push_back(
            {static_cast<std::uint32_t>(random() % 6), static_cast<std::uint32_t>(random() % bindings),
             static_cast<std::uint8_t>(random() % 4), static_cast<std::uint8_t>(1 + random() % 4),
             static_cast<std::uint32_t>(4 * (random() % 4))});
    }
    return sources;
}

// One member of one source changed, so equal-looking neighbours differ in exactly that member.
void ChangeOneMember(Sources& sources, std::mt19937& random) {
    PicaNriSourceVertexBinding& binding = sources.bindings[random() % sources.bindings.size()];
    PicaNriSourceVertexAttribute& attribute = sources.attributes[random() % sources.attributes.size()];
    switch (random() % 8) {
        case 0:
            binding.stride += 4;
            break;
        case 1:
            binding.inputRate ^= 1;
            break;
        case 2:
            attribute.location = (attribute.location + 1) % 6;
            break;
        case 3:
            attribute.componentType = (attribute.componentType + 1) % 4;
            break;
        case 4:
            attribute.componentCount = 1 + attribute.componentCount % 4;
            break;
        case 5:
            attribute.offset += 4;
            break;
        case 6:
            sources.attributes.pop_back();
            if (sources.attributes.empty()) {
                sources.attributes.push_back(attribute);
            }
            break;
        default:
            binding.binding += 7;
            break;
    }
}

TEST(PicaNriVertexInputLayoutMemoTest, AnswersAgreeWithAFreshBuildOverRandomRuns) {
    std::mt19937 random(199);
    PicaNriVertexInputLayoutMemo memo;
    Sources sources = RandomSources(random);
    int invalid = 0;
    for (int call = 0; call < 3000; ++call) {
        // Runs of equal sources, broken by a new draw format or by one changed member.
        if (const unsigned roll = random() % 4; roll == 0) {
            sources = RandomSources(random);
        } else if (roll == 1) {
            ChangeOneMember(sources, random);
        }
        const PicaNriVertexInputLayout expected = BuildPicaNriVertexInputLayout(sources.bindings, sources.attributes);
        const PicaNriVertexInputLayout& got = memo.Build(sources.bindings, sources.attributes);
        ASSERT_EQ(got.bindings, expected.bindings) << "call " << call;
        ASSERT_EQ(got.attributes, expected.attributes) << "call " << call;
        ASSERT_EQ(got.error, expected.error) << "call " << call;
        invalid += expected.error.empty() ? 0 : 1;
    }
    // Both kinds of answer were given, and both paths were taken.
    EXPECT_GT(invalid, 100);
    EXPECT_GT(memo.Reused(), 1000u);
    EXPECT_GT(memo.Built(), 1000u);
}

}  // namespace
