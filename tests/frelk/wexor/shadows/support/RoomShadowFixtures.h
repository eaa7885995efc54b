#pragma once
// Rooms for the room shadow shell tests, generated as triangle lists: axis-aligned boxes whose faces are
// split into triangles, optionally with a square hole cut into one wall, and a small hand-made shell.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"

namespace room_shadow_test {

using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowTriangle;
using Float3 = std::array<float, 3>;

inline RoomShadowTriangle Kept(Float3 a, Float3 b, Float3 c) {
    RoomShadowTriangle triangle;
    triangle.vertices = {a, b, c};
    triangle.kind = 1;
    return triangle;
}

// The two triangles of the quad a, b, c, d (corners in order round the quad).
inline void AddQuad(std::vector<RoomShadowTriangle>& out, Float3 a, Float3 b, Float3 c, Float3 d) {
    out.push_back(Kept(a, b, c));
    out.push_back(Kept(a, c, d));
}

// A quad of the plane `axis` = `at`, spanning [u0, u1] x [v0, v1] on the other two axes in order.
inline void AddAxisQuad(std::vector<RoomShadowTriangle>& out, int axis, float at, float u0, float u1, float v0,
                        float v1) {
    const int ua = (axis + 1) % 3;
    const int va = (axis + 2) % 3;
    const auto point = [&](float u, float v) {
        Float3 p{};
        p[axis] = at;
        p[ua] = u;
        p[va] = v;
        return p;
    };
    AddQuad(out, point(u0, v0), point(u1, v0), point(u1, v1), point(u0, v1));
}

struct BoxRoom {
    std::vector<RoomShadowTriangle> triangles;
    std::size_t floor_first = 0;  // the two floor triangles (y = 0)
    std::size_t roof_first = 0;   // the two roof triangles (y = size)
};

// A closed cube room of side `size` from the origin. With `hole` > 0 the wall x = 0 has a centred square
// hole of that side (a window), made of four quads round it.
inline BoxRoom MakeBoxRoom(float size, float hole = 0.0f) {
    BoxRoom room;
    auto& t = room.triangles;
    room.floor_first = t.size();
    AddAxisQuad(t, 1, 0.0f, 0.0f, size, 0.0f, size);  // floor: y = 0 over z, x
    room.roof_first = t.size();
    AddAxisQuad(t, 1, size, 0.0f, size, 0.0f, size);  // roof
    AddAxisQuad(t, 0, size, 0.0f, size, 0.0f, size);  // wall x = size over y, z
    AddAxisQuad(t, 2, 0.0f, 0.0f, size, 0.0f, size);  // wall z = 0 over x, y
    AddAxisQuad(t, 2, size, 0.0f, size, 0.0f, size);  // wall z = size
    if (hole <= 0.0f) {
        AddAxisQuad(t, 0, 0.0f, 0.0f, size, 0.0f, size);
    } else {
        const float a = (size - hole) / 2.0f;
        const float b = a + hole;
        // Over (y, z): below, above, and the two sides of the hole.
        AddAxisQuad(t, 0, 0.0f, 0.0f, a, 0.0f, size);
        AddAxisQuad(t, 0, 0.0f, b, size, 0.0f, size);
        AddAxisQuad(t, 0, 0.0f, a, b, 0.0f, a);
        AddAxisQuad(t, 0, 0.0f, a, b, b, size);
    }
    return room;
}

// A valid interior shell of four positions and two triangles, with masks that use both mask words.
inline RoomShadowShell SmallShell(std::uint64_t room_key = 0x1a2b, bool interior = true) {
    RoomShadowShell shell;
    shell.room_key = room_key;
    shell.resolution = 512;
    shell.interior = interior;
    shell.positions = {{0.0f, 0.0f, 0.0f}, {12.5f, -3.0f, 1.0f}, {-7.25f, 40.0f, 2.0f}, {3.0f, 3.0f, -9.0f}};
    shell.indices = {0, 1, 2, 2, 1, 3};
    shell.sector_masks = interior ? std::vector<std::uint64_t>{0x8000000100000003ull, 0x0000000080000000ull}
                                  : std::vector<std::uint64_t>{0, 0};
    return shell;
}

}  // namespace room_shadow_test
