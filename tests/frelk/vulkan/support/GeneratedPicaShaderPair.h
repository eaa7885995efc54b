#pragma once
// The PICA shader pair the renderer generates for one small draw, with the fragment shader in its NRI form
// (separate textures and samplers at the shared layout's registers): a vertex program that passes input 0
// on as the position, input 1 as the primary colour and input 2 as texture coordinate 0, and a combiner
// whose stage 0 multiplies the primary colour by texture 0, the other stages passing it on. The uniform
// blocks are the generators' records as the renderer packs them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test::vulkan {

struct GeneratedPicaShaderPair {
    std::string vertex;                          // "PicaVertexUniforms" at register 0, inputs pica_input0..2
    std::string nriFragment;                     // "PicaFragmentUniforms" at register 4, texture 0 at 1 with sampler 7
    std::vector<std::uint8_t> vertexUniforms;    // 1616 bytes
    std::vector<std::uint8_t> fragmentUniforms;  // 6112 bytes
};

// The pair; a generator or the NRI rewrite refusing fails the calling test and leaves the texts empty.
GeneratedPicaShaderPair MakeGeneratedPicaShaderPair();

}  // namespace wexor::test::vulkan
