// Memo keys of draw views: which draws can be keyed, and which inputs move the key. A key that missed an
// input would serve a stale mesh; one that took the camera or the vertex bytes would never hit.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/intake/GrassDrawMemo.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaTextureCopyReference;
using RendererDuomar::PicaTextureView;
using RendererDuomar::PicaVertexAttributeView;
using RendererDuomar::PicaVertexBindingView;

// The float registers start at byte 80 of the uniform block, 16 bytes each and 4 per component.
// Register 95, component 3 therefore ends at byte 80 + 1520 + 12 + 4 = 1616, the exact size of the
// fixture's block. Nothing checks the range here, so a larger register or a shorter block would
// write past the vector.
void SetFloat(std::vector<std::uint8_t>& bytes, std::size_t reg, std::size_t component, float value) {
    std::memcpy(bytes.data() + 80 + 16 * reg + 4 * component, &value, sizeof(value));
}

// A keyable draw: stable identity, one immutable content-addressed unit-0 texture, one vertex buffer.
struct KeyFixture {
    // At the stride of 24 these 96 bytes are four vertices.
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(96, 1);
    // Same size as vertices but other bytes, so swapping the two changes the data and nothing else
    // a key could notice.
    std::vector<std::uint8_t> otherVertices = std::vector<std::uint8_t>(96, 2);
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(6, 0);
    // 80 leading bytes, then 96 registers of 16 bytes: 80 + 1536 = 1616.
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    // Zero-filled, so a test changes the block by writing one non-zero byte.
    std::vector<std::uint8_t> fragment = std::vector<std::uint8_t>(6112, 0);
    std::array<PicaVertexBindingView, 1> bindings{};
    std::array<PicaVertexAttributeView, 2> attributes{};
    // Bind shows the view only the first slot. The second is spare room for tests that add a
    // binding.
    std::array<PicaTextureView, 2> textures{};
    // A single default reference is enough: a texture counts as a render target here because its
    // list of copy references is not empty.
    std::array<PicaTextureCopyReference, 1> copies{};
    // Holds spans into the members above rather than copies. A copied fixture would have a view
    // that still reads the original's storage, so each test row builds its own fixture.
    PicaDrawView view;

    KeyFixture() {
        bindings[0] = {0, 24, false, vertices};
        // Position takes bytes 0 to 11 of a vertex and the texture coordinate bytes 12 to 19,
        // which leaves four unused bytes in the stride of 24.
        attributes[0] = {0, 0, 3, 3, 0};
        attributes[1] = {1, 0, 3, 2, 12};
        PicaTextureView& t = textures[0];
        t.unit = 0;
        t.width = 64;
        t.height = 32;
        t.format = 4;
        t.type = 0;
        t.wrapS = 2;
        t.wrapT = 2;
        t.minLinear = 1;
        t.magLinear = 1;
        t.physicalAddress = 0x1800'0000;
        // Both identities are set and valid. One of them is enough for a key, so a test has to
        // clear both flags to make the texture unkeyable.
        t.contentIdentity = 0xC0FFEE;
        t.contentIdentityValid = true;
        t.baseLevelIdentity = 0xBA5E;
        t.baseLevelIdentityValid = true;
        // Gives every lane its own value: register 10, component 2 holds 42.5 and register 95,
        // component 3 holds 383.5. The half keeps them apart from the whole numbers the tests
        // write, so each such write really changes the block.
        for (std::size_t r = 0; r < 96; ++r) {
            for (std::size_t c = 0; c < 4; ++c) {
                SetFloat(uniforms, r, c, static_cast<float>(r * 4 + c) + 0.5f);
            }
        }
        Bind();
    }

