/*
 * Lays out a synthetic guest address space and fills it with the records that tests need.
 * Construction maps the chosen regions; after that the record builders take space from one bump
 * cursor, heapNext_, and store fields through the checked writers, leaving unset fields at the
 * zero the heap starts with. Records are tied together by guest addresses: a builder returns one
 * and later calls take it as their base. Failure has two forms: a region that cannot be mapped or
 * a full heap throws, while a refused access or a bad index is recorded as a gtest failure and the
 * test goes on.
 */
#include "tests/game/support/GuestImageBuilder.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace WexorTestSupport {

// memory_ is bound to *owned_, so owned_ has to stay declared before memory_ in the class: members
// are initialised in declaration order.
GuestImageBuilder::GuestImageBuilder(Regions regions)
    : owned_(std::make_unique<WexorNativeGame::NativeA32Memory>()), memory_(*owned_) {
    MapRegions(regions);
}

// The page list must be in place before the body runs, because Map reads it for each region.
GuestImageBuilder::GuestImageBuilder(Regions regions, std::vector<std::uint32_t> unmappedPages)
    : unmappedPages_(std::move(unmappedPages)),
      owned_(std::make_unique<WexorNativeGame::NativeA32Memory>()),
      memory_(*owned_) {
    MapRegions(regions);
}

// owned_ stays null here and memory_ refers to the caller's object, which must outlive the
// builder.
GuestImageBuilder::GuestImageBuilder(WexorNativeGame::NativeA32Memory& memory) : GuestImageBuilder(memory, Regions{}) {}

GuestImageBuilder::GuestImageBuilder(WexorNativeGame::NativeA32Memory& memory, Regions regions) : memory_(memory) {
    MapRegions(regions);
}

void GuestImageBuilder::MapRegions(Regions regions) {
    if (regions.code) {
        Map("code", kCodeBase, kCodeEnd - kCodeBase, false, true);
    }
    if (regions.globals) {
        Map("globals", kGlobalsBase, kGlobalsEnd - kGlobalsBase, true, false);
    }
    if (regions.heap) {
        Map("heap", kHeapBase, kHeapSize, true, false);
    }
    if (regions.stack) {
        // The stack's top is exclusive: the region covers 0x0FF00000 up to, but not including,
        // 0x10000000.
        Map("stack", kStackTop - kStackSize, kStackSize, true, false);
    }
}

// Walks the holes in ascending order, mapping what lies between `start` and each hole, then the
// tail. With a hole at 0x08001234 the heap becomes "heap" from 0x08000000 to 0x08001000 and "heap
// 2" from 0x08002000 to 0x08400000.
void GuestImageBuilder::Map(const std::string& name, std::uint32_t base, std::uint32_t size, bool writable,
                            bool executable) {
    constexpr std::uint32_t kPage = 0x1000;
    std::uint32_t start = base;
    const std::uint64_t end = std::uint64_t{base} + size;
    int piece = 0;
    const auto mapPiece = [&](std::uint32_t from, std::uint64_t to) {
        // Empty pieces arise when a hole is the region's first or last page or directly follows
        // another hole. Returning before the name is built keeps the numbering free of gaps.
        if (to <= from) {
            return;
        }
        std::string error;
        const std::string pieceName = name + (piece++ == 0 ? "" : " " + std::to_string(piece));
        if (!memory_.MapRegion({pieceName, from, static_cast<std::uint32_t>(to - from), writable, executable, {}},
                               &error)) {
            throw std::runtime_error("guest image: cannot map " + pieceName + ": " + error);
        }
    };
    std::vector<std::uint32_t> holes = unmappedPages_;
    // Without ascending order, a lower hole coming after a higher one would fall below `start` and
    // be skipped, leaving its page mapped.
    std::sort(holes.begin(), holes.end());
    for (const std::uint32_t hole : holes) {
        const std::uint32_t page = hole & ~(kPage - 1);
        // Passes over holes that belong to other regions, and repeats of a page already cut out,
        // since `start` has moved beyond it.
        if (page < start || page >= end) {
            continue;
        }
        mapPiece(start, page);
        start = page + kPage;
    }
    mapPiece(start, end);
}

