// The pipeline identities: their byte layout, the fields a switched-off state leaves out, the contract
// checks, the stencil reference in the draw-view identity only, the SPIR-V interner, an identity built
// into a kept buffer, and the order of the record table keyed by identities.
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"
#include "tests/frelk/support/PicaDrawViewBuilder.h"

namespace wexor::test {
namespace {

using namespace Frelk::RendererDuomar;

PicaPipelineProgramIdentity Programs() {
    PicaPipelineProgramIdentity program;
    program.vertex = {0x1111, 0x2222, 100};
    program.fragment = {0x3333, 0x4444, 200};
    return program;
}

PicaDrawViewBuilder ViewBuilder() {
    PicaDrawViewBuilder builder;
    builder.Binding(0, 20)
        .Binding(1, 4, true)
        .Attribute(0, 0, 3, 3, 0)
        .Attribute(3, 0, 1, 4, 12)
        .Attribute(5, 1, 2, 2, 0);
    builder.ColorWriteMask(0xF).DepthTest(true, 4).DepthWrite(true).StencilCompare(1, 0x10, 0xFF);
    return builder;
}

// A description with every optional part switched on, blending on slot 0 and three attachments.
NriPicaGraphicsPipelineDesc FullDesc() {
    NriPicaGraphicsPipelineDesc desc;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.sampleCount = VK_SAMPLE_COUNT_4_BIT;
    desc.depthTest = true;
    desc.depthWrite = true;
    desc.depthCompareOp = VK_COMPARE_OP_LESS;
    desc.stencilEnable = true;
    desc.stencilFront = {
        VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0xFF, 7};
    desc.stencilBack = desc.stencilFront;
    desc.logicOpEnable = true;
    desc.logicOp = VK_LOGIC_OP_XOR;
    desc.colorBlend[0] = {VK_TRUE,
                          VK_BLEND_FACTOR_SRC_ALPHA,
                          VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                          VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ONE,
                          VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_OP_ADD,
                          0xF};
    desc.colorBlend[1].colorWriteMask = 0xF;
    desc.colorFormats = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
    desc.colorAttachmentCount = 3;
    desc.depthFormat = VK_FORMAT_D32_SFLOAT;
    return desc;
}

std::vector<std::uint8_t> DrawViewIdentity(const NriPicaGraphicsPipelineDesc& desc,
                                           const PicaDrawViewBuilder& builder = ViewBuilder(),
                                           const PicaPipelineProgramIdentity& program = Programs(),
                                           bool dynamicRendering = true) {
    return BuildPicaPipelineIdentity(program, builder.View(), desc, dynamicRendering);
}

std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

TEST(PicaPipelineIdentity, ByteLayoutOfAMinimalPipeline) {
    NriPicaGraphicsPipelineDesc desc;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    desc.colorAttachmentCount = 1;
    desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.colorBlend[0].colorWriteMask = 0xF;
    desc.depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    const std::vector<std::uint8_t> bytes = DrawViewIdentity(desc, PicaDrawViewBuilder());
    // Two source identities, the NRI flag, dynamic rendering, two empty vertex input counts, four
    // rasterisation words, three depth flags, stencil and logic flags, the depth format, the count and one
    // attachment of format, enable and mask.
    ASSERT_EQ(bytes.size(), 24u + 24 + 4 + 4 + 4 + 4 + 16 + 12 + 4 + 4 + 4 + 4 + 12);
    EXPECT_EQ(bytes[0], 0x11);  // the vertex source id, little-endian
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(WordAt(bytes, 16), 100u);  // vertex source size
    EXPECT_EQ(WordAt(bytes, 48), 0u);    // no NRI fragment
    EXPECT_EQ(WordAt(bytes, 52), 1u);    // dynamic rendering
    EXPECT_EQ(WordAt(bytes, 64), static_cast<std::uint32_t>(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP));
    EXPECT_EQ(WordAt(bytes, 100), static_cast<std::uint32_t>(VK_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_EQ(WordAt(bytes, 104), 1u);
    EXPECT_EQ(WordAt(bytes, 108), static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(WordAt(bytes, 116), 0xFu);

    PicaPipelineProgramIdentity withNri = Programs();
    withNri.hasNriFragment = true;
    withNri.nriFragment = {5, 6, 300};
    EXPECT_EQ(DrawViewIdentity(desc, PicaDrawViewBuilder(), withNri).size(), bytes.size() + 24);
}

TEST(PicaPipelineIdentity, SwitchedOffStateAndUnusedSlotsLeaveTheBytesAlone) {
    NriPicaGraphicsPipelineDesc base = FullDesc();
    base.depthTest = false;
    base.stencilEnable = false;
    base.logicOpEnable = false;
    base.colorBlend[0].blendEnable = VK_FALSE;
    const std::vector<std::uint8_t> reference = DrawViewIdentity(base);
    const std::vector<std::uint32_t> words = {1, 2, 3};
    const std::vector<std::pair<const char*, std::function<void(NriPicaGraphicsPipelineDesc&)>>> mutations = {
        {"compare op with depth off", [](auto& d) { d.depthCompareOp = VK_COMPARE_OP_GREATER; }},
        {"stencil with stencil off",
         [](auto& d) {
             d.stencilFront.passOp = VK_STENCIL_OP_ZERO;
             d.stencilBack.reference = 9;
         }},
        {"logic op with logic off", [](auto& d) { d.logicOp = VK_LOGIC_OP_SET; }},
        {"factors with blending off",
         [](auto& d) {
             d.colorBlend[0].srcColorBlendFactor = VK_BLEND_FACTOR_DST_COLOR;
             d.colorBlend[0].alphaBlendOp = VK_BLEND_OP_MAX;
         }},
        {"slots beyond the count",
         [](auto& d) {
             d.colorBlend[3] = d.colorBlend[0];
             d.colorBlend[7].colorWriteMask = 0x1;
             d.colorFormats[5] = VK_FORMAT_R32G32B32A32_UINT;
         }},
        {"SPIR-V spans", [&](auto& d) { d.vertexSpirv = words; }},
        {"owned storage",
         [](auto& d) {
             d.ownedFragmentSpirv = {7, 8};
         }},
    };
    for (const auto& [name, mutate] : mutations) {
        NriPicaGraphicsPipelineDesc changed = base;
        mutate(changed);
        EXPECT_EQ(DrawViewIdentity(changed), reference) << name;
    }
}

TEST(PicaPipelineIdentity, EveryFieldInUseChangesTheBytes) {
    const NriPicaGraphicsPipelineDesc base = FullDesc();
    const std::vector<std::uint8_t> reference = DrawViewIdentity(base);
    const std::vector<std::pair<const char*, std::function<void(NriPicaGraphicsPipelineDesc&)>>> mutations = {
        {"compare op", [](auto& d) { d.depthCompareOp = VK_COMPARE_OP_GREATER; }},
        {"depth test", [](auto& d) { d.depthTest = false; }},
        {"stencil pass", [](auto& d) { d.stencilFront.passOp = VK_STENCIL_OP_ZERO; }},
        {"stencil back reference", [](auto& d) { d.stencilBack.reference = 9; }},
        {"logic op", [](auto& d) { d.logicOp = VK_LOGIC_OP_SET; }},
        {"blend factor", [](auto& d) { d.colorBlend[0].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE; }},
        {"write mask of slot 2", [](auto& d) { d.colorBlend[2].colorWriteMask = 0x8; }},
        {"format of slot 2", [](auto& d) { d.colorFormats[2] = VK_FORMAT_R8G8B8A8_UNORM; }},
        {"attachment count", [](auto& d) { d.colorAttachmentCount = 4; }},
        {"topology", [](auto& d) { d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; }},
        {"samples", [](auto& d) { d.sampleCount = VK_SAMPLE_COUNT_1_BIT; }},
        {"alpha to coverage", [](auto& d) { d.alphaToCoverage = true; }},
        {"depth format", [](auto& d) { d.depthFormat = VK_FORMAT_D32_SFLOAT_S8_UINT; }},
    };
    for (const auto& [name, mutate] : mutations) {
        NriPicaGraphicsPipelineDesc changed = base;
        mutate(changed);
        EXPECT_NE(DrawViewIdentity(changed), reference) << name;
    }
    PicaDrawViewBuilder stride = ViewBuilder();
    stride.Binding(2, 8);
    EXPECT_NE(DrawViewIdentity(base, stride), reference) << "another binding";
    PicaDrawViewBuilder format;
    format.Binding(0, 20)
        .Binding(1, 4, true)
        .Attribute(0, 0, 3, 3, 0)
        .Attribute(3, 0, 0, 4, 12)
        .Attribute(5, 1, 2, 2, 0);
    EXPECT_NE(DrawViewIdentity(base, format), reference) << "attribute component type";
    PicaDrawViewBuilder rate;
    rate.Binding(0, 20)
        .Binding(1, 4, false)
        .Attribute(0, 0, 3, 3, 0)
        .Attribute(3, 0, 1, 4, 12)
        .Attribute(5, 1, 2, 2, 0);
    EXPECT_NE(DrawViewIdentity(base, rate), reference) << "input rate";
    EXPECT_NE(DrawViewIdentity(base, ViewBuilder(), Programs(), false), reference) << "dynamic rendering";
    PicaPipelineProgramIdentity program = Programs();
    program.fragment.secondary_hash ^= 1;
    EXPECT_NE(DrawViewIdentity(base, ViewBuilder(), program), reference) << "fragment program";
}

// The message of the std::invalid_argument the call throws, or "".
std::string Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

TEST(PicaPipelineIdentity, RefusesMissingProgramsAndMoreThanEightAttachments) {
    NriPicaGraphicsPipelineDesc desc = FullDesc();
    desc.colorAttachmentCount = 8;
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc); }), "");
    desc.colorAttachmentCount = 9;
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc); }), "PICA pipeline attachment count exceeds its contract");
    const std::string missing = "PICA pipeline requires effective program identities";
    PicaPipelineProgramIdentity noVertex = Programs();
    noVertex.vertex.source_size = 0;
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc, ViewBuilder(), noVertex); }), missing) << "checked first";
    desc.colorAttachmentCount = 1;
    PicaPipelineProgramIdentity noFragment = Programs();
    noFragment.fragment.source_size = 0;
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc, ViewBuilder(), noFragment); }), missing);
    PicaPipelineProgramIdentity emptyNri = Programs();
    emptyNri.hasNriFragment = true;
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc, ViewBuilder(), emptyNri); }), missing);
    emptyNri.hasNriFragment = false;  // an absent NRI fragment may be empty
    EXPECT_EQ(Refusal([&] { DrawViewIdentity(desc, ViewBuilder(), emptyNri); }), "");
}

