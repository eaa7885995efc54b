/*
 * Locates cursors and hold rings by reading guest memory afresh on every call, with no state kept
 * between calls. The two cursor readers clear their output, look up an owner address, let
 * ScanCursorQuads follow its pointers to the vertices, and turn the resulting box into bounds with
 * a canvas offset. Their result has two levels: false means a read failed, while true with invalid
 * bounds means there is no cursor to place. The ring centre takes a separate path, straight from
 * four fixed tables.
 */
#include "game/topscreen/routing/TopScreenCursorReaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kItemsHintGate = 0x0050672C;   // 0: no items page
constexpr std::uint32_t kItemsHintOwner = 0x005067A8;  // the item cursor
constexpr std::uint32_t kGearCursorOwner = 0x00504480;
constexpr std::uint32_t kStreamIndexOffset = 0x124;
constexpr std::uint32_t kPositionLanesOffset = 0x1A0;
constexpr std::size_t kCursorVertices = 16;  // four quads of four
constexpr float kPageHalfLimit = 390.0f;
// The hold rings' slot position tables: four parallel tables of 27 floats.
constexpr std::array<std::uint32_t, 4> kGearRingTables = {0x00504BD4, 0x00504C40, 0x00504CAC, 0x00504D18};
// 27 floats take 0x6C bytes, which is also the distance from one ring table to the next, so a
// larger index would read the following table's values.
constexpr std::uint32_t kGearSlots = 27;

// Zero counts as a missing link, and so does an address that is not a multiple of four.
bool Aligned(std::uint32_t address) {
    return address != 0 && (address & 3u) == 0;
}

bool ReadFloat(NativeA32Memory& memory, std::uint32_t address, float* value) {
    std::uint32_t bits = 0;
    if (!memory.Read32(address, &bits)) {
        return false;
    }
    std::memcpy(value, &bits, sizeof(bits));
    return true;
}

void ResetBounds(TopScreenItemsHintCursorBounds& bounds) {
    bounds = TopScreenItemsHintCursorBounds{};
}

// Only the centre is shifted by the offset; top, bottom and width stay as scanned. A box from x
// 100 to 140 with offset 84 gives centre 204 and width 40.
void StoreBounds(const TopScreenCursorQuadScan& scan, float offset, TopScreenItemsHintCursorBounds& bounds) {
    bounds.valid = true;
    bounds.center_x = (scan.min_x + scan.max_x) / 2.0f + offset;
    bounds.top = scan.min_y;
    bounds.bottom = scan.max_y;
    bounds.width = scan.max_x - scan.min_x;
    bounds.canvas_offset_x = offset;
}

}  // namespace

