// The geometry phase's uniform write without a renderer: short blocks padded with zeros to what the shaders
// declare, laid out after what the frame already used; a surface lighting block equal to the slot's last
// one in the same frame and arena shared instead of copied; vertex and fragment blocks equal to ones the
// slot's arena received this frame read those ranges, unless one byte, the arena or the frame differs (over
// random draws, exactly the ranges the plain search over the slot's last blocks finds, and a draw repeating
// the keyed blocks of the one before, whatever changed between them, what the same draws without keys find);
// and the refusals of a program reading a PBR block the draw lacks and of an arena the blocks do not fit,
// which leave the arena's use unchanged; and each draw's ranges sized from its own program, whatever the
// draws before it read. The host stands in for the backend with an arena in ordinary memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometryPhase.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"

namespace {

using Frelk::NativePicaDrawContext;
using Frelk::NativePicaDrawGeometryFrame;
using Frelk::NativePicaUniformSlice;
using Range = Frelk::NativePicaUniformRange;
using Frelk::RendererDuomar::PicaDrawView;

constexpr VkDeviceSize kAlignment = 256;
constexpr std::uint64_t kUsedBefore = 100;  // what earlier draws of the frame took

const NativePicaUniformSlice& Slice(const NativePicaDrawContext& context, Range range) {
    return context.uniformRanges[static_cast<std::size_t>(range)];
}

// Answers a frame over an arena in ordinary memory; the geometry and descriptor calls are not the uniform
// write's.
class GeometryPhaseHost : public Frelk::NativePicaDrawGeometryHost {
public:
    explicit GeometryPhaseHost(std::size_t arenaBytes) : memory(arenaBytes, 0xCD) {
        arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x1000});
        arena.size = memory.size();
        arena.mapped = memory.data();
        frame.frameNumber = 5;
        frame.uniformAlignment = kAlignment;
    }

    NativePicaDrawGeometryFrame DrawGeometryFrame() override {
        NativePicaDrawGeometryFrame current = frame;
        current.uniformArena = &arena;
        current.uniformBytesUsed = &used;
        return current;
    }
    Frelk::Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const PicaDrawView&,
                                                                      const Frelk::NativePicaDrawGeometrySources&,
                                                                      bool) override {
        ADD_FAILURE() << "the uniform write resolves no geometry";
        return {};
    }
    Frelk::NativePicaGeometryPlacement PlaceNativePicaGeometry(const Frelk::Wexor::PicaGeometryResolveResult&,
                                                               Frelk::NativePicaDrawCpuPhases*) override {
        ADD_FAILURE() << "the uniform write places no geometry";
        return {};
    }
    void BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext&) override {
        ADD_FAILURE() << "the uniform write builds no receiver binding";
    }
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize) override {
        ensured.push_back(bytes);
        if (growOnRequest) {
            // The growth's new arena: another buffer and memory, used from its start.
            growOnRequest = false;
            grown.assign(memory.size(), 0xCD);
            arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x9000});
            arena.mapped = grown.data();
            arena.size = grown.size();
            used = 0;
        }
    }
    VkDescriptorSet AllocateNativePicaDescriptorSet() override {
        ADD_FAILURE() << "the uniform write allocates no descriptor set";
        return VK_NULL_HANDLE;
    }
    const Frelk::TextureRecord& FallbackTexture() const override { return fallback; }

    NativePicaDrawGeometryFrame frame;
    std::vector<std::uint8_t> memory;
    Frelk::BufferAllocation arena;
    std::uint64_t used = kUsedBefore;
    std::vector<VkDeviceSize> ensured;
    bool growOnRequest = false;  // the next capacity request replaces the arena
    std::vector<std::uint8_t> grown;
    Frelk::TextureRecord fallback;
};

class NativePicaDrawGeometryPhaseTest : public ::testing::Test {
protected:
    NativePicaDrawGeometryPhaseTest() {
        view_.vertexUniformBytes = vertex_;
        view_.fragmentUniformBytes = fragment_;
        phase_.Attach(host_, bridge_, settings_);
    }

    // A draw whose program reads the blocks of `features`, with a surface lighting block of `lightingByte`.
    NativePicaDrawContext Draw(std::uint32_t features, std::uint8_t lightingByte = 0x33) {
        result_.applied_instrumentation_features = features;
        NativePicaDrawContext context(view_);
        context.shaderResult = &result_;
        context.surfaceLightingUniforms.assign(Frelk::kNativePicaSurfaceLightingBytes, lightingByte);
        return context;
    }

    std::vector<std::uint8_t> vertex_ = std::vector<std::uint8_t>(8, 0x11);
    std::vector<std::uint8_t> fragment_ = std::vector<std::uint8_t>(4, 0x22);
    PicaDrawView view_;
    Frelk::Wexor::PicaShaderPipelineResult result_;
    GeometryPhaseHost host_{64 * 1024};
    Frelk::Wexor::NriPicaPipelineBridge bridge_;
    Frelk::Wexor::GraphicsSettings settings_;
    std::unordered_map<std::uint64_t, Frelk::NativePicaGeometryCacheEntry> geometryCache_;
    std::array<Frelk::SharedSurfaceLightingRange, 2> shared_{};
    Frelk::NativePicaDrawSubmissionCounts counts_;
    Frelk::NativePicaDrawGeometryPhase phase_{geometryCache_, shared_, counts_};
};