TEST(PicaPipelineIdentity, StencilReferenceKeysDrawViewsButNotNriPipelines) {
    const std::vector<std::uint32_t> vertex = {0x07230203, 1, 2};
    const std::vector<std::uint32_t> fragment = {0x07230203, 3};
    const VkVertexInputBindingDescription binding{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attribute{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
    NriPicaGraphicsPipelineDesc first = FullDesc();
    first.vertexSpirv = vertex;
    first.fragmentSpirv = fragment;
    first.vertexBindings = std::span(&binding, 1);
    first.vertexAttributes = std::span(&attribute, 1);
    NriPicaGraphicsPipelineDesc second = first;
    second.stencilFront.reference = 200;
    second.stencilBack.reference = 200;
    NriPicaPipelineIdentity nri;
    EXPECT_EQ(nri.Build(first), nri.Build(second));
    EXPECT_NE(DrawViewIdentity(first), DrawViewIdentity(second));
    // The same words from other storage are the same program; other words are not.
    const std::vector<std::uint32_t> copy = vertex;
    NriPicaGraphicsPipelineDesc copied = first;
    copied.vertexSpirv = copy;
    EXPECT_EQ(nri.Build(copied), nri.Build(first));
    const std::vector<std::uint32_t> other = {0x07230203, 1, 3};
    copied.vertexSpirv = other;
    EXPECT_NE(nri.Build(copied), nri.Build(first));
    NriPicaGraphicsPipelineDesc otherFormat = first;
    const VkVertexInputAttributeDescription byteAttribute{0, 0, VK_FORMAT_R8G8B8A8_UINT, 0};
    otherFormat.vertexAttributes = std::span(&byteAttribute, 1);
    EXPECT_NE(nri.Build(otherFormat), nri.Build(first));
    NriPicaGraphicsPipelineDesc noSpirv = first;
    noSpirv.fragmentSpirv = {};
    EXPECT_EQ(Refusal([&] { nri.Build(noSpirv); }), "NRI pipeline requires SPIR-V");
}

TEST(PicaPipelineIdentity, InternNumbersSequencesInOrderOfFirstSight) {
    NriPicaPipelineIdentity identity;
    const std::vector<std::uint32_t> longer = {5, 6, 7};
    const std::vector<std::uint32_t> prefix = {5, 6};
    const std::vector<std::uint32_t> larger = {9};
    EXPECT_EQ(identity.Intern(longer), 1u);
    EXPECT_EQ(identity.Intern(prefix), 2u);
    EXPECT_EQ(identity.Intern(larger), 3u);
    EXPECT_EQ(identity.Intern(std::vector<std::uint32_t>{5, 6, 7}), 1u);
    EXPECT_EQ(identity.Intern(prefix), 2u);
    EXPECT_EQ(Refusal([&] { identity.Intern({}); }), "NRI pipeline requires SPIR-V");
    EXPECT_EQ(identity.Intern(std::vector<std::uint32_t>{0}), 4u) << "a refused call takes no id";
}

TEST(PicaPipelineIdentity, ACopiedDescriptionPointsIntoItsOwnStorage) {
    auto original = std::make_unique<NriPicaGraphicsPipelineDesc>();
    original->ownedVertexSpirv = {1, 2, 3, 4};
    original->vertexSpirv = std::span<const std::uint32_t>(original->ownedVertexSpirv).subspan(1, 2);
    const std::vector<std::uint32_t> borrowed = {9, 9};
    original->fragmentSpirv = borrowed;
    const NriPicaGraphicsPipelineDesc copy = *original;
    original.reset();
    ASSERT_EQ(copy.vertexSpirv.size(), 2u);
    EXPECT_EQ(copy.vertexSpirv.data(), copy.ownedVertexSpirv.data() + 1);
    EXPECT_EQ(copy.vertexSpirv[0], 2u);
    EXPECT_EQ(copy.fragmentSpirv.data(), borrowed.data());
}

// Identities written into one kept vector, long, short and long again, are the bytes a new vector gets;
// the vector is grown once and never cut or moved, and a refused build leaves it alone.
TEST(PicaPipelineIdentity, AKeptBufferTakesEachIdentityWithoutMoving) {
    NriPicaGraphicsPipelineDesc minimal;
    minimal.colorAttachmentCount = 1;
    NriPicaGraphicsPipelineDesc full = FullDesc();
    full.colorAttachmentCount = 8;
    const PicaDrawViewBuilder bare;
    std::vector<std::uint8_t> kept;
    const std::uint8_t* storage = nullptr;
    std::size_t capacity = 0;
    const std::pair<const NriPicaGraphicsPipelineDesc*, const PicaDrawViewBuilder*> builds[] = {
        {&full, nullptr}, {&minimal, &bare}, {&full, nullptr}, {&minimal, nullptr}};
    for (const auto& [desc, builder] : builds) {
        const PicaDrawViewBuilder view = builder != nullptr ? *builder : ViewBuilder();
        const std::vector<std::uint8_t> fresh = DrawViewIdentity(*desc, view);
        const std::span<const std::uint8_t> written =
            BuildPicaPipelineIdentityInto(Programs(), view.View(), *desc, true, kept);
        EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), fresh);
        EXPECT_EQ(written.data(), kept.data());
        if (storage == nullptr) {
            storage = kept.data();
            capacity = kept.size();
        }
        EXPECT_EQ(kept.data(), storage);
        EXPECT_EQ(kept.size(), capacity);
    }
    const std::vector<std::uint8_t> before = kept;
    PicaPipelineProgramIdentity missing = Programs();
    missing.fragment.source_size = 0;
    EXPECT_THROW(BuildPicaPipelineIdentityInto(missing, ViewBuilder().View(), full, true, kept), std::invalid_argument);
    EXPECT_EQ(kept, before);
}