void GuestImageBuilder::Write8(std::uint32_t address, std::uint8_t value) {
    EXPECT_TRUE(memory_.Write8(address, value)) << std::hex << address;
}

void GuestImageBuilder::Write16(std::uint32_t address, std::uint16_t value) {
    EXPECT_TRUE(memory_.Write16(address, value)) << std::hex << address;
}

void GuestImageBuilder::Write32(std::uint32_t address, std::uint32_t value) {
    EXPECT_TRUE(memory_.Write32(address, value)) << std::hex << address;
}

void GuestImageBuilder::WriteFloat(std::uint32_t address, float value) {
    // Stores the bit pattern, not a converted integer: 1.0f becomes 0x3F800000.
    Write32(address, std::bit_cast<std::uint32_t>(value));
}

void GuestImageBuilder::WriteBytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    EXPECT_TRUE(memory_.WriteBytes(address, bytes)) << std::hex << address;
}

void GuestImageBuilder::WriteCodeWord(std::uint32_t address, std::uint32_t value) {
    // Lowest byte first, as a little-endian guest word: 0x12345678 is written as 78 56 34 12.
    const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                               static_cast<std::uint8_t>(value >> 16),
                                               static_cast<std::uint8_t>(value >> 24)};
    EXPECT_TRUE(memory_.WriteHostBytes(address, bytes)) << std::hex << address;
}

std::uint32_t GuestImageBuilder::Read32(std::uint32_t address) {
    std::uint32_t value = 0;
    EXPECT_TRUE(memory_.Read32(address, &value)) << std::hex << address;
    return value;
}

std::uint32_t GuestImageBuilder::Allocate(std::uint32_t size, std::uint32_t alignment) {
    // Rounds up to the alignment, which must be a power of two for the mask to work: from
    // 0x08000004 with alignment 8 the result is 0x08000008.
    const std::uint32_t start = (heapNext_ + alignment - 1) & ~(alignment - 1);
    // The sum is taken in 64 bits so that a huge size cannot wrap past the check. A block ending
    // exactly at the heap's end still fits.
    if (start + static_cast<std::uint64_t>(size) > kHeapBase + static_cast<std::uint64_t>(kHeapSize)) {
        throw std::runtime_error("guest image: the heap is full");
    }
    heapNext_ = start + size;
    return start;
}

std::uint32_t GuestImageBuilder::BuildPlayState(const PlayState& fields) {
    const std::uint32_t play = Allocate(0x6000);
    Write8(play + 0x100, fields.sceneState);
    Write8(play + 0x101, fields.roomState);
    Write16(play + 0x318C, fields.scenePhase);
    // The same global word is set by BuildSceneRecord, so whichever was called last is the current
    // one. It lies in the globals region, which has to be mapped.
    Write32(0x005043E0, play);
    return play;
}

GuestImageBuilder::SceneRecord GuestImageBuilder::BuildSceneRecord(std::uint8_t state, std::uint8_t substate,
                                                                   bool withPlayer) {
    SceneRecord record;
    record.scene = Allocate(0x8000);
    Write32(0x005043E0, record.scene);
    Write8(record.scene + 0x100, state);
    Write8(record.scene + 0x101, substate);
    if (withPlayer) {
        record.player = Allocate(0x2400);
        // This word is also the head of actor list 2 (0x2098 + 8 * 2 + 4). The list's length is
        // not touched here, and a later PushActor to list 2 links the player behind the new actor.
        Write32(record.scene + 0x20AC, record.player);
    }
    return record;
}

void GuestImageBuilder::WriteQuad(std::uint32_t address, const Quad& quad) {
    for (std::uint32_t k = 0; k < quad.size(); ++k) {
        WriteFloat(address + k * 4, quad[k]);
    }
}

GuestImageBuilder::Quad GuestImageBuilder::ReadQuad(std::uint32_t address) {
    Quad quad{};
    for (std::uint32_t k = 0; k < quad.size(); ++k) {
        quad[k] = std::bit_cast<float>(Read32(address + k * 4));
    }
    return quad;
}