TEST_F(NativePicaDrawGeometryPhaseTest, ShortBlocksArePaddedAfterWhatTheFrameUsed) {
    NativePicaDrawContext context = Draw(0);
    phase_.WriteNativePicaDrawUniforms(context);

    const NativePicaUniformSlice& vertex = Slice(context, Range::Vertex);
    const NativePicaUniformSlice& previous = Slice(context, Range::PreviousVertex);
    const NativePicaUniformSlice& fragment = Slice(context, Range::Fragment);
    EXPECT_EQ(vertex.offset, kAlignment);  // kUsedBefore aligned up
    EXPECT_EQ(vertex.size, Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    EXPECT_EQ(fragment.size, Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes);
    EXPECT_FALSE(Slice(context, Range::SurfaceLighting).present);
    EXPECT_FALSE(Slice(context, Range::Effect).present);
    ASSERT_EQ(host_.ensured.size(), 1u);
    EXPECT_EQ(host_.used, fragment.offset + fragment.size);
    // Without a history the current vertex block stands in for the previous one.
    for (const NativePicaUniformSlice* slice : {&vertex, &previous}) {
        EXPECT_EQ(host_.memory[slice->offset + 7], 0x11);
        EXPECT_EQ(host_.memory[slice->offset + 8], 0x00);
        EXPECT_EQ(host_.memory[slice->offset + slice->size - 1], 0x00);
    }
    EXPECT_EQ(host_.memory[fragment.offset + 3], 0x22);
    EXPECT_EQ(host_.memory[fragment.offset + fragment.size - 1], 0x00);
    EXPECT_EQ(host_.memory[kUsedBefore], 0xCD);  // the alignment gap is left alone
}

// Between two draws with surface lighting, what changes decides whether the second shares the first's block.
TEST_F(NativePicaDrawGeometryPhaseTest, SurfaceLightingBlockIsSharedOnlyWhenNothingChanged) {
    struct Case {
        const char* name;
        bool nextFrame;
        bool otherBytes;
        bool otherArena;
        bool shared;
    };
    const Case cases[] = {
        {"same block", false, false, false, true},
        {"next frame", true, false, false, false},
        {"other bytes", false, true, false, false},
        {"replaced arena", false, false, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        shared_ = {};
        counts_ = {};
        host_.used = kUsedBefore;
        host_.frame.frameNumber = 5;
        host_.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x1000});
        NativePicaDrawContext first = Draw(Frelk::kNativePicaSurfaceLightingFeature);
        phase_.WriteNativePicaDrawUniforms(first);
        const std::uint64_t usedAfterFirst = host_.used;

        host_.frame.frameNumber += row.nextFrame ? 1 : 0;
        if (row.otherArena) {
            host_.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x2000});
        }
        // The second draw's own blocks differ, so that it takes room whether or not its lighting is shared.
        vertex_[0] = 0x12;
        fragment_[0] = 0x23;
        NativePicaDrawContext second = Draw(Frelk::kNativePicaSurfaceLightingFeature, row.otherBytes ? 0x44 : 0x33);
        phase_.WriteNativePicaDrawUniforms(second);
        vertex_[0] = 0x11;
        fragment_[0] = 0x22;

        const NativePicaUniformSlice& firstLighting = Slice(first, Range::SurfaceLighting);
        const NativePicaUniformSlice& secondLighting = Slice(second, Range::SurfaceLighting);
        ASSERT_TRUE(secondLighting.present);
        EXPECT_EQ(secondLighting.size, Frelk::kNativePicaSurfaceLightingBytes);
        EXPECT_EQ(secondLighting.offset == firstLighting.offset, row.shared);
        EXPECT_EQ(counts_.sharedSurfaceLightingBlocks, row.shared ? 1u : 0u);
        EXPECT_EQ(host_.memory[secondLighting.offset], row.otherBytes ? 0x44 : 0x33);
        // A shared block takes no room; a copied one is remembered as the slot's last.
        EXPECT_EQ(host_.used > Slice(second, Range::Fragment).offset + Slice(second, Range::Fragment).size,
                  !row.shared);
        EXPECT_GT(host_.used, usedAfterFirst);
        EXPECT_EQ(shared_[0].offset, secondLighting.offset);
    }
}