    // After this, writes to the arrays and byte vectors show through the view without another
    // call. Only a change of a span itself, such as binding a second texture, needs the view to be
    // assigned again.
    void Bind() {
        view.geometryIdentity = 0x1111;
        view.geometryContentVersion = 0x2222;
        view.geometryIdentityAvailable = true;
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
        // One texture is bound although the array has room for two, which makes the binding count
        // 1 in the reference key.
        view.textures = std::span(textures).first(1);
        view.indexBytes = indices;
        view.vertexUniformBytes = uniforms;
        view.fragmentUniformBytes = fragment;
        view.qmdPositionLocation = 0;
        view.qmdTexcoordLocation = 1;
        view.colorWriteMask = 0xF;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = 4;
        view.vertexShaderKey = 0xAAAA;
        view.fragmentShaderKey = 0xBBBB;
        view.namespaceId = 7;
        view.colorPhysicalAddress = 0x1F00'0000;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
};

// Fixes rules version 5, texture generation 6 and the three flags at true, so that two keys differ
// only through the view or the mask flag. The result is empty for an unkeyable draw; callers that
// dereference it directly rely on a keyable view.
std::optional<GrassDrawMemoKey> KeyOf(const PicaDrawView& view, bool mask = false) {
    return BuildGrassDrawMemoKey(view, 5, 6, true, true, true, mask);
}

// A key needs the availability flag, a non-zero geometry identity and a non-zero content version.
// A unit-0 texture must also have no copy references and at least one valid identity. Each failing
// row breaks one of these conditions and leaves the others intact.
TEST(GrassDrawMemoKeyTest, DrawsWithoutAStableIdentityOrWithAnUnkeyableTextureGetNoKey) {
    const struct {
        const char* name;
        std::function<void(KeyFixture&)> change;
        bool keyed;
    } rows[] = {
        {"the fixture", [](KeyFixture&) {}, true},
        {"identity not valid", [](KeyFixture& f) { f.view.geometryIdentityAvailable = false; }, false},
        {"geometry 0", [](KeyFixture& f) { f.view.geometryIdentity = 0; }, false},
        {"content 0", [](KeyFixture& f) { f.view.geometryContentVersion = 0; }, false},
        {"render-target texture", [](KeyFixture& f) { f.textures[0].copyReferences = f.copies; }, false},
        {"mutable, not content-addressed",
         [](KeyFixture& f) {
             // Clearing one flag would not do: the two rows that follow show that either identity
             // alone still gives a key.
             f.textures[0].contentIdentityValid = false;
             f.textures[0].baseLevelIdentityValid = false;
         },
         false},
        {"immutable only", [](KeyFixture& f) { f.textures[0].contentIdentityValid = false; }, true},
        {"content-addressed only", [](KeyFixture& f) { f.textures[0].baseLevelIdentityValid = false; }, true},
        {"an unkeyable texture of unit 1",
         [](KeyFixture& f) {
             // The same defect that rejects a draw on unit 0 is put on unit 1 here. The draw stays
             // keyable, because only the unit-0 texture is examined.
             f.textures[1] = f.textures[0];
             f.textures[1].unit = 1;
             f.textures[1].copyReferences = f.copies;
             // Widens the bound span from one texture to two; without it the view would never see
             // the second slot.
             f.view.textures = f.textures;
         },
         true},
    };
    for (const auto& row : rows) {
        // A fresh fixture for every row keeps the changes from adding up.
        KeyFixture f;
        row.change(f);
        EXPECT_EQ(KeyOf(f.view).has_value(), row.keyed) << row.name;
    }
}

// Textures of other units may differ in unit, content and render-target state without moving the
// texture state. Only how many are bound is visible in it.
TEST(GrassDrawMemoKeyTest, WithoutAUnitZeroTextureTheTextureStateHoldsOnlyTheBindingCount) {
    KeyFixture f;
    // The unit is changed before the copy, so both slots end up on unit 1.
    f.textures[0].unit = 1;
    f.textures[1] = f.textures[0];
    f.view.textures = f.textures;  // two bindings, neither of unit 0
    const std::optional<GrassDrawMemoKey> key = KeyOf(f.view);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->geometry, 0x1111u);
    EXPECT_EQ(key->content, 0x2222u);
    // Versions 5 and 6 are the arguments KeyOf passes, carried into the key unchanged.
    EXPECT_EQ(key->rules_version, 5u);
    EXPECT_EQ(key->texture_generation, 6u);
    EXPECT_FALSE(key->mask_sources);

    KeyFixture other;  // two other textures of other units, one a render target
    const std::array<PicaTextureCopyReference, 1> copies{};
    other.textures[0].unit = 2;
    other.textures[0].contentIdentity = 0x77;
    // Copied after the identity was changed, so both textures differ in content from those behind
    // the first key.
    other.textures[1] = other.textures[0];
    other.textures[1].unit = 1;
    other.textures[1].copyReferences = copies;
    other.view.textures = other.textures;
    EXPECT_EQ(KeyOf(other.view)->texture_state, key->texture_state);
    // One binding against the two behind the first key.
    other.view.textures = std::span(other.textures).first(1);
    EXPECT_NE(KeyOf(other.view)->texture_state, key->texture_state) << "the count enters";
    // No binding against two. A draw without textures is still keyable, or the dereference below
    // would have nothing to read.
    other.view.textures = {};
    EXPECT_NE(KeyOf(other.view)->texture_state, key->texture_state);
}