// `size` must reach past the draw word, so at least 0x144 bytes. The actor belongs to no list
// until PushActor links it.
std::uint32_t GuestImageBuilder::BuildActor(const Actor& fields) {
    const std::uint32_t actor = Allocate(fields.size);
    Write16(actor + 0x00, fields.id);
    Write8(actor + 0x02, fields.category);
    WriteFloat(actor + 0x28, fields.position[0]);
    WriteFloat(actor + 0x2C, fields.position[1]);
    WriteFloat(actor + 0x30, fields.position[2]);
    // The casts keep the two's complement bits: -1 is stored as 0xFFFF.
    Write16(actor + 0xB0, static_cast<std::uint16_t>(fields.radius));
    Write16(actor + 0xB2, static_cast<std::uint16_t>(fields.height));
    Write16(actor + 0xB4, static_cast<std::uint16_t>(fields.yShift));
    Write32(actor + 0x13C, fields.update);
    Write32(actor + 0x140, fields.draw);
    return actor;
}

void GuestImageBuilder::PushActor(std::uint32_t playState, std::uint32_t list, std::uint32_t actor) {
    // A failed ASSERT returns from this method only; the caller carries on with nothing linked.
    ASSERT_LT(list, 12u);
    const std::uint32_t entry = playState + 0x2098 + 8 * list;
    // The old head has to be saved as the actor's next before it is overwritten. Pushing A and
    // then B gives B, A with length 2; pushing the current head again would make it its own next.
    Write32(actor + 0x130, Read32(entry + 4));
    Write32(entry + 4, actor);
    Write32(entry, Read32(entry) + 1);
}

void GuestImageBuilder::WriteEnvironment(std::uint32_t playState, const Environment& fields) {
    Write16(playState + 0x104, fields.scene);
    // The clock is a global, so it is shared by every play state in the image.
    Write16(0x00587964, fields.clock);
    Write8(playState + 0x31B0, fields.lightMode);
    Write8(playState + 0x3234, fields.blending);
    Write8(playState + 0x3235, fields.setting);
    Write8(playState + 0x3236, fields.previous);
    Write8(playState + 0x3237, fields.lightOverride);
    WriteFloat(playState + 0x3258, fields.weight);
}

void GuestImageBuilder::WriteEnvironmentLight(std::uint32_t playState, std::uint32_t index, std::uint8_t type,
                                              std::array<std::int8_t, 3> direction,
                                              std::array<std::uint8_t, 3> colour) {
    ASSERT_LT(index, 2u);
    const std::uint32_t info = playState + (index == 0 ? 0x31BC : 0x31D4);
    Write8(info, type);
    for (std::uint32_t c = 0; c < 3; ++c) {
        Write8(info + 4 + c, static_cast<std::uint8_t>(direction[c]));
        Write8(info + 7 + c, colour[c]);
    }
}

std::vector<std::uint32_t> GuestImageBuilder::LinkLightNodes(std::uint32_t playState,
                                                             std::span<const std::uint32_t> infos) {
    std::vector<std::uint32_t> nodes;
    for (std::uint32_t info : infos) {
        const std::uint32_t node = Allocate(16);
        Write32(node, info);
        nodes.push_back(node);
    }
    // Links in a second pass, once all nodes have addresses. The last node's next keeps its zero
    // and ends the list; `i + 1 < size` also holds off the unsigned wrap that `size - 1` would
    // give for an empty list.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
        Write32(nodes[i] + 8, nodes[i + 1]);
    }
    Write32(playState + 0xA70, nodes.empty() ? 0 : nodes.front());
    return nodes;
}

