#pragma once

// The one synthetic guest image of the game's tests: a real NativeA32Memory with regions where the game
// keeps them (read-only code and its literals, the writable globals, a heap and a stack), typed writers,
// a bump allocator on the heap and builders of the game's records that the hooks read (the play state
// with its twelve actor lists, actors, texture and font objects and the pause-shared texture table).
//
// Test tables write guest addresses and offsets as literals taken from the game's documented layout,
// never from the constants of the code under test; the builders here follow the same rule.
//
// Extend it for a new record instead of starting a second image.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorTestSupport {

class GuestImageBuilder {
public:
    // The game's code image with its literal pools; read-only, executable.
    static constexpr std::uint32_t kCodeBase = 0x00100000;
    static constexpr std::uint32_t kCodeEnd = 0x004F0000;
    // The game's writable globals.
    static constexpr std::uint32_t kGlobalsBase = 0x004F0000;
    static constexpr std::uint32_t kGlobalsEnd = 0x005D0000;
    static constexpr std::uint32_t kHeapBase = 0x08000000;
    static constexpr std::uint32_t kHeapSize = 0x00400000;
    static constexpr std::uint32_t kStackTop = 0x10000000;
    static constexpr std::uint32_t kStackSize = 0x00100000;

    struct Regions {
        bool code = true;
        bool globals = true;
        bool heap = true;
        bool stack = true;
    };

    // Maps the chosen regions, all zero, into a memory of its own or into `memory` (a process's).
    GuestImageBuilder() : GuestImageBuilder(Regions{}) {}
    explicit GuestImageBuilder(Regions regions);
    // The same with the 4 KiB pages at `unmappedPages` left out of whichever region holds them (that
    // region is mapped in pieces around them), so that a case can make a single read or write fail.
    GuestImageBuilder(Regions regions, std::vector<std::uint32_t> unmappedPages);
    explicit GuestImageBuilder(WexorNativeGame::NativeA32Memory& memory);
    GuestImageBuilder(WexorNativeGame::NativeA32Memory& memory, Regions regions);

    WexorNativeGame::NativeA32Memory& Memory() { return memory_; }

    // Guest stores; a store the memory refuses fails the test that made it.
    void Write8(std::uint32_t address, std::uint8_t value);
    void Write16(std::uint32_t address, std::uint16_t value);
    void Write32(std::uint32_t address, std::uint32_t value);
    void WriteFloat(std::uint32_t address, float value);
    void WriteBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Into the read-only code region as well (a literal of the code image).
    void WriteCodeWord(std::uint32_t address, std::uint32_t value);

    std::uint32_t Read32(std::uint32_t address);

    // `size` zeroed heap bytes aligned to `alignment`.
    std::uint32_t Allocate(std::uint32_t size, std::uint32_t alignment = 8);

    // A play state on the heap whose pointer is stored at 0x005043E0: scene state at +0x100, room state
    // at +0x101 and scene phase at +0x318C.
    struct PlayState {
        std::uint8_t sceneState = 0;
        std::uint8_t roomState = 0;
        std::uint16_t scenePhase = 0;
    };
    std::uint32_t BuildPlayState(const PlayState& fields);

    // A scene record as large as the single-screen HUD reads it (0x8000 bytes, up to its HUD block byte at
    // +0x7F40), stored at 0x005043E0, with scene state +0x100 and substate +0x101, and a player extension
    // of 0x2400 bytes at +0x20AC unless `withPlayer` is false.
    struct SceneRecord {
        std::uint32_t scene = 0;
        std::uint32_t player = 0;
    };
    SceneRecord BuildSceneRecord(std::uint8_t state, std::uint8_t substate, bool withPlayer = true);

    // A guest quad: four vertices of (x, y, z) float32, 48 bytes.
    using Quad = std::array<float, 12>;
    void WriteQuad(std::uint32_t address, const Quad& quad);
    Quad ReadQuad(std::uint32_t address);

    // A HUD renderer of the game: quad count at +0 and per-quad streams of vertices +0x0C (48 bytes), uvs
    // +0x14 (32 bytes), vertex colours +0x18 (64 bytes, every vertex `color`) and translations +0x1C (8 bytes).
    struct RendererQuad {
        Quad vertices{};
        std::array<float, 2> translation{};
        std::array<float, 8> uvs{};
        std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    };
    std::uint32_t BuildQuadRenderer(std::span<const RendererQuad> quads);
    // The axis-aligned quad from (x, y) to (x + w, y + h): vertices top-left, top-right, bottom-left,
    // bottom-right, z 0.
    static Quad RectQuad(float x, float y, float w, float h);