// Every row changes one input of a fresh fixture and must give a key that is still present but no
// longer equal to the base. An input that starts to shape the mesh needs a row here as well as a
// place in the key, or two different meshes could share one entry.
TEST(GrassDrawMemoKeyTest, EveryInputThatShapesTheMeshMovesTheKey) {
    const KeyFixture reference;
    const GrassDrawMemoKey base = *KeyOf(reference.view);
    // The size rows shorten a span without touching a byte: indices from 6 to 3, vertex data from
    // 96 to 72, uniforms from 1616 to 1600. The boolean row flips a bit in byte 0, ahead of the
    // float registers. Registers 10 and 95 count because the fixture has no texture coordinate
    // layout that would narrow the selection.
    const struct {
        const char* name;
        std::function<void(KeyFixture&)> change;
    } rows[] = {
        // Identity.
        {"geometry", [](KeyFixture& f) { f.view.geometryIdentity = 0x1112; }},
        {"content", [](KeyFixture& f) { f.view.geometryContentVersion = 0x2223; }},
        // Texture state.
        {"texture content", [](KeyFixture& f) { f.textures[0].contentIdentity = 1; }},
        {"texture address", [](KeyFixture& f) { f.textures[0].physicalAddress += 0x100; }},
        {"texture width", [](KeyFixture& f) { f.textures[0].width = 128; }},
        {"texture format", [](KeyFixture& f) { f.textures[0].format = 5; }},
        {"texture type", [](KeyFixture& f) { f.textures[0].type = 1; }},
        {"texture wrap T", [](KeyFixture& f) { f.textures[0].wrapT = 3; }},
        {"texture magnification", [](KeyFixture& f) { f.textures[0].magLinear = 0; }},
        {"an added binding of unit 1",
         [](KeyFixture& f) {
             // The content of a unit-1 texture does not enter, so this row moves the key through
             // the binding count alone, from 1 to 2.
             f.textures[1] = f.textures[0];
             f.textures[1].unit = 1;
             f.view.textures = f.textures;
         }},
        // Draw state.
        {"colour write", [](KeyFixture& f) { f.view.colorWriteMask = 0x7; }},
        {"depth compare", [](KeyFixture& f) { f.view.depthCompare = 5; }},
        {"depth write", [](KeyFixture& f) { f.view.depthWriteEnabled = false; }},
        {"blend source", [](KeyFixture& f) { f.view.blendSourceColor = 6; }},
        {"alpha reference", [](KeyFixture& f) { f.view.alphaTestReference = 9; }},
        {"stencil", [](KeyFixture& f) { f.view.stencilEnabled = true; }},
        {"fragment operation mode", [](KeyFixture& f) { f.view.fragmentOperationMode = 3; }},
        {"actor", [](KeyFixture& f) { f.view.nativeActorGeometry = true; }},
        {"texcoord location", [](KeyFixture& f) { f.view.qmdTexcoordLocation = 2; }},
        {"topology", [](KeyFixture& f) { f.view.topology = 1; }},
        {"16-bit indices", [](KeyFixture& f) { f.view.indicesAre16Bit = true; }},
        {"index base", [](KeyFixture& f) { f.view.baseVertex = 3; }},
        {"elements", [](KeyFixture& f) { f.view.vertexCount = 12; }},
        {"index size", [](KeyFixture& f) { f.view.indexBytes = std::span(f.indices).first(3); }},
        {"plan domain", [](KeyFixture& f) { f.view.domain = 2; }},
        {"target namespace", [](KeyFixture& f) { f.view.namespaceId = 8; }},
        {"target", [](KeyFixture& f) { f.view.colorPhysicalAddress += 0x1000; }},
        {"attribute offset", [](KeyFixture& f) { f.attributes[1].offset = 16; }},
        {"attribute type", [](KeyFixture& f) { f.attributes[1].format = 2; }},
        {"binding stride", [](KeyFixture& f) { f.bindings[0].stride = 32; }},
        {"vertex data size", [](KeyFixture& f) { f.bindings[0].bytes = std::span(f.vertices).first(72); }},
        {"per-instance binding", [](KeyFixture& f) { f.bindings[0].perInstance = true; }},
        // Program state.
        {"vertex shader", [](KeyFixture& f) { f.view.vertexShaderKey = 1; }},
        {"fragment shader", [](KeyFixture& f) { f.view.fragmentShaderKey = 1; }},
        {"fragment program identity", [](KeyFixture& f) { f.view.canonicalIdentity.fragment_program = 1; }},
        {"vertex hook flags", [](KeyFixture& f) { f.view.temporalVertexProgram.hook_layout.flags = 0x08; }},
        {"vertex surface layout",
         [](KeyFixture& f) { f.view.temporalVertexProgram.hook_layout.surface.tint_first_uniform = 4; }},
        {"fragment hook features", [](KeyFixture& f) { f.view.fragmentHookLayout.features = 0x100; }},
        {"fragment sampled units", [](KeyFixture& f) { f.view.fragmentHookLayout.sampled_units = 1; }},
        {"boolean uniforms", [](KeyFixture& f) { f.uniforms[0] ^= 0x04; }},
        {"uniform size", [](KeyFixture& f) { f.view.vertexUniformBytes = std::span(f.uniforms).first(1600); }},
        {"register 10", [](KeyFixture& f) { SetFloat(f.uniforms, 10, 2, -1.0f); }},
        {"register 95", [](KeyFixture& f) { SetFloat(f.uniforms, 95, 3, -1.0f); }},
    };
    for (const auto& row : rows) {
        KeyFixture f;
        row.change(f);
        const std::optional<GrassDrawMemoKey> key = KeyOf(f.view);
        // Checked before the comparison: a row that made the draw unkeyable would otherwise
        // dereference an empty optional.
        ASSERT_TRUE(key.has_value()) << row.name;
        EXPECT_NE(*key, base) << row.name;
    }
    // Each row switches off one of the three flags and leaves the other two on, so a flag missing
    // from the key cannot hide behind another.
    for (const auto& [name, world, sample0, perspective] : std::vector<std::tuple<const char*, bool, bool, bool>>{
             {"world", false, true, true}, {"sample0", true, false, true}, {"perspective", true, true, false}}) {
        EXPECT_NE(*BuildGrassDrawMemoKey(reference.view, 5, 6, world, sample0, perspective, false), base) << name;
    }
    // The version and the generation are raised separately, each with the other at its base value.
    EXPECT_NE(*BuildGrassDrawMemoKey(reference.view, 9, 6, true, true, true, false), base) << "rules version";
    EXPECT_NE(*BuildGrassDrawMemoKey(reference.view, 5, 9, true, true, true, false), base) << "generation";
    // The view is untouched, so the flag itself must separate keys built with and without mask
    // sources.
    EXPECT_NE(*KeyOf(reference.view, true), base) << "mask sources";
}