// The record table's order is a byte vector's own (unsigned bytes, a prefix first), and a span finds its
// record without a key being made.
TEST(PicaPipelineIdentity, TheRecordTableOrdersAsByteVectorsAndIsSearchedBySpan) {
    const std::vector<std::vector<std::uint8_t>> keys = {{},        {0},    {0, 0},       {0, 1}, {1},       {1, 2},
                                                         {1, 2, 3}, {1, 3}, {0x7F, 0xFF}, {0x80}, {0x80, 0}, {0xFF}};
    const PicaPipelineIdentityLess less;
    for (const auto& left : keys) {
        for (const auto& right : keys) {
            EXPECT_EQ(less(left, right), left < right)
                << ::testing::PrintToString(left) << " against " << ::testing::PrintToString(right);
        }
    }
    PicaDevicePipelineTable table;
    for (std::size_t index = 0; index < keys.size(); ++index) {
        table[keys[keys.size() - 1 - index]].id = index + 1;
    }
    std::vector<std::vector<std::uint8_t>> order;
    for (const auto& [identity, record] : table) {
        order.push_back(identity);
    }
    EXPECT_EQ(order, keys);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    const auto found = table.find(std::span<const std::uint8_t>(bytes, 3));
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->first, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(table.find(std::span<const std::uint8_t>(bytes, 4)), table.end());
}

