// What the shadow pass takes from a shell: the non-indexed vertices with their triangle's mask words, the
// caster record's identities, the scene's readiness, and the vertex shader through shaderc and spirv-val.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "tests/frelk/wexor/shadows/support/RoomShadowFixtures.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::RendererDuomar::RoomShadowCaster;
using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellScene;
using Frelk::RendererDuomar::RoomShadowShellVertex;
using Frelk::RendererDuomar::RoomShadowShellVertexShader;
using Frelk::RendererDuomar::RoomShadowShellVertices;
using Frelk::RendererDuomar::VirtualShadowCaster;
using room_shadow_test::SmallShell;

// The shadow pass draws without an index buffer, so there must be one vertex per index, and the
// length is asserted before the loop reads both lists side by side.
TEST(RoomShadowShellPieces, VerticesFollowTheIndicesWithTheirTrianglesMaskLowWordFirst) {
    const RoomShadowShell shell = SmallShell();
    const std::vector<RoomShadowShellVertex> vertices = RoomShadowShellVertices(shell);
    ASSERT_EQ(vertices.size(), shell.indices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].position, shell.positions[shell.indices[i]]);
        // Three consecutive vertices make one triangle, so vertices 3, 4 and 5 all take the mask
        // of triangle 1.
        const std::uint64_t mask = shell.sector_masks[i / 3];
        EXPECT_EQ(vertices[i].mask[0], static_cast<std::uint32_t>(mask));
        EXPECT_EQ(vertices[i].mask[1], static_cast<std::uint32_t>(mask >> 32));
    }
    // The first triangle's mask 0x8000000100000003 in the uploaded bytes, word by word.
    const auto* words = reinterpret_cast<const std::uint32_t*>(vertices.data());
    // The position fills words 0 to 2, which puts the mask at words 3 and 4. Padding between the
    // two fields, or swapped halves, would fail here even though the comparisons by field above
    // still pass.
    EXPECT_EQ(words[3], 0x00000003u);
    EXPECT_EQ(words[4], 0x80000001u);

    // A single bad index must give an empty list, not a partial one. The valid shell is copied
    // first so that this index is the only difference.
    RoomShadowShell invalid = shell;
    invalid.indices[2] = 4;
    EXPECT_TRUE(RoomShadowShellVertices(invalid).empty());
}