// These inputs change from frame to frame or are covered by another part of the key. If one of
// them entered, equal meshes would get different keys and the memo would miss.
TEST(GrassDrawMemoKeyTest, TheCameraTheVertexBytesAndUnselectedUniformsLeaveTheKey) {
    const KeyFixture reference;
    const GrassDrawMemoKey base = *KeyOf(reference.view);
    // The two uniform rows do change the block: register 4, component 3 goes from 19.5 to 123 and
    // register 1, component 1 from 5.5 to 2. They stay out because of where they lie, not because
    // the value is the same.
    const struct {
        const char* name;
        std::function<void(KeyFixture&)> change;
    } rows[] = {
        {"other vertex data of the same size", [](KeyFixture& f) { f.bindings[0].bytes = f.otherVertices; }},
        {"the camera", [](KeyFixture& f) { f.view.lightBinding.worldToView[12] = 50.0f; }},
        {"the model-view rows", [](KeyFixture& f) { SetFloat(f.uniforms, 4, 3, 123.0f); }},
        {"the projection rows", [](KeyFixture& f) { SetFloat(f.uniforms, 1, 1, 2.0f); }},
        {"the draw id", [](KeyFixture& f) { f.view.drawId = 99; }},
        {"the dynamic state", [](KeyFixture& f) { f.view.canonicalIdentity.dynamic_state = 99; }},
        {"combiner bytes without mask sources", [](KeyFixture& f) { f.fragment[5] = 9; }},
    };
    for (const auto& row : rows) {
        KeyFixture f;
        row.change(f);
        EXPECT_EQ(*KeyOf(f.view), base) << row.name;
    }
    KeyFixture content;
    // The same swap as in the first row, this time with a new content version, which is what moves
    // the key. Whoever fills the view must therefore change geometryContentVersion whenever the
    // vertex bytes change; otherwise the old mesh would be found again.
    content.bindings[0].bytes = content.otherVertices;
    content.view.geometryContentVersion = 0x3333;
    EXPECT_NE(*KeyOf(content.view), base) << "the content hash speaks for the vertex bytes";
}