// Between two draws, what changes decides whether the second reads the first's vertex, previous vertex and
// fragment ranges: equal bytes in the same frame and arena share them, one byte of difference, a replaced
// (grown) arena or the slot's next frame copy them again. A third draw, after the second, finds what the
// second copied.
TEST_F(NativePicaDrawGeometryPhaseTest, EqualBlocksShareOneRangeWithinTheFrameAndArena) {
    struct Case {
        const char* name;
        std::size_t vertexByte;    // byte of the vertex block the second draw changes, npos for none
        std::size_t fragmentByte;  // likewise of the fragment block
        bool grownArena;
        bool otherSlot;   // the next frame, in the other slot (its own arena)
        bool slotReused;  // two frames later, in the same slot and arena from its start
        bool vertexShared;
        bool fragmentShared;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const Case cases[] = {
        {"equal blocks", kNone, kNone, false, false, false, true, true},
        {"first vertex byte", 0, kNone, false, false, false, false, true},
        {"last vertex byte", 7, kNone, false, false, false, false, true},
        {"last fragment byte", kNone, 3, false, false, false, true, false},
        {"grown arena", kNone, kNone, true, false, false, false, false},
        {"next frame, other slot", kNone, kNone, false, true, false, false, false},
        {"slot reused", kNone, kNone, false, false, true, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Frelk::NativePicaDrawGeometryPhase phase{geometryCache_, shared_, counts_};
        phase.Attach(host_, bridge_, settings_);
        host_.memory.assign(64 * 1024, 0xCD);
        host_.arena.mapped = host_.memory.data();
        host_.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x1000});
        host_.frame.frameNumber = 5;
        host_.frame.frameSlot = 0;
        host_.used = kUsedBefore;
        NativePicaDrawContext first = Draw(0);
        phase.WriteNativePicaDrawUniforms(first);
        const std::uint64_t usedAfterFirst = host_.used;

        if (row.vertexByte != kNone) {
            vertex_[row.vertexByte] ^= 1;
        }
        if (row.fragmentByte != kNone) {
            fragment_[row.fragmentByte] ^= 1;
        }
        std::vector<std::uint8_t> otherSlot;
        if (row.grownArena) {
            // The growth's new arena: another buffer, used from its start.
            host_.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x2000});
            host_.used = 0;
        }
        if (row.otherSlot) {
            otherSlot.assign(64 * 1024, 0xCD);
            host_.arena.mapped = otherSlot.data();
            host_.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x3000});
            host_.frame.frameSlot = 1;
            host_.frame.frameNumber = 6;
            host_.used = 0;
        }
        if (row.slotReused) {
            host_.frame.frameNumber = 7;
            host_.used = 0;
        }
        NativePicaDrawContext second = Draw(0);
        phase.WriteNativePicaDrawUniforms(second);
        NativePicaDrawContext third = Draw(0);
        phase.WriteNativePicaDrawUniforms(third);
        const std::uint64_t usedAfterThird = host_.used;
        if (row.vertexByte != kNone) {
            vertex_[row.vertexByte] ^= 1;
        }
        if (row.fragmentByte != kNone) {
            fragment_[row.fragmentByte] ^= 1;
        }

        const bool everyShared = row.vertexShared && row.fragmentShared;
        for (const auto& [range, shares] :
             {std::pair{Range::Vertex, row.vertexShared}, std::pair{Range::PreviousVertex, row.vertexShared},
              std::pair{Range::Fragment, row.fragmentShared}}) {
            const NativePicaUniformSlice& mine = Slice(second, range);
            ASSERT_TRUE(mine.present);
            EXPECT_EQ(mine.size, Slice(first, range).size);
            EXPECT_EQ(mine.offset == Slice(first, range).offset, shares);
            // Whatever the second draw read or copied, the third draw, equal to it, reads the same range.
            EXPECT_EQ(Slice(third, range).offset, mine.offset);
            EXPECT_EQ(Slice(third, range).size, mine.size);
        }
        // The frame's first draw lays its blocks out as ever, the previous vertex block in a range of its own.
        EXPECT_NE(Slice(first, Range::PreviousVertex).offset, Slice(first, Range::Vertex).offset);
        // The ranges the second draw reads hold its bytes, padded with zeros.
        const std::uint8_t* arena = static_cast<const std::uint8_t*>(host_.arena.mapped);
        const NativePicaUniformSlice& vertex = Slice(second, Range::Vertex);
        const NativePicaUniformSlice& fragment = Slice(second, Range::Fragment);
        for (std::size_t i = 0; i < vertex_.size(); ++i) {
            EXPECT_EQ(arena[vertex.offset + i], vertex_[i] ^ (i == row.vertexByte ? 1 : 0));
        }
        EXPECT_EQ(arena[vertex.offset + vertex.size - 1], 0x00);
        for (std::size_t i = 0; i < fragment_.size(); ++i) {
            EXPECT_EQ(arena[fragment.offset + i], fragment_[i] ^ (i == row.fragmentByte ? 1 : 0));
        }
        EXPECT_EQ(arena[fragment.offset + fragment.size - 1], 0x00);
        // Shared blocks take no room; the third draw takes none.
        if (everyShared) {
            EXPECT_EQ(usedAfterThird, usedAfterFirst);
        } else {
            EXPECT_GT(usedAfterThird, row.grownArena || row.otherSlot || row.slotReused ? 0 : usedAfterFirst);
        }
        EXPECT_LE(Slice(third, Range::Fragment).offset + Slice(third, Range::Fragment).size, usedAfterThird);
    }
}

// Over random draws (vertex blocks rewritten in place, with and without a history, fragment blocks of two
// kinds, block lengths that pad to the same range, frames changing slots and arenas growing), every vertex,
// previous vertex and fragment block reads the range the plain search finds: the slot's last block of its
// own kind, then of its sibling kind, in the same arena and frame, with the same range size and bytes; a
// block it finds nowhere takes a new range after what the frame used, and becomes its kind's last block.
TEST_F(NativePicaDrawGeometryPhaseTest, RandomDrawsReadTheRangesThePlainSearchFinds) {
    struct Block {
        VkBuffer buffer = VK_NULL_HANDLE;
        const void* mapped = nullptr;
        std::uint32_t frameNumber = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::vector<std::uint8_t> bytes;
    };
    const std::array<Range, 3> kinds = {Range::Vertex, Range::PreviousVertex, Range::Fragment};
    const std::vector<std::vector<std::uint8_t>> vertexVariants = {
        std::vector<std::uint8_t>(8, 0x11), std::vector<std::uint8_t>(8, 0x12), std::vector<std::uint8_t>(12, 0x11)};
    const std::vector<std::vector<std::uint8_t>> fragmentVariants = {std::vector<std::uint8_t>(4, 0x22),
                                                                     std::vector<std::uint8_t>(4, 0x23)};
    std::array<std::vector<std::uint8_t>, 2> slotMemory;
    std::array<std::uint64_t, 2> slotUsed{};
    std::array<std::uintptr_t, 2> slotBuffer = {0x1000, 0x2000};
    std::array<std::array<Block, 3>, 2> plain{};
    for (std::size_t slot = 0; slot < 2; ++slot) {
        slotMemory[slot].assign(4 << 20, 0xCD);
    }
    std::mt19937 random(300);
    std::uint32_t frameNumber = 5;
    std::uint32_t slot = 1;
    std::uintptr_t nextBuffer = 0x3000;
    std::size_t shared = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 0 || random() % 16 == 0) {
            ++frameNumber;
            slot ^= 1;
            slotUsed[slot] = 0;
        }
        if (random() % 32 == 0) {
            // The slot's arena grew: another buffer, used from its start.
            slotBuffer[slot] = nextBuffer++;
            slotUsed[slot] = 0;
        }
        vertex_ = vertexVariants[random() % 8 < 6 ? 0 : 1 + random() % 2];
        fragment_ = fragmentVariants[random() % 8 < 7 ? 0 : 1];
        view_.vertexUniformBytes = vertex_;
        view_.fragmentUniformBytes = fragment_;
        const std::vector<std::uint8_t>& history = vertexVariants[random() % 2];
        const bool withHistory = random() % 4 == 0;
        host_.frame.frameNumber = frameNumber;
        host_.frame.frameSlot = slot;
        host_.arena.buffer = reinterpret_cast<VkBuffer>(slotBuffer[slot]);
        host_.arena.mapped = slotMemory[slot].data();
        host_.arena.size = slotMemory[slot].size();
        host_.used = slotUsed[slot];
        NativePicaDrawContext context = Draw(0);
        if (withHistory) {
            context.previousVertexUniforms = history;
        }
        const std::uint64_t usedBefore = host_.used;
        phase_.WriteNativePicaDrawUniforms(context);
        slotUsed[slot] = host_.used;

        const std::array<std::span<const std::uint8_t>, 3> bytes = {
            vertex_, withHistory ? std::span<const std::uint8_t>(history) : std::span<const std::uint8_t>(vertex_),
            fragment_};
        std::array<Block, 3> next = plain[slot];
        for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
            const NativePicaUniformSlice& range = Slice(context, kinds[kind]);
            ASSERT_TRUE(range.present);
            const std::size_t sibling = kind == 0 ? 1 : kind == 1 ? 0 : kind;
            const Block* found = nullptr;
            for (const std::size_t candidate : {kind, sibling}) {
                const Block& block = plain[slot][candidate];
                if (found == nullptr && block.buffer == host_.arena.buffer && block.mapped == host_.arena.mapped &&
                    block.frameNumber == frameNumber && block.size == range.size &&
                    block.bytes == std::vector<std::uint8_t>(bytes[kind].begin(), bytes[kind].end())) {
                    found = &block;
                }
            }
            if (found != nullptr) {
                EXPECT_EQ(range.offset, found->offset) << "kind " << kind;
                ++shared;
            } else {
                EXPECT_GE(range.offset, usedBefore) << "kind " << kind;
                next[kind] = {host_.arena.buffer, host_.arena.mapped,
                              frameNumber,        range.offset,
                              range.size,         std::vector<std::uint8_t>(bytes[kind].begin(), bytes[kind].end())};
            }
            // Whatever range the block reads holds its bytes.
            EXPECT_EQ(std::memcmp(slotMemory[slot].data() + range.offset, bytes[kind].data(), bytes[kind].size()), 0)
                << "kind " << kind;
        }
        plain[slot] = next;
    }
    EXPECT_GT(shared, 3000u) << "most blocks read an earlier range";
}

