#pragma once
// One draw description that the scene frame accepts, with the storage its spans and texts point into, for
// tests and benchmarks that change one member and watch what the frame makes of it.
#include <array>
#include <string>
#include <vector>

#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace Frelk::Wexor::SceneTest {

struct SceneDrawFixture {
    std::string vertexSource;
    std::string fragmentSource;
    std::string effectiveVertexSource;
    std::string effectiveFragmentSource;
    std::vector<RendererDuomar::PicaNriPackedVertexBinding> packedBindings;
    std::vector<RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes;
    std::vector<RendererDuomar::PicaSceneVertexBufferBinding> vertexBindings;
    std::vector<RendererDuomar::PicaSceneTextureBinding> textures;
    std::vector<std::uint8_t> vertexUniforms;
    std::vector<std::uint8_t> previousVertexUniforms;
    std::vector<std::uint8_t> fragmentUniforms;
    PicaSceneDrawRecordDesc desc;

    // A scene draw of 36 indexed elements with one binding, one texture and a vertex hook layout valid for
    // its text; `seed` varies the draw id and the shader keys' texts stay the same.
    explicit SceneDrawFixture(std::uint64_t seed = 1);
    SceneDrawFixture(const SceneDrawFixture&) = delete;
    SceneDrawFixture& operator=(const SceneDrawFixture&) = delete;

    // Points the description's spans and texts at this fixture's storage again (after a member changed).
    PicaSceneDrawRecordDesc& Bind();
};

// Handles the frame only compares with null.
RendererDuomar::PicaSceneBufferHandle FakeBuffer(std::uintptr_t value);
RendererDuomar::PicaSceneImageHandle FakeImage(std::uintptr_t value);

}  // namespace Frelk::Wexor::SceneTest