// The output must not be null. It is reset first and filled only at the end, so every early return
// leaves it saying nothing was found.
bool ScanCursorQuads(NativeA32Memory& memory, std::uint32_t owner, TopScreenCursorQuadScan* scan, std::string* error) {
    *scan = {};
    std::uint32_t model = 0;
    if (!memory.Read32(owner + 4, &model)) {
        return Fail(error, "cannot read the native Items selected-model stream owner");
    }
    // A cursor without a model has nothing to read further.
    if (!Aligned(model)) {
        return true;
    }
    std::uint32_t stream = 0;
    if (!memory.Read32(model + 4, &stream)) {
        return Fail(error, "cannot read the native Items selected-model stream owner");
    }
    if (!Aligned(stream)) {
        return true;
    }
    std::uint32_t index = 0;
    if (!memory.Read32(stream + kStreamIndexOffset, &index)) {
        return Fail(error, "cannot read the native Items selected-model stream index");
    }
    // The index selects one of four lane pointers, index 2 being the one at stream + 0x1A8. A
    // larger index is treated as no cursor, not as an error.
    if (index > 3) {
        return true;
    }
    std::uint32_t lane = 0;
    if (!memory.Read32(stream + kPositionLanesOffset + 4 * index, &lane)) {
        return Fail(error, "cannot read the native Items selected-model position lane");
    }
    if (!Aligned(lane)) {
        return true;
    }
    // Sixteen vertices of x, y and z make 48 floats, fetched in a single 192-byte read.
    std::array<float, kCursorVertices * 3> vertices{};
    std::array<std::uint8_t, sizeof(vertices)> bytes{};
    if (!memory.ReadBytes(lane, std::span<std::uint8_t>(bytes))) {
        return Fail(error, "cannot read the native Items selected-model vertices");
    }
    std::memcpy(vertices.data(), bytes.data(), bytes.size());
    bool counted = false;
    TopScreenCursorQuadScan found;
    // Clearing the low two bits of the vertex number gives its quad's first corner: vertices 4 to
    // 7 all test the x of vertex 4. The negated comparison also skips a quad whose first x is NaN.
    for (std::size_t vertex = 0; vertex < kCursorVertices; ++vertex) {
        // Quads whose first corner lies in the other half of the canvas belong to the other page.
        if (!(vertices[(vertex & ~std::size_t{3}) * 3] < kPageHalfLimit)) {
            continue;
        }
        const float x = vertices[vertex * 3];
        const float y = vertices[vertex * 3 + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        // The first accepted vertex sets all four extremes. Starting from the zero defaults would
        // stretch a box at x 100 to 140 back to 0.
        if (!counted) {
            found.min_x = found.max_x = x;
            found.min_y = found.max_y = y;
            counted = true;
            continue;
        }
        found.min_x = std::min(found.min_x, x);
        found.max_x = std::max(found.max_x, x);
        found.min_y = std::min(found.min_y, y);
        found.max_y = std::max(found.max_y, y);
    }
    // A box without width is dropped; height is not tested. The first x comes from vertex 0 even
    // when that vertex's own quad was skipped.
    if (counted && found.min_x < found.max_x) {
        found.found = true;
        found.first_x = vertices[0];
        *scan = found;
    }
    return true;
}

bool ReadTopScreenItemsHintCursorBounds(NativeA32Memory& memory, TopScreenItemsHintCursorBounds* bounds,
                                        std::string* error) {
    if (bounds == nullptr) {
        return Fail(error, "TopScreen Items hint bounds output is null");
    }
    // Clearing before any read means a failure cannot leave bounds from an earlier call in place.
    ResetBounds(*bounds);
    if (error != nullptr) {
        error->clear();
    }
    std::uint32_t gate = 0;
    std::uint32_t owner = 0;
    if (!memory.Read32(kItemsHintGate, &gate) || !memory.Read32(kItemsHintOwner, &owner)) {
        return Fail(error, "cannot read the native Items hint owner");
    }
    // With no items page open or no usable owner, the call succeeds and the bounds stay invalid.
    if (gate == 0 || !Aligned(owner)) {
        return true;
    }
    TopScreenCursorQuadScan scan;
    if (!ScanCursorQuads(memory, owner, &scan, error)) {
        return false;
    }
    if (scan.found) {
        StoreBounds(scan, scan.first_x < 256.0f ? 84.0f : 80.0f, *bounds);
    }
    return true;
}

bool ReadTopScreenGearCursorBounds(NativeA32Memory& memory, TopScreenItemsHintCursorBounds* bounds,
                                   std::string* error) {
    if (bounds == nullptr) {
        return Fail(error, "TopScreen Gear cursor bounds output is null");
    }
    ResetBounds(*bounds);
    if (error != nullptr) {
        error->clear();
    }
    std::uint32_t owner = 0;
    if (!memory.Read32(kGearCursorOwner, &owner)) {
        return Fail(error, "cannot read the native Gear cursor owner");
    }
    if (owner == 0) {
        return true;
    }
    TopScreenCursorQuadScan scan;
    if (!ScanCursorQuads(memory, owner, &scan, error)) {
        return false;
    }
    if (scan.found) {
        StoreBounds(scan, 40.0f, *bounds);
    }
    return true;
}

// Both outputs are written only after all four table values have been read and found finite, so a
// failure leaves them untouched.
bool ReadTopScreenGearHoldRingCenter(NativeA32Memory& memory, std::uint32_t index, float* x, float* y) {
    if (index >= kGearSlots || x == nullptr || y == nullptr) {
        return false;
    }
    std::array<float, 4> t{};
    for (std::size_t table = 0; table < t.size(); ++table) {
        if (!ReadFloat(memory, kGearRingTables[table] + 4 * index, &t[table]) || !std::isfinite(t[table])) {
            return false;
        }
    }
    // In single precision and in this order, as the game places its own ring.
    float centre = t[0] + t[2];
    // With table values 100 and 50 the sum 150 becomes 162.133, then 160.133, and x ends at
    // 200.133. Merging the constants could change the last bit.
    centre = centre + 12.133333f;
    centre = centre - 2.0f;
    *x = centre + 40.0f;
    // The second table gives the top edge and the fourth the height: 60 and 30 put y at 75.
    const float half = 0.5f * t[3];
    *y = t[1] + half;
    return true;
}

}  // namespace WexorNativeGame
