#pragma once
// Small shaders in the form the PICA shader generator writes them, shared by the tests of the native
// program, pipeline and uber-program paths.

namespace wexor::test::vulkan {

inline constexpr const char* kNativePicaFixtureVertex =
    "#version 450\nlayout(location = 0) out vec2 uv;\nvoid main() { uv = vec2(0.0); gl_Position = vec4(0.0); }\n";

// A generated fragment shader in the form the NRI rewrite accepts: the three combined samplers of the
// texture units and one extension sampler, each declared exactly as the generator writes them.
inline constexpr const char* kNativePicaFixtureFragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv) +\n"
    "    texture(pica_texture2, uv) + texture(pica_point_shadow_atlas, uv); }\n";

// The same shader without texture unit 2: no NRI variant can be built from it; it still compiles.
inline constexpr const char* kNativePicaFixtureFragmentWithoutUnit2 =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv); }\n";

}  // namespace wexor::test::vulkan
