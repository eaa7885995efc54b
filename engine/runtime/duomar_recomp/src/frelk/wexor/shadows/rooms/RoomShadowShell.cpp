/*
 * Stores room shadow meshes in a checksummed binary cache and turns them into vertices and caster
 * descriptions. SaveRoomShadowShell encodes a shell and writes it under a path made from room key
 * and interior flag; LoadRoomShadowShell reads it back through Decode, which checks the header,
 * exact size, checksum and mesh before returning anything. Encoding, decoding and vertex expansion
 * share the Valid test, so they accept the same meshes. Within this code the digest and bounds are
 * filled in by Decode, and RoomShadowCaster depends on both.
 */
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "frelk/wexor/shaders/CacheFileWriter.h"

namespace Frelk::RendererDuomar {

namespace {

// Part of the file format: with another basis or prime, existing cache files would fail their
// checksum.
constexpr std::uint64_t kFnvBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kShellObjectBasis = 0x5348454c4c524f4full;  // "SHELLROO"

std::uint64_t FeedBytes(std::uint64_t h, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        h = (h ^ byte) * kFnvPrime;
    }
    return h;
}

// Gives the same result as FeedBytes over the value's eight little-endian bytes.
std::uint64_t FeedU64(std::uint64_t h, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        h = (h ^ ((value >> (8 * i)) & 0xffu)) * kFnvPrime;
    }
    return h;
}

// An empty mesh passes, since zero positions with zero triangles break none of these limits.
bool Valid(const RoomShadowShell& shell) {
    if (shell.resolution < kRoomShadowShellMinResolution || shell.resolution > kRoomShadowShellMaxResolution) {
        return false;
    }
    // The triangle count comes from the masks, one per triangle, and is capped before it is
    // multiplied by 3.
    if (shell.sector_masks.size() > kRoomShadowShellMaxTriangles) {
        return false;
    }
    if (shell.indices.size() != 3 * shell.sector_masks.size()) {
        return false;
    }
    if (shell.positions.size() > kRoomShadowShellMaxPositions) {
        return false;
    }
    for (const auto& position : shell.positions) {
        for (const float c : position) {
            // The finiteness test is needed for NaN, which compares false against the limit and
            // would otherwise get through.
            if (!std::isfinite(c) || std::fabs(c) > kRoomShadowShellMaxCoordinate) {
                return false;
            }
        }
    }
    // Sector masks apply to interior shells only; an exterior shell must carry zeros.
    if (!shell.interior) {
        for (const std::uint64_t mask : shell.sector_masks) {
            if (mask != 0) {
                return false;
            }
        }
    }
    for (const std::uint32_t index : shell.indices) {
        if (index >= shell.positions.size()) {
            return false;
        }
    }
    return true;
}