// Each draw's write starts from what the draw asks, whatever the draws before it read: over random runs of
// draws whose programs read different blocks (receiver, effect, surface lighting, PBR and seam ranges, each
// present or not, a wide receiver block, an uber effect block, a history), every draw's ranges are present
// and sized as the same draw's on a phase that never wrote before.
TEST_F(NativePicaDrawGeometryPhaseTest, EachDrawSizesItsRangesAsOnAFreshPhase) {
    struct Case {
        const char* name;
        std::uint32_t features;
        bool uber = false;
        bool wideReceiver = false;
        bool pbr = false;
        bool seams = false;
        bool history = false;
    };
    using Frelk::kNativePicaEffectFeature;
    using Frelk::kNativePicaPbrFeature;
    using Frelk::kNativePicaReceiverFeature;
    using Frelk::kNativePicaSurfaceLightingFeature;
    const std::vector<Case> cases = {
        {"plain", 0},
        {"every block",
         kNativePicaReceiverFeature | kNativePicaEffectFeature | kNativePicaSurfaceLightingFeature |
             kNativePicaPbrFeature,
         false, true, true, true, true},
        {"receiver", kNativePicaReceiverFeature},
        {"wide receiver", kNativePicaReceiverFeature, false, true},
        {"toon effect", kNativePicaEffectFeature},
        {"uber effect", 0, true},
        {"surface lighting", kNativePicaSurfaceLightingFeature},
        {"PBR", kNativePicaPbrFeature, false, false, true},
        {"seams", 0, false, false, false, true},
        {"history", 0, false, false, false, false, true},
    };
    Frelk::RendererDuomar::PicaPbrSeamResult seams;
    seams.words.assign(3, {1.0f, 2.0f, 3.0f, 4.0f});
    seams.triangle_count = 1;
    const std::vector<std::uint8_t> history(8, 0x12);
    const auto draw = [&](const Case& row) {
        NativePicaDrawContext context = Draw(row.features);
        context.uberPipeline = row.uber;
        if ((row.features & kNativePicaReceiverFeature) != 0) {
            context.receiverUniforms.assign(
                row.wideReceiver ? Frelk::kNativePicaWideReceiverBytes : Frelk::kNativePicaReceiverBytes, 0x44);
        }
        if (row.pbr) {
            context.pbrUniforms.emplace();
            context.pbrUniforms->fill(0x55);
        }
        if (row.seams) {
            context.seams = &seams;
        }
        if (row.history) {
            context.previousVertexUniforms = history;
        }
        return context;
    };
    GeometryPhaseHost keptHost(4 << 20);
    Frelk::NativePicaDrawGeometryPhase kept{geometryCache_, shared_, counts_};
    kept.Attach(keptHost, bridge_, settings_);
    std::mt19937 random(310);
    for (int step = 0; step < 200; ++step) {
        const Case& row = cases[random() % cases.size()];
        SCOPED_TRACE(std::string("step ") + std::to_string(step) + ", " + row.name);
        NativePicaDrawContext context = draw(row);
        kept.WriteNativePicaDrawUniforms(context);

        GeometryPhaseHost freshHost(64 * 1024);
        std::array<Frelk::SharedSurfaceLightingRange, 2> freshShared{};
        Frelk::NativePicaDrawGeometryPhase fresh{geometryCache_, freshShared, counts_};
        fresh.Attach(freshHost, bridge_, settings_);
        NativePicaDrawContext plain = draw(row);
        fresh.WriteNativePicaDrawUniforms(plain);
        for (std::size_t range = 0; range < Frelk::kNativePicaUniformRangeCount; ++range) {
            EXPECT_EQ(context.uniformRanges[range].present, plain.uniformRanges[range].present) << "range " << range;
            EXPECT_EQ(context.uniformRanges[range].size, plain.uniformRanges[range].size) << "range " << range;
        }
    }
}