// With an available layout only the registers and lanes it names enter the key, in place of the
// wide selection that reacts to registers 10 and 95. Unrelated uniforms can then change without a
// rebuild.
TEST(GrassDrawMemoKeyTest, ATextureCoordinateLayoutSelectsTheUniformsThatEnter) {
    KeyFixture f;
    // A reference into the fixture's own view, so the assignments below are already part of the
    // base key.
    auto& layout = f.view.temporalVertexProgram.hook_layout.texture_coordinates[0];
    layout.present = 1;
    layout.boolean_uniform = 2;
    // Selectors are a register and a component: this one reads component 1 of register 30 and
    // leaves the other three lanes out.
    layout.call_selector = {30, 1};
    layout.routine_compare_uniform = 31;
    layout.routine_compare_x = 0;
    layout.routine_compare_y = 1;
    layout.first_selector = {32, 2};
    layout.first_compare_uniform = 33;
    layout.first_compare_x = 0;
    layout.first_compare_y = 1;
    layout.u_uniform = 40;
    layout.v_uniform = 41;
    layout.offset = {42, 3};
    // The route's scale comes from register 43, component 0, which the route row below changes.
    layout.routes[0] = {1, {43, 0}, 3};
    layout.route_count = 1;
    // Guards the setup: the rows describe the narrowed selection, which needs a layout that counts
    // as complete.
    ASSERT_TRUE(layout.Available());
    const GrassDrawMemoKey base = *KeyOf(f.view);
    // Registers 40 and 41 are changed in different components, 0 and 3. Register 30 appears twice,
    // with its selected lane moving the key and its neighbour not, so selection works per lane
    // there and not per register.
    const struct {
        const char* name;
        std::size_t reg;
        std::size_t component;
        bool moves;
    } rows[] = {
        {"u row", 40, 0, true},
        {"v row", 41, 3, true},
        {"call selector", 30, 1, true},
        {"first selector", 32, 2, true},
        {"offset", 42, 3, true},
        {"route scale", 43, 0, true},
        {"unselected lane", 30, 0, false},
        {"register 10", 10, 0, false},
        {"register 95", 95, 0, false},
    };
    for (const auto& row : rows) {
        KeyFixture changed;
        // Copies the layout alone. Copying the whole view would leave its spans on the uniforms of
        // f, and the write below would go unseen.
        changed.view.temporalVertexProgram.hook_layout = f.view.temporalVertexProgram.hook_layout;
        SetFloat(changed.uniforms, row.reg, row.component, -7.0f);
        EXPECT_EQ(*KeyOf(changed.view) != base, row.moves) << row.name;
    }
}

// With mask sources on, certain byte ranges of the fragment block join the key. Without them the
// same bytes are ignored, as the combiner row of the camera test shows.
TEST(GrassDrawMemoKeyTest, MaskSourcesAddTheOverlayAlphaInputs) {
    const KeyFixture reference;
    // The base is built with the flag on as well; against a key without it every row would differ
    // by the flag alone.
    const GrassDrawMemoKey base = *KeyOf(reference.view, true);
    // Bytes 5, 100 and 2200 each lie in a range that enters. Bytes 200 and 3000 do not, so hashing
    // the block as a whole would fail the last two rows.
    const struct {
        const char* name;
        std::size_t byte;
        bool moves;
    } rows[] = {
        {"combiner words", 5, true},        {"buffer colour", 100, true},      {"combiner constants", 2200, true},
        {"between the ranges", 200, false}, {"after the ranges", 3000, false},
    };
    for (const auto& row : rows) {
        KeyFixture f;
        f.fragment[row.byte] = 0x5A;
        EXPECT_EQ(*KeyOf(f.view, true) != base, row.moves) << row.name;
    }
    // A short fragment block: a range it does not hold wholly enters by its size alone.
    KeyFixture shortBlock;
    // The view keeps pointing at the fixture's vector, so the writes below reach it although the
    // span was cut first.
    shortBlock.view.fragmentUniformBytes = std::span(shortBlock.fragment).first(100);
    const GrassDrawMemoKey shortKey = *KeyOf(shortBlock.view, true);
    // Byte 97 is still inside the shortened block, so the write is visible to the key builder and
    // is left out on purpose.
    shortBlock.fragment[97] = 1;
    EXPECT_EQ(*KeyOf(shortBlock.view, true), shortKey);
    // Byte 97 keeps its new value here. As it did not move the key, the difference comes from byte
    // 3 alone and shows that a range which still fits goes on entering by its bytes.
    shortBlock.fragment[3] = 1;
    EXPECT_NE(*KeyOf(shortBlock.view, true), shortKey);
}

}  // namespace
}  // namespace Frelk::Wexor
