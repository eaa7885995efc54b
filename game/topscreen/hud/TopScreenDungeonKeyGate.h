#pragma once

// Whether the play scene is a dungeon with small keys, and the key count the save keeps for it: the
// counters draw the keys from it and the touch copies show the key button by it.

#include <cstdint>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenDungeonKeyGate {
    bool dungeon = false;           // scene state 3, substate 2 and a dungeon word of 3..16
    std::uint32_t key_address = 0;  // the signed key byte of the dungeon; read only in a dungeon
    std::int8_t keys = 0;
};

enum class TopScreenDungeonKeyGateRead : std::uint8_t {
    Read = 0,
    SceneUnreadable = 1,  // the scene's state, substate or dungeon word
    KeyUnreadable = 2,    // the key index or the key byte
};

// `scene` is the scene record's address; 0 is no dungeon.
TopScreenDungeonKeyGateRead ReadTopScreenDungeonKeyGate(NativeA32Memory& memory, std::uint32_t scene,
                                                        TopScreenDungeonKeyGate* out);

}  // namespace WexorNativeGame