TEST_F(NativePicaDrawGeometryPhaseTest, RefusalsLeaveTheArenaUseUnchanged) {
    struct Case {
        const char* name;
        std::uint32_t features;
        std::size_t arenaBytes;
        const char* message;
    };
    const Case cases[] = {
        {"PBR block missing", Frelk::kNativePicaPbrFeature, 64 * 1024,
         "native PICA program reads a PBR block the draw does not have"},
        {"arena exhausted", 0, 4 * 1024, "native PICA per-frame uniform arena exhausted"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        host_.memory.assign(row.arenaBytes, 0xCD);
        host_.arena.mapped = host_.memory.data();
        host_.arena.size = host_.memory.size();
        host_.used = kUsedBefore;
        NativePicaDrawContext context = Draw(row.features);
        try {
            phase_.WriteNativePicaDrawUniforms(context);
            ADD_FAILURE() << "the write went through";
        } catch (const std::runtime_error& refusal) {
            EXPECT_EQ(std::string(refusal.what()), row.message);
        }
        EXPECT_EQ(host_.used, kUsedBefore);
        EXPECT_TRUE(shared_[0].bytes.empty());
    }
}

// Keys change no range: the same random draws (contents under several keys or none, one record with other
// words, blocks rewritten in place under another key, with and without a history, frames changing slots,
// arenas growing), written once with the view's keys and once with every key cleared, read the same ranges,
// use the same room and leave the same bytes in the arenas.
TEST_F(NativePicaDrawGeometryPhaseTest, KeyedDrawsReadTheRangesOfTheSameDrawsWithoutKeys) {
    using Frelk::RendererDuomar::PicaUniformBlockKey;
    using Bytes = std::vector<std::uint8_t>;
    Bytes lastByteOther(8, 0x11);
    lastByteOther[7] = 0x13;
    const std::vector<Bytes> vertexContents = {Bytes(8, 0x11), Bytes(8, 0x12), Bytes(12, 0x11), lastByteOther};
    const std::vector<Bytes> fragmentContents = {Bytes(4, 0x22), Bytes(4, 0x23)};
    // A key names one content; the vertex contents 0 and 1 are one record with another word, as a flip is.
    const std::vector<PicaUniformBlockKey> keys = {{},
                                                   {5, {0, 0, 0}},
                                                   {5, {1, 0, 0}},
                                                   {6, {0, 0, 0}},
                                                   {7, {0, 0, 0}},
                                                   {8, {0, 0, 0}},
                                                   {9, {0, 0, 0}},
                                                   {9, {0, 0, 1}},
                                                   {10, {0, 0, 0}}};
    const std::vector<std::vector<std::size_t>> vertexKeys = {{1, 4}, {2}, {3}, {5}};
    const std::vector<std::vector<std::size_t>> fragmentKeys = {{6, 8}, {7}};
    struct Step {
        bool newFrame;
        bool grow;
        std::size_t vertex;
        std::size_t vertexKey;
        std::size_t fragment;
        std::size_t fragmentKey;
        bool withHistory;
        std::size_t history;
    };
    std::mt19937 random(301);
    std::vector<Step> steps;
    for (int i = 0; i < 3000; ++i) {
        Step step{};
        step.newFrame = i == 0 || random() % 16 == 0;
        step.grow = random() % 32 == 0;
        step.vertex = random() % 8 < 5 ? 0 : random() % vertexContents.size();
        step.vertexKey = random() % 5 == 0 ? 0 : vertexKeys[step.vertex][random() % vertexKeys[step.vertex].size()];
        step.fragment = random() % 8 < 6 ? 0 : 1;
        step.fragmentKey =
            random() % 5 == 0 ? 0 : fragmentKeys[step.fragment][random() % fragmentKeys[step.fragment].size()];
        step.withHistory = random() % 4 == 0;
        step.history = random() % 2;
        steps.push_back(step);
    }
    const std::array<Range, 3> kinds = {Range::Vertex, Range::PreviousVertex, Range::Fragment};
    struct Outcome {
        std::vector<std::uint64_t> trace;  // per draw: each block's offset and size, then the room used
        std::array<Bytes, 2> memory;
    };
    const auto run = [&](bool withKeys) {
        Frelk::NativePicaDrawGeometryPhase phase{geometryCache_, shared_, counts_};
        phase.Attach(host_, bridge_, settings_);
        Outcome outcome;
        outcome.memory = {Bytes(1 << 20, 0xCD), Bytes(1 << 20, 0xCD)};
        std::array<std::uint64_t, 2> slotUsed{};
        std::array<std::uintptr_t, 2> slotBuffer = {0x1000, 0x2000};
        std::uintptr_t nextBuffer = 0x3000;
        std::uint32_t frameNumber = 5;
        std::uint32_t slot = 1;
        for (const Step& step : steps) {
            if (step.newFrame) {
                ++frameNumber;
                slot ^= 1;
                slotUsed[slot] = 0;
            }
            if (step.grow) {
                slotBuffer[slot] = nextBuffer++;
                slotUsed[slot] = 0;
            }
            // Rewritten in place, as the producer repacks one block for each submission.
            vertex_ = vertexContents[step.vertex];
            fragment_ = fragmentContents[step.fragment];
            view_.vertexUniformBytes = vertex_;
            view_.fragmentUniformBytes = fragment_;
            view_.vertexUniformKey = withKeys ? keys[step.vertexKey] : PicaUniformBlockKey{};
            view_.fragmentUniformKey = withKeys ? keys[step.fragmentKey] : PicaUniformBlockKey{};
            host_.frame.frameNumber = frameNumber;
            host_.frame.frameSlot = slot;
            host_.arena.buffer = reinterpret_cast<VkBuffer>(slotBuffer[slot]);
            host_.arena.mapped = outcome.memory[slot].data();
            host_.arena.size = outcome.memory[slot].size();
            host_.used = slotUsed[slot];
            NativePicaDrawContext context = Draw(0);
            if (step.withHistory) {
                context.previousVertexUniforms = vertexContents[step.history];
            }
            phase.WriteNativePicaDrawUniforms(context);
            slotUsed[slot] = host_.used;
            for (const Range kind : kinds) {
                outcome.trace.push_back(Slice(context, kind).offset);
                outcome.trace.push_back(Slice(context, kind).size);
            }
            outcome.trace.push_back(host_.used);
        }
        view_.vertexUniformKey = {};
        view_.fragmentUniformKey = {};
        return outcome;
    };
    const Outcome keyed = run(true);
    const Outcome plain = run(false);
    ASSERT_EQ(keyed.trace.size(), plain.trace.size());
    for (std::size_t i = 0; i < keyed.trace.size(); ++i) {
        ASSERT_EQ(keyed.trace[i], plain.trace[i]) << "draw " << i / 7 << ", entry " << i % 7;
    }
    EXPECT_TRUE(keyed.memory == plain.memory);
    // Many draws read earlier ranges for all their blocks (they took no room), so the keys were asked.
    std::size_t reads = 0;
    for (std::size_t i = 7; i < plain.trace.size(); i += 7) {
        reads += plain.trace[i + 6] == plain.trace[i - 1] ? 1 : 0;
    }
    EXPECT_GT(reads, 500u);
}

// A draw whose keyed blocks repeat those of the draw before it reads the ranges the plain search finds,
// whatever changed between the two: nothing, another user's room in the arena, the slot's frame two on
// with as much room used, the other slot, an arena grown outside or by the draw's own capacity request,
// another alignment, another key for the same bytes, other bytes, a history, a block more (receiver,
// effect, surface lighting, PBR, seams). Each case runs four draws, the second and fourth equal to the one before; the
// same draws without keys are searched every time, and their ranges, arena use, capacity requests, arena bytes and
// shared lighting count are what the keyed ones must end with.
TEST_F(NativePicaDrawGeometryPhaseTest, RepeatedKeyedDrawsReadTheRangesThePlainSearchFinds) {
    using Frelk::RendererDuomar::PicaUniformBlockKey;
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        std::uint32_t firstFeatures = 0;  // of the first two draws
        std::uint32_t features = 0;       // of the last two
        std::uint64_t otherUse = 0;       // room another user takes between the second and third draw
        bool frameTwoOn = false;
        bool otherSlot = false;
        bool grownOutside = false;
        bool grownByRequest = false;
        VkDeviceSize alignment = kAlignment;
        bool otherKey = false;       // the vertex block's bytes under another key
        bool otherBytes = false;     // one vertex byte flipped, under another key
        bool otherFragment = false;  // likewise of the fragment block
        bool history = false;
        bool seams = false;  // of the last two
    };
    constexpr std::uint32_t kLighting = Frelk::kNativePicaSurfaceLightingFeature;
    const Case cases[] = {
        {.name = "nothing changed"},
        {.name = "another user's room", .otherUse = 40},
        {.name = "frame two on, as much room used", .frameTwoOn = true},
        {.name = "other slot", .otherSlot = true},
        {.name = "arena grown outside", .grownOutside = true},
        {.name = "arena grown by the request", .grownByRequest = true},
        {.name = "other alignment", .alignment = 64},
        {.name = "other key, same bytes", .otherKey = true},
        {.name = "other bytes", .otherBytes = true},
        {.name = "other fragment bytes", .otherFragment = true},
        {.name = "history", .history = true},
        {.name = "receiver block", .features = Frelk::kNativePicaReceiverFeature},
        {.name = "effect block", .features = Frelk::kNativePicaEffectFeature},
        {.name = "PBR block", .features = Frelk::kNativePicaPbrFeature},
        {.name = "seam block", .seams = true},
        {.name = "surface lighting block", .features = kLighting},
        {.name = "surface lighting throughout", .firstFeatures = kLighting, .features = kLighting},
        {.name = "surface lighting dropped", .firstFeatures = kLighting},
    };
    const PicaUniformBlockKey vertexKey{5, {0, 0, 0}};
    const PicaUniformBlockKey otherVertexKey{7, {0, 0, 0}};
    const PicaUniformBlockKey flippedVertexKey{8, {0, 0, 0}};
    const PicaUniformBlockKey fragmentKey{6, {0, 0, 0}};
    const PicaUniformBlockKey flippedFragmentKey{9, {0, 0, 0}};
    const Bytes history(8, 0x14);
    Frelk::RendererDuomar::PicaPbrSeamResult seams;
    seams.words.assign(2, {1.0f, 2.0f, 3.0f, 4.0f});
    seams.triangle_count = 1;
    struct Outcome {
        std::vector<std::uint64_t> trace;  // per draw: every range's offset, size and presence, then the room used
        std::vector<VkDeviceSize> ensured;
        std::array<Bytes, 3> memory;  // the slot's arena, the grown one, the other slot's
        std::uint64_t sharedLighting = 0;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto run = [&](bool keyed) {
            GeometryPhaseHost host(64 * 1024);
            Bytes otherSlotMemory(64 * 1024, 0xCD);
            std::array<Frelk::SharedSurfaceLightingRange, 2> shared{};
            Frelk::NativePicaDrawSubmissionCounts counts;
            Frelk::NativePicaDrawGeometryPhase phase{geometryCache_, shared, counts};
            phase.Attach(host, bridge_, settings_);
            view_.vertexUniformKey = keyed ? vertexKey : PicaUniformBlockKey{};
            view_.fragmentUniformKey = keyed ? fragmentKey : PicaUniformBlockKey{};
            Outcome outcome;
            const auto write = [&](std::uint32_t features, bool withHistory, bool withSeams = false) {
                NativePicaDrawContext context = Draw(features);
                if (withHistory) {
                    context.previousVertexUniforms = history;
                }
                if ((features & Frelk::kNativePicaPbrFeature) != 0) {
                    context.pbrUniforms.emplace();
                    context.pbrUniforms->fill(0x55);
                }
                if (withSeams) {
                    context.seams = &seams;
                }
                phase.WriteNativePicaDrawUniforms(context);
                for (const NativePicaUniformSlice& slice : context.uniformRanges) {
                    outcome.trace.insert(outcome.trace.end(), {slice.offset, slice.size, slice.present ? 1u : 0u});
                }
                outcome.trace.push_back(host.used);
            };
            write(row.firstFeatures, false);
            write(row.firstFeatures, false);
            host.used += row.otherUse;
            host.frame.frameNumber += row.frameTwoOn ? 2 : 0;
            if (row.otherSlot) {
                host.frame.frameNumber += 1;
                host.frame.frameSlot = 1;
                host.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x3000});
                host.arena.mapped = otherSlotMemory.data();
                host.used = 0;
            }
            if (row.grownOutside) {
                host.arena.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x2000});
                host.used = 0;
            }
            host.growOnRequest = row.grownByRequest;
            host.frame.uniformAlignment = row.alignment;
            if (keyed && row.otherKey) {
                view_.vertexUniformKey = otherVertexKey;
            }
            if (row.otherBytes) {
                vertex_[3] ^= 1;
                view_.vertexUniformKey = keyed ? flippedVertexKey : PicaUniformBlockKey{};
            }
            if (row.otherFragment) {
                fragment_[1] ^= 1;
                view_.fragmentUniformKey = keyed ? flippedFragmentKey : PicaUniformBlockKey{};
            }
            write(row.features, row.history, row.seams);
            write(row.features, row.history, row.seams);
            if (row.otherBytes) {
                vertex_[3] ^= 1;
            }
            if (row.otherFragment) {
                fragment_[1] ^= 1;
            }
            view_.vertexUniformKey = {};
            view_.fragmentUniformKey = {};
            outcome.ensured = host.ensured;
            outcome.memory = {host.memory, host.grown, otherSlotMemory};
            outcome.sharedLighting = counts.sharedSurfaceLightingBlocks;
            return outcome;
        };
        const Outcome keyed = run(true);
        const Outcome plain = run(false);
        ASSERT_EQ(keyed.trace.size(), plain.trace.size());
        for (std::size_t i = 0; i < keyed.trace.size(); ++i) {
            EXPECT_EQ(keyed.trace[i], plain.trace[i]) << "draw " << i / 25 << ", entry " << i % 25;
        }
        EXPECT_EQ(keyed.ensured, plain.ensured);
        EXPECT_TRUE(keyed.memory == plain.memory);
        EXPECT_EQ(keyed.sharedLighting, plain.sharedLighting);
    }
}

}  // namespace