// The order as a sign, over identities around the eight bytes compared as one word: parting in its first or
// its last byte (where a word read without a byte swap orders the other way), across the sign bit, at the
// ninth byte and after it, prefixes shorter than, as long as and longer than the word, and equal ones.
TEST(PicaPipelineIdentity, TheIdentityComparisonIsTheByteVectorsOrderAsASign) {
    std::vector<std::vector<std::uint8_t>> keys = {
        {},
        {1, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0, 0, 0, 2},
        {2, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 2, 0},
        {1, 0, 0, 0, 0, 0, 0, 2, 5},
        {1, 0, 0, 0, 0, 0, 0, 2, 5, 9, 9, 9, 9, 9, 9, 9, 9, 7},
        {1, 0, 0, 0, 0, 0, 0, 2, 5, 9, 9, 9, 9, 9, 9, 9, 9, 8},
        {1, 0, 0, 0, 0, 0, 0, 3},
        {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x80, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0x80, 1},
        {0, 0, 0, 0, 0, 0, 0, 0x7F, 2},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    // Random identities from three bytes, so that long shared beginnings are common.
    std::mt19937 random(199);
    for (int i = 0; i < 60; ++i) {
        std::vector<std::uint8_t> key(random() % 20);
        for (std::uint8_t& byte : key) {
            byte = static_cast<std::uint8_t>(std::array<int, 3>{0, 1, 0x80}[random() % 3]);
        }
        keys.push_back(key);
    }
    for (const auto& left : keys) {
        for (const auto& right : keys) {
            const int expected = left < right ? -1 : (right < left ? 1 : 0);
            const int order = ComparePicaPipelineIdentities(left, right);
            EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), expected)
                << ::testing::PrintToString(left) << " against " << ::testing::PrintToString(right);
        }
    }
}