    // An actor of 420 bytes on the heap: id +0x00, category +0x02, position +0x28/+0x2C/+0x30, collision
    // cylinder radius, height and y shift +0xB0/+0xB2/+0xB4, next actor +0x130, update and draw routines
    // +0x13C/+0x140.
    struct Actor {
        std::uint16_t id = 0;
        std::uint8_t category = 0;
        std::array<float, 3> position{};
        std::int16_t radius = 0;
        std::int16_t height = 0;
        std::int16_t yShift = 0;
        std::uint32_t update = 0;
        std::uint32_t draw = 0;
        std::uint32_t size = 420;  // larger for actors whose records lie further in (light carriers: 0xA00)
    };
    std::uint32_t BuildActor(const Actor& fields);
    // Links `actor` at the head of actor list `list` (0..11) of the play state: the lists are pairs of
    // (length, head) words from play + 0x2098, each actor's next at +0x130.
    void PushActor(std::uint32_t playState, std::uint32_t list, std::uint32_t actor);

    // The play state's environment: scene u16 +0x104, time of day u16 at 0x587964, light mode +0x31B0,
    // blending +0x3234, setting +0x3235, previous +0x3236, override +0x3237 (0xFF none), weight f32 +0x3258.
    struct Environment {
        std::uint16_t scene = 0;
        std::uint16_t clock = 0;
        std::uint8_t lightMode = 0;
        std::uint8_t lightOverride = 0xFF;
        std::uint8_t setting = 0;
        std::uint8_t previous = 0;
        std::uint8_t blending = 0;
        float weight = 0.0f;
    };
    void WriteEnvironment(std::uint32_t playState, const Environment& fields);
    // Environment light `index` (0 at +0x31BC, 1 at +0x31D4): type byte, signed direction bytes at +4..+6,
    // colour bytes at +7..+9.
    void WriteEnvironmentLight(std::uint32_t playState, std::uint32_t index, std::uint8_t type,
                               std::array<std::int8_t, 3> direction, std::array<std::uint8_t, 3> colour);
    // The light node list at +0xA70: nodes of {info +0, next +8}, in the order given; returns the nodes.
    std::vector<std::uint32_t> LinkLightNodes(std::uint32_t playState, std::span<const std::uint32_t> infos);
    // The water boxes: header pointer at +0xA98, box count u16 at header+0x14, box table at header+0x28;
    // per box of 16 bytes s16 x, y, z, x length, z length at +0..+8 and the property word at +12.
    struct WaterBox {
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::int16_t z = 0;
        std::int16_t xLength = 0;
        std::int16_t zLength = 0;
        std::uint32_t properties = 0;
    };
    // Returns the box table's address. `count` overrides the stored count (default: the boxes given).
    std::uint32_t WriteWaterBoxes(std::uint32_t playState, std::span<const WaterBox> boxes, int count = -1);
    // The camera's two 3x4 row-major matrices at 0x5B5018 (A) and 0x5B5058 (B).
    void WriteViewMatrices(const std::array<float, 12>& a, const std::array<float, 12>& b);

    // A texture object whose image data address is the word at +0x4C.
    std::uint32_t BuildTextureObject(std::uint32_t imageData);
    // A font object whose font data address is the word at +4.
    std::uint32_t BuildFontObject(std::uint32_t fontData);
    // Stores a texture object into the pause-shared slot table at 0x0055B490 (slot 0..15).
    void SetPauseSharedTexture(std::uint32_t slot, std::uint32_t textureObject);

private:
    void MapRegions(Regions regions);
    void Map(const std::string& name, std::uint32_t base, std::uint32_t size, bool writable, bool executable);

    std::vector<std::uint32_t> unmappedPages_;
    std::unique_ptr<WexorNativeGame::NativeA32Memory> owned_;
    WexorNativeGame::NativeA32Memory& memory_;
    std::uint32_t heapNext_ = kHeapBase;
};

}  // namespace WexorTestSupport
