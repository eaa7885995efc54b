/*
 * Turns the two models of a generated text object into UI primitives, one per four vertices. For
 * each pass the model's header and pointers are checked first, then the extent of its vertex
 * buffer, and only then are the floats read. Results gather in a local list and reach the caller's
 * list after both passes succeed.
 */
#include "game/topscreen/song/TopScreenVelloruTextPrimitives.h"

#include <array>
#include <bit>
#include <cmath>
#include <span>

#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kOwnerSize = 76;
constexpr std::uint32_t kModelSize = 440;
constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kTextureObjectSize = 84;
constexpr std::uint32_t kMaxVertices = 4096;
constexpr std::uint16_t kUnsupportedFormatBits = 0x118;
constexpr std::uint16_t kCompactPositionBit = 0x80;  // 12-byte positions instead of 24
constexpr std::uint32_t kTexcoordBytes = 8;
constexpr std::uint32_t kColorBytes = 16;

constexpr wexor::ui::UiPrimitiveRole kTextRole = 19;
constexpr std::uint32_t kTextOwner = 0x005D4A8C;
constexpr std::uint32_t kFirstLayer = 22;

// What one pass needs from its model, as guest addresses and sizes. The texture fields are the
// address of the texture object and the word at offset 76 in it; together they form the identity
// given to the primitives.
struct TextModel {
    std::uint32_t vertices = 0;
    std::uint32_t stride = 0;  // bytes per position
    std::uint32_t buffer = 0;
    std::uint32_t texture = 0;
    std::uint32_t textureData = 0;
};

// Succeeds only for a nonzero pointer whose whole target of the given size is mapped, so callers
// may then read fields at offsets inside that size.
bool ReadMappedPointer(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size, std::uint32_t* pointer) {
    return memory.Read32(address, pointer) && *pointer != 0 && memory.IsMapped(*pointer, size);
}

// The owner holds two texture pointers at offsets 0 and 4, then two model pointers at 8 and 12,
// picked by pass. On false the model may be partly filled and must not be used.
bool ReadModel(NativeA32Memory& memory, std::uint32_t owner, std::uint32_t pass, TextModel* model) {
    std::uint32_t address = 0;
    std::uint32_t header = 0;
    std::uint16_t format = 0;
    std::uint32_t drawMode = 0;
    // The order of this chain matters: it stops at the first failure, so a pointer is checked
    // before anything is read through it. The vertex count must be a nonzero multiple of four,
    // since four vertices make one quad, and its upper limit bounds the later size arithmetic.
    if (!ReadMappedPointer(memory, owner + 8 + 4 * pass, kModelSize, &address) ||
        !ReadMappedPointer(memory, address, kHeaderSize, &header) || !memory.Read32(header + 12, &model->vertices) ||
        model->vertices == 0 || model->vertices > kMaxVertices || model->vertices % 4 != 0 ||
        !memory.Read16(header + 28, &format) || (format & kUnsupportedFormatBits) != 0 ||
        !memory.Read32(address + 296, &drawMode) || drawMode != 1 || !memory.Read32(address + 416, &model->buffer) ||
        model->buffer == 0 || !ReadMappedPointer(memory, owner + 4 * pass, kTextureObjectSize, &model->texture) ||
        !memory.Read32(model->texture + 76, &model->textureData) || model->textureData == 0) {
        return false;
    }
    model->stride = (format & kCompactPositionBit) != 0 ? 12 : 24;
    return true;
}

// The sum is done in 64 bits so that a buffer near the top of the address space cannot wrap. Four
// vertices of stride 12 take (12 + 8 + 16) * 4 = 144 bytes, so a buffer at 0xFFFFFFF0 is refused.
bool BufferMapped(const NativeA32Memory& memory, const TextModel& model) {
    const std::uint64_t size = (std::uint64_t{model.stride} + kTexcoordBytes + kColorBytes) * model.vertices;
    return std::uint64_t{model.buffer} + size <= (std::uint64_t{1} << 32) &&
           memory.IsMapped(model.buffer, static_cast<std::size_t>(size));
}