// Describing a draw's sources resets in place only what the draw leaves unused: over random draws (up to
// one past each limit), a record that described an earlier draw ends up equal, entry by entry, to a fresh
// record described from the same draw, and a draw past a limit leaves either record empty.
namespace {

constexpr std::size_t kSourceBindings = Frelk::RendererDuomar::kPicaDrawMaxVertexBindings;
constexpr std::size_t kSourceAttributes = Frelk::RendererDuomar::kPicaDrawMaxVertexAttributes;

// Every entry of two source records, used or not, and their counts.
bool SameSources(const Frelk::NativePicaDrawGeometrySources& a, const Frelk::NativePicaDrawGeometrySources& b) {
    bool equal = a.bindingCount == b.bindingCount && a.attributeCount == b.attributeCount;
    for (std::size_t i = 0; i < kSourceBindings; ++i) {
        const auto &x = a.bindings[i], &y = b.bindings[i];
        const auto &s = a.streams[i], &t = b.streams[i];
        equal = equal && x.binding == y.binding && x.stride == y.stride && x.inputRate == y.inputRate &&
                s.binding == t.binding && s.stride == t.stride && s.perInstance == t.perInstance && s.data == t.data &&
                s.size == t.size;
    }
    for (std::size_t i = 0; i < kSourceAttributes; ++i) {
        const auto &x = a.attributes[i], &y = b.attributes[i];
        equal = equal && x.location == y.location && x.binding == y.binding && x.componentType == y.componentType &&
                x.componentCount == y.componentCount && x.offset == y.offset;
    }
    return equal;
}

// Answers every draw with one geometry of nothing to bind and keeps the sources each draw handed on.
class SourcesRecordingHost final : public GeometryPhaseHost {
public:
    SourcesRecordingHost() : GeometryPhaseHost(64 * 1024) { geometry.payload.assign(16, 0); }