// A record found or added through the table is the one a plain table of byte vectors finds or adds with
// the next id, over look-ups that hit, miss next to an equal beginning and miss at either end.
TEST(PicaPipelineIdentity, FindingOrAddingARecordAgreesWithAPlainTable) {
    std::vector<std::vector<std::uint8_t>> pool;
    std::mt19937 random(307);
    const std::vector<std::uint8_t> shared = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> key = i % 2 == 0 ? shared : std::vector<std::uint8_t>{};
        key.resize(key.size() + random() % 14);
        for (std::size_t at = i % 2 == 0 ? shared.size() : 0; at < key.size(); ++at) {
            key[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x80 : random() % 3);
        }
        pool.push_back(key);
    }
    pool.push_back({});
    pool.push_back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    PicaDevicePipelineTable table;
    NriPicaPipelineId nextId = 1;
    std::map<std::vector<std::uint8_t>, NriPicaPipelineId> plain;
    NriPicaPipelineId plainNextId = 1;
    for (int lookUp = 0; lookUp < 600; ++lookUp) {
        const std::vector<std::uint8_t>& identity = pool[random() % pool.size()];
        const auto [entry, added] = plain.try_emplace(identity, plainNextId);
        plainNextId += added ? 1 : 0;
        const PicaDevicePipelineRecord& record = FindOrAddPicaDevicePipelineRecord(table, identity, nextId);
        ASSERT_EQ(record.id, entry->second) << ::testing::PrintToString(identity);
        ASSERT_EQ(&record, &table.find(std::span<const std::uint8_t>(identity))->second);
        ASSERT_EQ(nextId, plainNextId);
    }
    std::vector<std::pair<std::vector<std::uint8_t>, NriPicaPipelineId>> order;
    for (const auto& [identity, record] : table) {
        order.emplace_back(identity, record.id);
    }
    EXPECT_EQ(order,
              (std::vector<std::pair<std::vector<std::uint8_t>, NriPicaPipelineId>>(plain.begin(), plain.end())));
}

}  // namespace
}  // namespace wexor::test
