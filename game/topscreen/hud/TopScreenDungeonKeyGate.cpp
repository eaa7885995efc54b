/*
 * Checks that the scene is a keyed dungeon before following the key index to its key byte, so the
 * save data is not touched elsewhere. The result is cleared first, and every early return leaves
 * it at no dungeon. A zero scene or one that fails the test still returns Read; the two other
 * values mark failed memory reads.
 */
#include "game/topscreen/hud/TopScreenDungeonKeyGate.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSceneState = 0x100;
constexpr std::uint32_t kSceneSubstate = 0x101;
constexpr std::uint32_t kSceneDungeon = 0x104;
constexpr std::uint32_t kKeyIndex = 0x00588EEA;
constexpr std::uint32_t kKeyBytes = 0x00587A2C;

}  // namespace

TopScreenDungeonKeyGateRead ReadTopScreenDungeonKeyGate(NativeA32Memory& memory, std::uint32_t scene,
                                                        TopScreenDungeonKeyGate* out) {
    *out = {};
    if (scene == 0) {
        return TopScreenDungeonKeyGateRead::Read;
    }
    std::uint8_t state = 0;
    std::uint8_t substate = 0;
    std::uint32_t dungeon = 0;
    if (!memory.Read8(scene + kSceneState, &state) || !memory.Read8(scene + kSceneSubstate, &substate) ||
        !memory.Read32(scene + kSceneDungeon, &dungeon)) {
        return TopScreenDungeonKeyGateRead::SceneUnreadable;
    }
    if (state != 3 || substate != 2 || dungeon < 3 || dungeon > 16) {
        return TopScreenDungeonKeyGateRead::Read;
    }
    std::uint16_t index = 0;
    std::uint8_t keys = 0;
    // The index counts bytes and is added unscaled: index 5 gives key address 0x00587A31.
    if (!memory.Read16(kKeyIndex, &index) || !memory.Read8(kKeyBytes + index, &keys)) {
        return TopScreenDungeonKeyGateRead::KeyUnreadable;
    }
    out->dungeon = true;
    out->key_address = kKeyBytes + index;
    // The byte is signed, so 0xFF becomes -1 and not 255.
    out->keys = static_cast<std::int8_t>(keys);
    return TopScreenDungeonKeyGateRead::Read;
}

}  // namespace WexorNativeGame