    Frelk::Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(
        const PicaDrawView&, const Frelk::NativePicaDrawGeometrySources& sources, bool) override {
        described.push_back(sources);
        return {.geometry = &geometry};
    }
    Frelk::NativePicaGeometryPlacement PlaceNativePicaGeometry(const Frelk::Wexor::PicaGeometryResolveResult&,
                                                               Frelk::NativePicaDrawCpuPhases*) override {
        return {};
    }
    void BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext&) override {}

    Frelk::Wexor::PicaPreparedGeometry geometry;
    std::vector<Frelk::NativePicaDrawGeometrySources> described;
};

// Every member of every attribute drawn at random.
void FillRandomAttributes(std::mt19937& random,
                          std::vector<Frelk::RendererDuomar::PicaVertexAttributeView>& attributes) {
    for (Frelk::RendererDuomar::PicaVertexAttributeView& attribute : attributes) {
        attribute = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint16_t>(random())};
    }
}

}  // namespace

TEST(NativePicaDrawGeometrySourcesTest, ARecordDescribedAgainEqualsAFreshOne) {
    using Frelk::NativePicaDrawGeometrySources;
    using Frelk::RendererDuomar::PicaVertexAttributeView;
    using Frelk::RendererDuomar::PicaVertexBindingView;
    constexpr std::size_t kBindings = kSourceBindings;
    constexpr std::size_t kAttributes = kSourceAttributes;
    std::mt19937 random(301);
    const std::vector<std::uint8_t> bytes(256, 0x5A);
    const auto same = SameSources;
    NativePicaDrawGeometrySources reused;
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<PicaVertexBindingView> bindings(random() % (kBindings + 2));
        std::vector<PicaVertexAttributeView> attributes(random() % (kAttributes + 2));
        for (PicaVertexBindingView& binding : bindings) {
            binding = {static_cast<std::uint8_t>(random()), static_cast<std::uint16_t>(random()), (random() & 1) != 0,
                       std::span(bytes).first(random() % bytes.size())};
        }
        FillRandomAttributes(random, attributes);
        PicaDrawView draw;
        draw.vertexBindings = bindings;
        draw.vertexAttributes = attributes;
        NativePicaDrawGeometrySources fresh;
        const bool described = Frelk::DescribeNativePicaDrawGeometrySources(draw, fresh);
        ASSERT_EQ(Frelk::DescribeNativePicaDrawGeometrySources(draw, reused), described);
        ASSERT_TRUE(same(reused, fresh)) << "round " << round;
        if (!described) {
            ++refused;
            EXPECT_TRUE(same(fresh, NativePicaDrawGeometrySources{})) << "a refused draw leaves the record empty";
        } else {
            EXPECT_EQ(fresh.bindingCount, bindings.size());
            EXPECT_EQ(fresh.attributeCount, attributes.size());
        }
    }
    EXPECT_GT(refused, 100);
}