// The content identity must change with whatever alters the drawn depth content, while the object
// identity depends on the room key alone and so survives such changes.
TEST(RoomShadowShellPieces, CasterIdentitiesFollowContentSectorAndContextButNotTheObject) {
    RoomShadowShell shell = SmallShell();
    // Digest and bounds are set by hand, so the expected values do not depend on what the fixture
    // fills in. The bounds are asymmetric, which exposes a swapped axis or a swapped minimum and
    // maximum.
    shell.digest = 0x0123456789abcdefull;
    shell.bounds_min = {-7.25f, -3.0f, -9.0f};
    shell.bounds_max = {12.5f, 40.0f, 2.0f};
    shell.has_bounds = true;
    const VirtualShadowCaster base = RoomShadowCaster(shell, 31, 7);
    EXPECT_EQ(base.bounds.min, shell.bounds_min);
    EXPECT_EQ(base.bounds.max, shell.bounds_max);
    EXPECT_TRUE(base.bounds.valid);
    EXPECT_FALSE(base.dynamic);
    EXPECT_EQ(base.buildKind, 0u);
    EXPECT_EQ(base.geometryKey, 0u);
    EXPECT_NE(base.contentIdentity, 0u);
    EXPECT_NE(base.objectIdentity, 0u);

    // "SHELLROO" as the basis, the key's eight bytes low first.
    std::uint64_t object = 0x5348454c4c524f4full;
    // The expected identity is rebuilt here byte by byte: XOR first, then multiply, wrapping
    // modulo 2^64. Changing the basis, the byte order or the order of the two steps changes every
    // object identity.
    for (int i = 0; i < 8; ++i) {
        object = (object ^ ((shell.room_key >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    }
    EXPECT_EQ(base.objectIdentity, object);

    // Starting with the base identity makes each insert below compare a variant with the base and
    // with all earlier variants.
    std::set<std::uint64_t> contents = {base.contentIdentity};
    const struct {
        const char* name;
        std::uint32_t sector;
        std::uint64_t context;
        std::uint64_t digest;
    } variants[] = {
        {"sector 32", 32, 7, shell.digest},          {"sector 0", 0, 7, shell.digest},
        {"another context", 31, 8, shell.digest},    {"a context in the high byte", 31, 7 | (1ull << 56), shell.digest},
        {"another digest", 31, 7, shell.digest ^ 1},
    };
    // The context with bit 56 set catches a hash that takes in just the low bytes, and the digest
    // differs from the base by its lowest bit.
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        RoomShadowShell changed = shell;
        changed.digest = v.digest;
        const VirtualShadowCaster caster = RoomShadowCaster(changed, v.sector, v.context);
        EXPECT_TRUE(contents.insert(caster.contentIdentity).second);
        EXPECT_NE(caster.contentIdentity, 0u);
        EXPECT_EQ(caster.objectIdentity, base.objectIdentity);
    }
    // Neighbouring room keys must still give different objects.
    RoomShadowShell other_room = shell;
    other_room.room_key = shell.room_key + 1;
    EXPECT_NE(RoomShadowCaster(other_room, 31, 7).objectIdentity, base.objectIdentity);
}

// Readiness needs at least one instance, and a shell in each instance that matches both its key
// and its interior flag. One mismatch anywhere makes the whole scene unready, as the last case
// shows with a correct second instance.
TEST(RoomShadowShellPieces, TheSceneIsReadyOnlyWhenEveryInstanceHoldsItsOwnShell) {
    const auto interior = std::make_shared<const RoomShadowShell>(SmallShell(0x10, true));
    const auto exterior = std::make_shared<const RoomShadowShell>(SmallShell(0x20, false));
    const struct {
        const char* name;
        RoomShadowShellScene scene;
        bool ready;
    } cases[] = {
        {"no instances", {1, {}}, false},
        {"one interior instance", {1, {{0x10, interior, true}}}, true},
        {"both variants", {1, {{0x10, interior, true}, {0x20, exterior, false}}}, true},
        {"a shell still missing", {1, {{0x10, interior, true}, {0x20, nullptr, false}}}, false},
        {"another key's shell", {1, {{0x11, interior, true}}}, false},
        {"the other variant's shell", {1, {{0x10, interior, false}}}, false},
        {"an exterior shell for an interior instance", {1, {{0x20, exterior, true}, {0x10, interior, true}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scene.Ready(), c.ready);
    }
}

TEST(RoomShadowShellPieces, TheVertexShaderCompilesAndValidatesWithTheVertexInputs) {
    namespace vk = wexor::test::vulkan;
    std::vector<std::uint32_t> words;
    // Asserted, because the checks on the inputs below need the words of a module that compiled.
    ASSERT_TRUE(vk::CompilesToValidSpirv(RoomShadowShellVertexShader(), vk::ShaderStage::Vertex,
                                         "room_shadow_shell.vert", &words));
    // The order in which the module lists its inputs carries no meaning, so the locations are
    // sorted before the comparison.
    std::vector<std::uint32_t> locations = vk::SpirvInputLocations(words);
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(locations, (std::vector<std::uint32_t>{0, 1}));
    const std::string source(RoomShadowShellVertexShader());
    // A find from the end limited to position 0 is a prefix test. GLSL wants the version directive
    // ahead of any other code.
    EXPECT_EQ(source.rfind("#version 450\n", 0), 0u);
    EXPECT_NE(source.find("binding = 30"), std::string::npos);
}

}  // namespace