std::uint32_t GuestImageBuilder::WriteWaterBoxes(std::uint32_t playState, std::span<const WaterBox> boxes, int count) {
    const std::uint32_t header = Allocate(0x30);
    // Room for at least one box, so that an empty table still has an address of its own: a
    // zero-size allocation would share it with the next one.
    const std::uint32_t table = Allocate(static_cast<std::uint32_t>(std::max<std::size_t>(boxes.size(), 1) * 16));
    Write32(playState + 0xA98, header);
    // Only the stored count changes: two boxes with `count` 5 still write two records, and 0 hides
    // both from a reader that goes by the count.
    Write16(header + 0x14, static_cast<std::uint16_t>(count < 0 ? boxes.size() : static_cast<std::size_t>(count)));
    Write32(header + 0x28, table);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::uint32_t box = table + static_cast<std::uint32_t>(16 * i);
        Write16(box + 0, static_cast<std::uint16_t>(boxes[i].x));
        Write16(box + 2, static_cast<std::uint16_t>(boxes[i].y));
        Write16(box + 4, static_cast<std::uint16_t>(boxes[i].z));
        Write16(box + 6, static_cast<std::uint16_t>(boxes[i].xLength));
        Write16(box + 8, static_cast<std::uint16_t>(boxes[i].zLength));
        Write32(box + 12, boxes[i].properties);
    }
    return table;
}

void GuestImageBuilder::WriteViewMatrices(const std::array<float, 12>& a, const std::array<float, 12>& b) {
    // Each matrix takes 48 bytes, so A ends at 0x005B5048 and the 16 bytes before B stay
    // untouched.
    for (std::uint32_t i = 0; i < 12; ++i) {
        WriteFloat(0x005B5018 + 4 * i, a[i]);
        WriteFloat(0x005B5058 + 4 * i, b[i]);
    }
}

std::uint32_t GuestImageBuilder::BuildQuadRenderer(std::span<const RendererQuad> quads) {
    const auto n = static_cast<std::uint32_t>(quads.size());
    const std::uint32_t renderer = Allocate(0x20);
    // The 4 extra bytes keep every stream non-empty, so with no quads the four pointers are still
    // distinct.
    const std::uint32_t positions = Allocate(n * 48 + 4);
    const std::uint32_t uvs = Allocate(n * 32 + 4);
    const std::uint32_t colours = Allocate(n * 64 + 4);
    const std::uint32_t translations = Allocate(n * 8 + 4);
    Write32(renderer, n);
    Write32(renderer + 0x0C, positions);
    Write32(renderer + 0x14, uvs);
    Write32(renderer + 0x18, colours);
    Write32(renderer + 0x1C, translations);
    for (std::uint32_t i = 0; i < n; ++i) {
        const RendererQuad& quad = quads[i];
        WriteQuad(positions + i * 48, quad.vertices);
        for (std::uint32_t k = 0; k < 8; ++k) {
            WriteFloat(uvs + i * 32 + k * 4, quad.uvs[k]);
        }
        for (std::uint32_t k = 0; k < 16; ++k) {
            // Sixteen floats are four vertices of four channels; `k % 4` repeats the quad's one
            // colour for each vertex.
            WriteFloat(colours + i * 64 + k * 4, quad.color[k % 4]);
        }
        WriteFloat(translations + i * 8, quad.translation[0]);
        WriteFloat(translations + i * 8 + 4, quad.translation[1]);
    }
    return renderer;
}

GuestImageBuilder::Quad GuestImageBuilder::RectQuad(float x, float y, float w, float h) {
    // RectQuad(10, 20, 100, 50) gives (10, 20), (110, 20), (10, 70), (110, 70).
    return {x, y, 0, x + w, y, 0, x, y + h, 0, x + w, y + h, 0};
}

std::uint32_t GuestImageBuilder::BuildTextureObject(std::uint32_t imageData) {
    const std::uint32_t object = Allocate(0x80);
    Write32(object + 0x4C, imageData);
    return object;
}

std::uint32_t GuestImageBuilder::BuildFontObject(std::uint32_t fontData) {
    const std::uint32_t object = Allocate(0x20);
    Write32(object + 4, fontData);
    return object;
}

void GuestImageBuilder::SetPauseSharedTexture(std::uint32_t slot, std::uint32_t textureObject) {
    ASSERT_LT(slot, 16u);
    // Slot 15 is the last accepted, at 0x0055B4CC; the table is in the globals region, which has
    // to be mapped.
    Write32(0x0055B490 + 4 * slot, textureObject);
}

}  // namespace WexorTestSupport