// The floats of `N` words at `address`; false when unreadable or one is not finite.
template <std::size_t N>
bool ReadFiniteFloats(const NativeA32Memory& memory, std::uint32_t address, std::array<float, N>* values) {
    std::array<std::uint8_t, 4 * N> bytes{};
    if (!memory.ReadBytes(address, bytes)) {
        return false;
    }
    for (std::size_t index = 0; index < N; ++index) {
        // Guest words are little-endian; building them byte by byte gives the same value on any
        // host.
        const std::uint32_t word = std::uint32_t{bytes[4 * index]} | std::uint32_t{bytes[4 * index + 1]} << 8 |
                                   std::uint32_t{bytes[4 * index + 2]} << 16 |
                                   std::uint32_t{bytes[4 * index + 3]} << 24;
        (*values)[index] = std::bit_cast<float>(word);
        // A NaN or infinity would spread into the rectangles computed from these values, so one
        // bad word rejects the whole read.
        if (!std::isfinite((*values)[index])) {
            return false;
        }
    }
    return true;
}

bool ReadPass(NativeA32Memory& memory, const TextModel& model, std::uint32_t pass, std::uint32_t song,
              std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error) {
    // The buffer holds three arrays one after the other: positions, texture coordinates, colours.
    // With 8 vertices of stride 12 the coordinates start at byte 96 and the colours at byte 160.
    // These 32-bit sums rely on BufferMapped having passed.
    const std::uint32_t texcoords = model.buffer + model.stride * model.vertices;
    const std::uint32_t colors = model.buffer + (model.stride + kTexcoordBytes) * model.vertices;
    for (std::uint32_t q = 0; q < model.vertices / 4; ++q) {
        std::array<float, 12> position{};  // x, y, z of four vertices
        std::array<float, 8> texcoord{};   // u, v of four vertices
        std::array<float, 16> color{};     // r, g, b, a of four vertices
        if (!ReadFiniteFloats(memory, model.buffer + 48 * q, &position) ||
            !ReadFiniteFloats(memory, texcoords + 32 * q, &texcoord) ||
            !ReadFiniteFloats(memory, colors + 64 * q, &color)) {
            return Fail(error, "invalid native generated-text vertices");
        }
        wexor::ui::UiPrimitive primitive;
        primitive.subsystem = wexor::ui::UiSubsystem::TouchControls;
        primitive.role = kTextRole;
        primitive.owner_address = kTextOwner;
        primitive.source_quad = q;
        primitive.texture = {model.texture, model.textureData, kTopScreenVelloruGeneratedTextKey};
        // The game lays the name out for the bottom screen; 40 pixels centre it on the top screen.
        primitive.destination = {position[0] + 40.0f, position[1], position[6] - position[0],
                                 position[4] - position[1]};
        // The vertical coordinate is flipped, and the height runs from vertex 0 to vertex 1. With
        // v of 1.0 and 0.75 there, the rectangle starts at 0.0 and is 0.25 high. The width comes
        // from vertices 0 and 2, as it does for the destination.
        primitive.uv = {texcoord[0], 1.0f - texcoord[1], texcoord[4] - texcoord[0], texcoord[1] - texcoord[3]};
        // A primitive has one colour, taken from vertex 0; the other three are read but only have
        // to be finite.
        primitive.color = {color[0], color[1], color[2], color[3]};
        // The second pass takes the song's colour but keeps the alpha from the buffer. The first
        // pass keeps its own colour.
        if (pass == 1) {
            const std::array<float, 3> rgb = TopScreenVelloruSongColor(song);
            primitive.color.r = rgb[0];
            primitive.color.g = rgb[1];
            primitive.color.b = rgb[2];
        }
        primitive.layer = kFirstLayer + pass;
        primitive.visible = true;
        primitives.push_back(std::move(primitive));
    }
    return true;
}

}  // namespace

bool ReadTopScreenVelloruTextPrimitives(NativeA32Memory& memory, std::uint32_t owner,
                                        const TopScreenVelloruGeometry& geometry,
                                        std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error) {
    // Checked before any model is read: the song must be a valid index for the colour used in the
    // second pass, and the owner must be mapped in full because both passes read pointers from it.
    if (owner == 0 || geometry.song >= kTopScreenVelloruSongCount || !memory.IsMapped(owner, kOwnerSize)) {
        return Fail(error, "invalid native velloru text owner");
    }
    // Kept apart from the caller's list, so a failure in the second pass does not leave the first
    // pass's quads behind.
    std::vector<wexor::ui::UiPrimitive> read;
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        TextModel model;
        if (!ReadModel(memory, owner, pass, &model)) {
            return Fail(error, "incompatible native generated-text model");
        }
        if (!BufferMapped(memory, model)) {
            return Fail(error, "native generated-text buffer is unmapped");
        }
        if (!ReadPass(memory, model, pass, geometry.song, read, error)) {
            return false;
        }
    }
    primitives.insert(primitives.end(), read.begin(), read.end());
    return true;
}

}  // namespace WexorNativeGame