// A little-endian value of `width` (4 or 8) bytes at `offset`; a read past the end is a truncated file.
std::uint64_t Get(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    // Written as a subtraction after the offset check so that a large offset cannot wrap the sum.
    if (offset > bytes.size() || bytes.size() - offset < width) {
        throw std::out_of_range("truncated room shadow cache");
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
}

// An empty mesh gets zero bounds and has_bounds false, so the zeros are not mistaken for a point
// at the origin.
void Bounds(RoomShadowShell& shell) {
    shell.bounds_min = {};
    shell.bounds_max = {};
    shell.has_bounds = false;
    if (shell.positions.empty()) {
        return;
    }
    shell.bounds_min = shell.positions.front();
    shell.bounds_max = shell.positions.front();
    for (const auto& position : shell.positions) {
        for (int axis = 0; axis < 3; ++axis) {
            shell.bounds_min[axis] = std::fmin(shell.bounds_min[axis], position[axis]);
            shell.bounds_max[axis] = std::fmax(shell.bounds_max[axis], position[axis]);
        }
    }
    shell.has_bounds = true;
}

// Writes the low width bytes, lowest first, as Get reads them; higher bytes are dropped.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Copying the bits rather than converting the value lets a coordinate survive the round trip
// through the file exactly.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(std::uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::shared_ptr<RoomShadowShell> Decode(std::span<const std::uint8_t> bytes, std::uint64_t room_key, bool interior) {
    // 48 bytes is an empty mesh: 40 of header and 8 of checksum. The test comes first because
    // memcmp below reads without a bounds check.
    if (bytes.size() < 48 || bytes.size() > kRoomShadowShellMaxFileBytes) {
        return nullptr;
    }
    // The key is stored in the file as well as in its name, so a file renamed to another room is
    // rejected. A different version or sector count also makes the file unusable.
    if (std::memcmp(bytes.data(), "RSSH", 4) != 0 || Get(bytes, 4, 4) != kRoomShadowShellVersion ||
        Get(bytes, 8, 8) != room_key || Get(bytes, 16, 4) != kRoomShadowSectorCount) {
        return nullptr;
    }
    const std::uint64_t resolution = Get(bytes, 20, 4);
    if (resolution < kRoomShadowShellMinResolution || resolution > kRoomShadowShellMaxResolution) {
        return nullptr;
    }
    if (Get(bytes, 32, 4) != (interior ? 1u : 0u) || Get(bytes, 36, 4) != 0) {
        return nullptr;
    }
    const std::uint64_t vertex_count = Get(bytes, 24, 4);
    const std::uint64_t triangle_count = Get(bytes, 28, 4);
    // The counts are capped before sizes are computed or vectors resized. A vertex takes 12 bytes
    // and a triangle 20 (three 4-byte indices and an 8-byte mask), so 4 vertices and 2 triangles
    // need exactly 48 + 48 + 40 = 136 bytes.
    if (vertex_count > kRoomShadowShellMaxPositions || triangle_count > kRoomShadowShellMaxTriangles ||
        bytes.size() != 48 + 12 * vertex_count + 20 * triangle_count) {
        return nullptr;
    }
    // The checksum covers everything before it, header included.
    const std::size_t checksum_offset = bytes.size() - 8;
    const std::uint64_t checksum = Get(bytes, checksum_offset, 8);
    if (checksum != FeedBytes(kFnvBasis, bytes.first(checksum_offset))) {
        return nullptr;
    }

    auto shell = std::make_shared<RoomShadowShell>();
    shell->room_key = room_key;
    shell->interior = interior;
    // The checksum doubles as the content digest, so shells with different file contents normally
    // get different caster identities.
    shell->digest = checksum;
    shell->resolution = static_cast<std::uint32_t>(resolution);
    std::size_t offset = kRoomShadowShellHeaderBytes;
    shell->positions.resize(vertex_count);
    for (auto& position : shell->positions) {
        for (float& c : position) {
            c = BitsFloat(static_cast<std::uint32_t>(Get(bytes, offset, 4)));
            offset += 4;
        }
    }
    shell->indices.resize(3 * triangle_count);
    for (std::uint32_t& index : shell->indices) {
        index = static_cast<std::uint32_t>(Get(bytes, offset, 4));
        offset += 4;
    }
    shell->sector_masks.resize(triangle_count);
    for (std::uint64_t& mask : shell->sector_masks) {
        mask = Get(bytes, offset, 8);
        offset += 8;
    }
    // A matching checksum shows the bytes are as written, not that the mesh obeys the limits, so
    // indices and coordinates are still checked.
    if (!Valid(*shell)) {
        return nullptr;
    }
    Bounds(*shell);
    return shell;
}

}  // namespace

// A scene without instances is not ready, and one shell that is absent or belongs to another room
// or variant holds back the whole scene.
bool RoomShadowShellScene::Ready() const {
    if (instances.empty()) {
        return false;
    }
    for (const RoomShadowShellInstance& instance : instances) {
        if (!instance.shell || instance.shell->room_key != instance.room_key ||
            instance.shell->interior != instance.interior) {
            return false;
        }
    }
    return true;
}

// An empty result means the shell is invalid, because even an empty mesh encodes to 48 bytes.
// Field order and widths must match the offsets in Decode; a layout change needs both edited and a
// new version number.
std::vector<std::uint8_t> EncodeRoomShadowShell(const RoomShadowShell& shell) {
    if (!Valid(shell)) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.reserve(48 + 12 * shell.positions.size() + 4 * shell.indices.size() + 8 * shell.sector_masks.size());
    out.insert(out.end(), {'R', 'S', 'S', 'H'});
    Put(out, kRoomShadowShellVersion, 4);
    Put(out, shell.room_key, 8);
    Put(out, kRoomShadowSectorCount, 4);
    Put(out, shell.resolution, 4);
    Put(out, shell.positions.size(), 4);
    Put(out, shell.sector_masks.size(), 4);
    Put(out, shell.interior ? 1 : 0, 4);
    Put(out, 0, 4);
    for (const auto& position : shell.positions) {
        for (const float c : position) {
            Put(out, FloatBits(c), 4);
        }
    }
    for (const std::uint32_t index : shell.indices) {
        Put(out, index, 4);
    }
    for (const std::uint64_t mask : shell.sector_masks) {
        Put(out, mask, 8);
    }
    // The hash is computed as an argument, before Put appends, so it covers the body and not
    // itself.
    Put(out, FeedBytes(kFnvBasis, out), 8);
    return out;
}