// The phase describes every draw into the record it keeps: over draws of random counts (fewer bindings and
// attributes after more among them), the sources each draw hands on equal a fresh description of it.
TEST(NativePicaDrawGeometrySourcesTest, EachDrawOfThePhaseHandsOnItsOwnDescription) {
    using Frelk::RendererDuomar::PicaVertexAttributeView;
    using Frelk::RendererDuomar::PicaVertexBindingView;
    SourcesRecordingHost host;
    Frelk::Wexor::NriPicaPipelineBridge bridge;
    Frelk::Wexor::GraphicsSettings settings;
    std::unordered_map<std::uint64_t, Frelk::NativePicaGeometryCacheEntry> geometryCache;
    std::array<Frelk::SharedSurfaceLightingRange, 2> shared{};
    Frelk::NativePicaDrawSubmissionCounts counts;
    Frelk::NativePicaDrawGeometryPhase phase{geometryCache, shared, counts};
    phase.Attach(host, bridge, settings);
    std::mt19937 random(307);
    const std::vector<std::uint8_t> bytes(64, 0x5A);
    for (int round = 0; round < 300; ++round) {
        std::vector<PicaVertexBindingView> bindings(random() % (kSourceBindings + 1));
        std::vector<PicaVertexAttributeView> attributes(random() % (kSourceAttributes + 1));
        for (PicaVertexBindingView& binding : bindings) {
            // The draw reads one vertex, which the binding's bytes hold at any stride up to their size.
            const auto stride = static_cast<std::uint16_t>(random() % 65);
            binding = {static_cast<std::uint8_t>(random()), stride, (random() & 1) != 0,
                       std::span(bytes).first(std::max<std::size_t>(stride, 1))};
        }
        FillRandomAttributes(random, attributes);
        PicaDrawView draw;
        draw.vertexBindings = bindings;
        draw.vertexAttributes = attributes;
        draw.vertexCount = 1;
        NativePicaDrawContext context(draw);
        phase.PlaceNativePicaDrawGeometry(context);
        Frelk::NativePicaDrawGeometrySources fresh;
        ASSERT_TRUE(Frelk::DescribeNativePicaDrawGeometrySources(draw, fresh));
        ASSERT_EQ(host.described.size(), static_cast<std::size_t>(round) + 1);
        ASSERT_TRUE(SameSources(host.described.back(), fresh)) << "round " << round;
    }
}

// A record described again for attributes equal to those it was written from keeps its attribute entries:
// each case changes one field of one attribute, or the count, between draws otherwise the same, and after
// every draw the record equals a fresh description of it.
TEST(NativePicaDrawGeometrySourcesTest, AttributesChangedInOneFieldAreDescribedAgain) {
    using Frelk::RendererDuomar::PicaVertexAttributeView;
    using Attributes = std::vector<PicaVertexAttributeView>;
    struct Case {
        const char* name;
        void (*change)(Attributes&);
    };
    const Case cases[] = {
        {"none", [](Attributes&) {}},
        {"first location", [](Attributes& a) { a.front().location ^= 1; }},
        {"middle binding", [](Attributes& a) { a[7].binding ^= 1; }},
        {"middle format", [](Attributes& a) { a[8].format ^= 1; }},
        {"last component count", [](Attributes& a) { a.back().componentCount ^= 1; }},
        {"last offset, low byte", [](Attributes& a) { a.back().offset ^= 0x0001; }},
        {"last offset, high byte", [](Attributes& a) { a.back().offset ^= 0x0100; }},
        {"one fewer", [](Attributes& a) { a.pop_back(); }},
        {"none at all", [](Attributes& a) { a.clear(); }},
    };
    Attributes base(kSourceAttributes);
    for (std::size_t i = 0; i < base.size(); ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        base[i] = {n, static_cast<std::uint8_t>(n + 1), static_cast<std::uint8_t>(n + 2),
                   static_cast<std::uint8_t>(n + 3), static_cast<std::uint16_t>(0x0101 * (i + 1))};
    }
    for (const Case& c : cases) {
        Attributes changed = base;
        c.change(changed);
        Frelk::NativePicaDrawGeometrySources reused;
        // Back and forth between the base and the changed attributes.
        for (const Attributes* attributes : {&base, &changed, &base, &changed, &base, &changed}) {
            PicaDrawView draw;
            draw.vertexAttributes = *attributes;
            Frelk::NativePicaDrawGeometrySources fresh;
            ASSERT_TRUE(Frelk::DescribeNativePicaDrawGeometrySources(draw, reused)) << c.name;
            ASSERT_TRUE(Frelk::DescribeNativePicaDrawGeometrySources(draw, fresh)) << c.name;
            EXPECT_TRUE(SameSources(reused, fresh)) << c.name;
        }
    }
}
