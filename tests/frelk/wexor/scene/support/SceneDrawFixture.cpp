/*
 * Builds a complete draw description for scene tests, together with the shader texts, vertex
 * layout, texture and uniform bytes it refers to. The constructor fills the storage first, then
 * the plain fields, and calls Bind last to point the description at that storage. The description
 * owns none of those bytes, so it must not be used after the fixture is gone. A test that replaces
 * or resizes a member calls Bind again before handing the description on.
 */
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"

namespace Frelk::Wexor::SceneTest {

using namespace RendererDuomar;

// The number becomes a pointer with no object behind it, so it must not be dereferenced; any
// nonzero value will do.
PicaSceneBufferHandle FakeBuffer(std::uintptr_t value) {
    return reinterpret_cast<PicaSceneBufferHandle>(value);
}

PicaSceneImageHandle FakeImage(std::uintptr_t value) {
    return reinterpret_cast<PicaSceneImageHandle>(value);
}

SceneDrawFixture::SceneDrawFixture(std::uint64_t seed) {
    vertexSource = "#version 450\nlayout(location=0) in vec4 a;\nvoid main() {\n  gl_Position = a;\n}\n";
    fragmentSource = "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1); }\n";
    // The added comment line makes the effective text differ from the source while the offsets of
    // the shared part stay the same.
    effectiveVertexSource = vertexSource + "// effective\n";
    effectiveFragmentSource = fragmentSource + "// effective\n";
    packedBindings = {{0, 32, 0}};
    packedAttributes = {{0, 0, 0, 3, 3, 0}, {1, 0, 16, 1, 4, 12}};
    vertexBindings = {{0, 0, 4096, 32}};
    PicaSceneTextureBinding texture;
    texture.image = FakeImage(0x1000);
    texture.imageWidth = 64;
    texture.imageHeight = 64;
    texture.mipLevels = 1;
    texture.unit = 0;
    texture.bound = 1;
    textures = {texture};
    // The sizes equal the two uniform ranges set below; a test that changes one has to change the
    // other.
    vertexUniforms.assign(1616, 0);
    fragmentUniforms.assign(6112, 0);

    desc.drawId = seed;
    desc.domain = 1;
    desc.layer = 1;
    desc.provenance = 1;
    desc.resolvedRasterState.kind = kPicaSceneStateResolved;
    desc.resolvedRenderTargetState.kind = kPicaSceneStateResolved;
    desc.resolvedRenderTargetState.colorPhysicalAddress = 0x18000000;
    desc.resolvedMaterialState.kind = kPicaSceneStateResolved;
    desc.resolvedMaterialState.fragmentFeatures.schema = 1;
    // Seeds four apart share a pipeline but not a register state: 1 and 5 both give 0x101, with
    // 0x201 and 0x205.
    desc.canonicalIdentity.pipeline = 0x100 + seed % 4;
    desc.canonicalIdentity.full_register_state = 0x200 + seed;
    desc.vertexShaderKey = 11;
    desc.fragmentShaderKey = 12;
    desc.effectiveVertexShaderKey = 13;
    desc.effectiveFragmentShaderKey = 14;
    desc.uniformBuffer = FakeBuffer(0x2000);
    desc.uniformBufferSize = 65536;
    desc.vertexUniformRange = {0, 1616};
    // Starts after the vertex range, which ends at 1616, and ends at 8160, well inside the 65536
    // bytes of the buffer.
    desc.fragmentUniformRange = {2048, 6112};
    desc.vertexBuffer = FakeBuffer(0x3000);
    // Vertices take the first 4096 bytes; the 72 after them, from indexOffset on, leave two bytes
    // for each of the 36 elements.
    desc.vertexBufferSize = 4096 + 72;
    desc.indexed = true;
    desc.indexOffset = 4096;
    desc.elementCount = 36;
    desc.perspective = true;
    PicaVertexShaderHookLayout& hooks = desc.vertexHookLayout;
    hooks.tag = kPicaVertexHookLayoutTag;
    // These offsets belong to the exact vertex text above, and Bind does not recompute them, so a
    // test with another text has to set them itself.
    hooks.source_size = vertexSource.size();
    hooks.declarations_end = hooks.program_begin = 40;
    hooks.program_end = 40;
    hooks.main_begin = 55;
    // The text ends in a brace and a newline, so two less than its size is the index of the
    // closing brace.
    hooks.main_end = vertexSource.size() - 2;
    Bind();
}

// Reassigns the views without touching sizes, offsets or keys. The previous vertex uniforms start
// out empty, so that span is empty until a test fills them.
PicaSceneDrawRecordDesc& SceneDrawFixture::Bind() {
    desc.vertexShaderSource = vertexSource;
    desc.fragmentShaderSource = fragmentSource;
    desc.effectiveVertexShaderSource = effectiveVertexSource;
    desc.effectiveFragmentShaderSource = effectiveFragmentSource;
    desc.packedBindings = packedBindings;
    desc.packedAttributes = packedAttributes;
    desc.vertexBufferBindings = vertexBindings;
    desc.textureBindings = textures;
    desc.vertexUniformBytes = vertexUniforms;
    desc.previousVertexUniformBytes = previousVertexUniforms;
    desc.fragmentUniformBytes = fragmentUniforms;
    return desc;
}

}  // namespace Frelk::Wexor::SceneTest