// Turns exceptions, such as the one Get throws on a short read or a failed allocation, into the
// same null as a rejected file.
std::shared_ptr<RoomShadowShell> DecodeRoomShadowShell(std::span<const std::uint8_t> bytes, std::uint64_t room_key,
                                                       bool interior) {
    try {
        return Decode(bytes, room_key, interior);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::filesystem::path RoomShadowShellPath(const std::filesystem::path& cache_directory, std::uint64_t room_key,
                                          bool interior) {
    char name[64];
    std::snprintf(name, sizeof(name), "%016llx%s.bin", static_cast<unsigned long long>(room_key),
                  interior ? "" : "-exterior");
    return cache_directory / "shadow-shells" / name;
}

// A missing, unreadable or rejected file gives null in all cases, so the caller cannot tell them
// apart.
std::shared_ptr<RoomShadowShell> LoadRoomShadowShell(const std::filesystem::path& cache_directory,
                                                     std::uint64_t room_key, bool interior) {
    if (cache_directory.empty()) {
        return nullptr;
    }
    // Opened at the end so tellg gives the size, which is limited before the buffer is allocated;
    // the seek back to 0 must precede the read.
    std::ifstream file(RoomShadowShellPath(cache_directory, room_key, interior), std::ios::binary | std::ios::ate);
    if (!file) {
        return nullptr;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kRoomShadowShellMaxFileBytes) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return nullptr;
    }
    auto shell = DecodeRoomShadowShell(bytes, room_key, interior);
    // Stricter than Decode, which takes any resolution in the allowed range: a shell saved at
    // another resolution counts as a cache miss here.
    if (!shell || shell->resolution != kRoomShadowShellResolution) {
        return nullptr;
    }
    return shell;
}

// The error text is optional. The path comes from the shell's own key and flag, the same values
// Decode compares on loading.
bool SaveRoomShadowShell(const std::filesystem::path& cache_directory, const RoomShadowShell& shell,
                         std::string* error) {
    if (cache_directory.empty()) {
        if (error) {
            *error = "cache directory is empty";
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = EncodeRoomShadowShell(shell);
    if (bytes.empty()) {
        if (error) {
            *error = "invalid shell mesh";
        }
        return false;
    }
    return Frelk::Renderer::WriteCacheFileAtomically(
        RoomShadowShellPath(cache_directory, shell.room_key, shell.interior), {}, bytes, error);
}

// Expands the indexed mesh to three separate vertices per triangle, because the mask belongs to
// the triangle and a shared position may need several. Invalid and empty shells both return an
// empty list.
std::vector<RoomShadowShellVertex> RoomShadowShellVertices(const RoomShadowShell& shell) {
    if (!Valid(shell)) {
        return {};
    }
    std::vector<RoomShadowShellVertex> vertices;
    vertices.reserve(shell.indices.size());
    for (std::size_t i = 0; i < shell.indices.size(); ++i) {
        // Vertices 3, 4 and 5 take mask 1. The mask is split low half first: 0x0000000200000001
        // becomes {1, 2}.
        const std::uint64_t mask = shell.sector_masks[i / 3];
        vertices.push_back({shell.positions[shell.indices[i]],
                            {static_cast<std::uint32_t>(mask), static_cast<std::uint32_t>(mask >> 32)}});
    }
    return vertices;
}

VirtualShadowCaster RoomShadowCaster(const RoomShadowShell& shell, std::uint32_t sector, std::uint64_t context) {
    VirtualShadowCaster caster;
    caster.bounds = {shell.bounds_min, shell.bounds_max, shell.has_bounds};
    // Sector and context are mixed into the digest, so the same mesh has a separate content
    // identity per sector and context.
    std::uint64_t content = FeedU64(FeedU64(shell.digest, sector), context);
    // Keeps the identity from being 0, which becomes 1.
    caster.contentIdentity = content <= 1 ? 1 : content;
    caster.dynamic = false;
    // Depends on the room key alone, so all sectors of a room, interior or exterior, share one
    // object identity.
    caster.objectIdentity = FeedU64(kShellObjectBasis, shell.room_key);
    caster.buildKind = 0;
    caster.geometryKey = 0;
    return caster;
}

}  // namespace Frelk::RendererDuomar
