#pragma once

// The parametric fragment shaders form a small family: their text depends only on whether lighting is on
// and reads tables, on texture 0 being a shadow texture and on the shadow-map output. Compiling one is
// slow (the combiner and procedural libraries are large), so the family is compiled once by its own test
// and the sweeps compile only the texts outside it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/pica/fragment/FragmentShaderDraw.h"

namespace wexor::test {

struct ParametricFamilyMember {
    std::string label;
    std::unique_ptr<WexorNativeGame::WexorPicaGeneratedFragmentShader> shader;
};

inline std::vector<ParametricFamilyMember> ParametricShaderFamily() {
    std::vector<ParametricFamilyMember> family;
    for (int lighting = 0; lighting < 3; ++lighting) {  // off, on without tables, on with tables
        for (int shadow_texture = 0; shadow_texture < 2; ++shadow_texture) {
            for (int shadow_output = 0; shadow_output < 2; ++shadow_output) {
                FragmentShaderDraw draw;
                if (lighting > 0) {
                    LightingRegisters light = draw.Lighting();
                    light.Enable(true).LightCount(1);
                    if (lighting == 1) light.AllTablesOff();
                }
                if (shadow_texture) draw.Texture(0, true).Texture0Type(2);
                if (shadow_output) draw.ShadowOutput();
                FragmentShaderBuild build = draw.Generate(WexorNativeGame::WexorPicaTevMode::Parametric);
                EXPECT_TRUE(build.ok) << build.error;
                family.push_back({"parametric_family_" + std::to_string(lighting) + std::to_string(shadow_texture) +
                                      std::to_string(shadow_output),
                                  std::move(build.shader)});
            }
        }
    }
    return family;
}

inline std::set<std::uint64_t> ParametricShaderFamilyIds() {
    std::set<std::uint64_t> ids;
    for (const ParametricFamilyMember& member : ParametricShaderFamily())
        ids.insert(member.shader->source_identity.source_id);
    return ids;
}

}  // namespace wexor::test
