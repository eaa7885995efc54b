// The rain model's snapshot: the runtime state from its version word on, then the caller's random state,
// in a fixed little-endian layout of 5872 bytes. A restore checks everything before it changes anything.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/topscreen/rain/TopScreenRainGeometry.h"
#include "game/topscreen/rain/TopScreenRainRuntime.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

// The header holds 32-bit words at 0, 4, 8 and 12, the generation at 16 and the ceiling at 18.
// Byte 17 is skipped by both capture and restore.
constexpr std::size_t kCellsOffset = 20;
constexpr std::size_t kCellBytes = 10;
// The 576 cells of 10 bytes fill 5760 bytes from offset 20; the last, cell 575, starts at 5770 and
// ends exactly where the queries begin.
constexpr std::size_t kQueriesOffset = kCellsOffset + kCellBytes * kTopScreenRainCellCount;  // 5780
constexpr std::size_t kQueryBytes = 20;
constexpr std::size_t kCountOffset = kQueriesOffset + kQueryBytes * kTopScreenRainMaxQueries;  // 5860
// The query count and cursor take two of the four bytes reserved here, which keeps the random
// words on a multiple of four.
constexpr std::size_t kRandomOffset = kCountOffset + 4;                                        // 5864
static_assert(kRandomOffset + 8 == TopScreenRainSnapshot::kSize);

// Narrower than the 16-bit fields it guards, so a stored value such as -32768 is refused although
// it fits the field.
constexpr int kHeightLimit = 32000;
constexpr int kQueryCellLimit = 25032;

// Builds each value from shifts, so the byte layout does not depend on the host's byte order:
// 0x1234 is stored as 34 12. It borrows the snapshot's buffer and checks no offset, so callers
// must stay within kSize and keep the snapshot alive.
class Writer {
public:
    explicit Writer(TopScreenRainSnapshot& snapshot) : bytes_(snapshot.bytes.data()) {}
    void U8(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
    void U16(std::size_t at, std::uint16_t value) {
        bytes_[at] = static_cast<std::uint8_t>(value);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void U32(std::size_t at, std::uint32_t value) {
        for (std::size_t byte = 0; byte < 4; ++byte) {
            bytes_[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
        }
    }

private:
    std::uint8_t* bytes_;
};

// Mirror of Writer, with the same borrowed buffer and unchecked offsets. The signed reads go
// through the unsigned ones and reinterpret the bits, so a slope of -3, written as 0xFD, comes
// back as -3.
class Reader {
public:
    explicit Reader(const TopScreenRainSnapshot& snapshot) : bytes_(snapshot.bytes.data()) {}
    std::uint8_t U8(std::size_t at) const { return bytes_[at]; }
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes_[at] | (static_cast<unsigned>(bytes_[at + 1]) << 8));
    }
    std::uint32_t U32(std::size_t at) const {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < 4; ++byte) {
            value |= static_cast<std::uint32_t>(bytes_[at + byte]) << (8 * byte);
        }
        return value;
    }
    std::int8_t I8(std::size_t at) const { return static_cast<std::int8_t>(U8(at)); }
    std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    // Takes the bit pattern unchanged, so NaN or infinity can come out here; RestoreState has to
    // test for them.
    float F32(std::size_t at) const { return std::bit_cast<float>(U32(at)); }

private:
    const std::uint8_t* bytes_;
};

bool WithinHeight(int value) {
    return value >= -kHeightLimit && value <= kHeightLimit;
}

// Only decodes; the ranges are judged by RestoreState. The offsets must match those CaptureState
// writes for a cell.
TopScreenRainCell ReadCell(const Reader& in, std::size_t at) {
    TopScreenRainCell cell;
    cell.tileX = in.I8(at);
    cell.tileZ = in.I8(at + 1);
    cell.height = in.I16(at + 2);
    cell.ceiling = in.I16(at + 4);
    cell.slopeX = in.I8(at + 6);
    cell.slopeZ = in.I8(at + 7);
    cell.state = in.U8(at + 8);
    cell.generation = in.U8(at + 9);
    return cell;
}

// The values are placed by position, so this list depends on the member order cx, cz, startX,
// startY, startZ.
TopScreenRainQuery ReadQuery(const Reader& in, std::size_t at) {
    return {in.I32(at), in.I32(at + 4), in.F32(at + 8), in.F32(at + 12), in.F32(at + 16)};
}

}  // namespace

// Changes nothing in the runtime. The random state stored is the caller's argument, not
// mState.random, so the caller has to pass its current generator values.
TopScreenRainSnapshot TopScreenRainRuntime::CaptureState(TopScreenRainRandomState random) const {
    TopScreenRainSnapshot snapshot;
    Writer out(snapshot);
    out.U32(0, mState.version);
    out.U32(4, mState.sceneKey);
    out.U32(8, mState.roomKey);
    out.U32(12, mState.frameKey);
    out.U8(16, mState.generation);
    out.U16(18, static_cast<std::uint16_t>(mState.ceiling));
    for (int index = 0; index < kTopScreenRainCellCount; ++index) {
        const TopScreenRainCell& cell = mState.cells[index];
        const std::size_t at = kCellsOffset + kCellBytes * index;
        out.U8(at, static_cast<std::uint8_t>(cell.tileX));
        out.U8(at + 1, static_cast<std::uint8_t>(cell.tileZ));
        out.U16(at + 2, static_cast<std::uint16_t>(cell.height));
        out.U16(at + 4, static_cast<std::uint16_t>(cell.ceiling));
        out.U8(at + 6, static_cast<std::uint8_t>(cell.slopeX));
        out.U8(at + 7, static_cast<std::uint8_t>(cell.slopeZ));
        out.U8(at + 8, cell.state);
        out.U8(at + 9, cell.generation);
    }
    // Every query slot is written, including those at or past queryCount, so the size and layout
    // stay the same however many queries are active.
    for (int index = 0; index < kTopScreenRainMaxQueries; ++index) {
        const TopScreenRainQuery& query = mState.queries[index];
        const std::size_t at = kQueriesOffset + kQueryBytes * index;
        out.U32(at, static_cast<std::uint32_t>(query.cx));
        out.U32(at + 4, static_cast<std::uint32_t>(query.cz));
        out.U32(at + 8, std::bit_cast<std::uint32_t>(query.startX));
        out.U32(at + 12, std::bit_cast<std::uint32_t>(query.startY));
        out.U32(at + 16, std::bit_cast<std::uint32_t>(query.startZ));
    }
    out.U8(kCountOffset, mState.queryCount);
    out.U8(kCountOffset + 1, mState.queryCursor);
    out.U32(kRandomOffset, random.lcg);
    out.U32(kRandomOffset + 4, random.xorshift);
    return snapshot;
}

// Decodes into a local State and assigns it to mState only after the last check. A failed restore
// therefore leaves both the runtime and the caller's random state as they were.
bool TopScreenRainRuntime::RestoreState(const TopScreenRainSnapshot& snapshot, TopScreenRainRandomState* out,
                                        std::string* error) {
    if (out == nullptr) {
        return Fail(error, "Missing rain RNG destination");
    }
    const Reader in(snapshot);
    if (in.U32(0) != 1) {
        return Fail(error, "Unsupported rain snapshot version");
    }
    State restored;
    restored.sceneKey = in.U32(4);
    restored.roomKey = in.U32(8);
    restored.frameKey = in.U32(12);
    restored.generation = in.U8(16);
    restored.ceiling = in.I16(18);
    restored.queryCount = in.U8(kCountOffset);
    restored.queryCursor = in.U8(kCountOffset + 1);
    // The count must be checked before the loops below use it as an index limit. A cursor equal to
    // the count is accepted, for example 4 of 4, but one beyond it is not.
    if (restored.queryCount > kTopScreenRainMaxQueries || restored.queryCursor > restored.queryCount ||
        !WithinHeight(restored.ceiling)) {
        return Fail(error, "Invalid rain query batch");
    }
    for (int index = 0; index < kTopScreenRainCellCount; ++index) {
        const TopScreenRainCell cell = ReadCell(in, kCellsOffset + kCellBytes * index);
        // Slopes are limited to -127..127, so their negation also fits in eight bits. One bad cell
        // rejects the whole snapshot.
        if (cell.state > kTopScreenRainCellNoSurface || cell.slopeX == -128 || cell.slopeZ == -128 ||
            !WithinHeight(cell.height) || !WithinHeight(cell.ceiling)) {
            return Fail(error, "Invalid rain cache cell");
        }
        restored.cells[index] = cell;
    }
    // All slots are copied, but only the first queryCount of them are validated below; the rest
    // are carried along as stored.
    for (int index = 0; index < kTopScreenRainMaxQueries; ++index) {
        restored.queries[index] = ReadQuery(in, kQueriesOffset + kQueryBytes * index);
    }
    for (int index = 0; index < restored.queryCount; ++index) {
        const TopScreenRainQuery& query = restored.queries[index];
        const bool cellsInRange = query.cx >= -kQueryCellLimit && query.cx <= kQueryCellLimit &&
                                  query.cz >= -kQueryCellLimit && query.cz <= kQueryCellLimit;
        // The range test comes first so that CellCentre is called only for cells within the limit.
        // The start position must equal what the cell and the ceiling give, and exact comparison
        // works for startY because a 16-bit integer converts to float without rounding.
        if (!cellsInRange || !std::isfinite(query.startX) || !std::isfinite(query.startY) ||
            !std::isfinite(query.startZ) || query.startX != TopScreenRainGeometry::CellCentre(query.cx) ||
            query.startZ != TopScreenRainGeometry::CellCentre(query.cz) ||
            query.startY != static_cast<float>(restored.ceiling)) {
            return Fail(error, "Invalid rain query coordinates");
        }
        // Comparing each query with the earlier ones covers every pair once, at most six
        // comparisons for four queries.
        for (int earlier = 0; earlier < index; ++earlier) {
            if (restored.queries[earlier].cx == query.cx && restored.queries[earlier].cz == query.cz) {
                return Fail(error, "Duplicate rain query");
            }
        }
    }
    restored.random = {in.U32(kRandomOffset), in.U32(kRandomOffset + 4)};
    // From here nothing can be refused. The runtime and the caller receive the same random state,
    // so the two start out in step.
    mState = restored;
    *out = restored.random;
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace WexorNativeGame
