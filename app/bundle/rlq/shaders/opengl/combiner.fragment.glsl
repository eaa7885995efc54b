@prism(type=fragment, name=Combiner fragment stage, version=1.0.0, description=Included by default.shader.glsl)
// The fragment stage: textures, the combiner's cycles, then the PICA extras and the options in order.
@for(t in 0..2)
@if(o_textures[t])
@{attr} vec2 vTexCoord@{t};
uniform sampler2D uTex@{t};
@if(o_clamp[t][0])
@{attr} float vTexClampS@{t};
@end
@if(o_clamp[t][1])
@{attr} float vTexClampT@{t};
@end
@if(o_masks[t])
uniform sampler2D uTexMask@{t};
@end
@if(o_blend[t])
uniform sampler2D uTexBlend@{t};
@end
@end
@end
@if(o_wexor_pica_texture2_mult_add)
@{attr} vec2 vWexorPicaTexCoord2;
uniform sampler2D uWexorPicaTex2;
@end
@if(o_fog)
@{attr} vec4 vFog;
@end
@if(o_grayscale)
@{attr} vec4 vGrayscaleColor;
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
@{attr} vec4 vInputRaw@{i};
@else
@{attr} vec3 vInputRaw@{i};
@end
@end
@if(o_wexor_pica_shadow2d)
@{attr} vec3 vWexorShadowTexCoord;
uniform usampler2D uWexorShadow2d;
uniform int wexor_shadow2d_texture_bias;
uniform int wexor_shadow2d_orthographic;
uniform int wexor_shadow2d_invert;
@end
@if(o_textures[0] || o_textures[1])
uniform int texture_width[2];
uniform int texture_height[2];
uniform int texture_filtering[2];
@end
@if(o_wexor_pica_fog)
uniform uint wexor_pica_fog_lut[128];
uniform int wexor_pica_fog_flip;
@end
@if(o_wexor_pica_alpha_test)
uniform int wexor_pica_alpha_test_enabled;
uniform int wexor_pica_alpha_test_func;
uniform int wexor_pica_alpha_test_ref;
@end
@if(o_prim_depth)
uniform float prim_depth;
@end
uniform int frame_count;
uniform float noise_scale;
out vec4 @{vOutColor};
// A hash of the fragment position and frame in 0..1.
float random(in vec3 value) {
float seed = dot(sin(value), vec3(12.9898, 78.233, 37.719));
return fract(sin(seed) * 143758.5453);
}
float picaByteRound(in float value) {
return round(value * 255.0) * (1.0 / 255.0);
}
vec3 picaByteRound(in vec3 value) {
return round(value * 255.0) * (1.0 / 255.0);
}
vec4 picaByteRound(in vec4 value) {
return round(value * 255.0) * (1.0 / 255.0);
}
@if(srgb_mode)
vec4 fromLinear(in vec4 linearRgb) {
bvec3 cutoff = lessThan(linearRgb.rgb, vec3(0.0031308));
vec3 higher = vec3(1.055) * pow(linearRgb.rgb, vec3(1.0 / 2.4)) - vec3(0.055);
vec3 lower = linearRgb.rgb * vec3(12.92);
return vec4(mix(higher, lower, cutoff), linearRgb.a);
}
@end
@if(o_textures[0] || o_textures[1])
// Three samples of the nearest texels, weighted by the position inside their triangle.
vec4 filterThreePoint(in sampler2D tex, in vec2 size, in vec2 coordinate) {
vec2 offset = fract(coordinate * size - vec2(0.5));
offset -= step(1.0, offset.x + offset.y);
vec4 c0 = @{texture}(tex, coordinate - offset / size);
vec4 c1 = @{texture}(tex, coordinate - vec2(offset.x - sign(offset.x), offset.y) / size);
vec4 c2 = @{texture}(tex, coordinate - vec2(offset.x, offset.y - sign(offset.y)) / size);
return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);
}
vec4 sampleTexture(in sampler2D tex, in vec2 coordinate, in int slot) {
@if(o_three_point_filtering)
if (texture_filtering[slot] == @{FILTER_THREE_POINT}) {
return filterThreePoint(tex, vec2(float(texture_width[slot]), float(texture_height[slot])), coordinate);
}
@end
return @{texture}(tex, coordinate);
}
@end
@if(o_wexor_pica_fog)
@include("shaders/opengl/pica_fog.glsl")
@end
@if(o_wexor_pica_shadow2d)
@include("shaders/opengl/pica_shadow2d.glsl")
@end
void main() {
vec4 texVal0 = vec4(0.0);
vec4 texVal1 = vec4(0.0);
@for(t in 0..2)
@if(o_textures[t])
vec2 texCoord@{t} = vTexCoord@{t};
@if(o_clamp[t][0])
texCoord@{t}.x = clamp(texCoord@{t}.x, 0.0, vTexClampS@{t});
@end
@if(o_clamp[t][1])
texCoord@{t}.y = clamp(texCoord@{t}.y, 0.0, vTexClampT@{t});
@end
texVal@{t} = sampleTexture(uTex@{t}, texCoord@{t}, @{t});
@if(o_masks[t] || o_blend[t])
// The mask selects where the blend texture (or, without one, transparency) replaces the texel; without a
// mask the blend texture covers it by its own alpha.
@if(o_blend[t])
vec4 replacement@{t} = sampleTexture(uTexBlend@{t}, texCoord@{t}, @{t});
@else
vec4 replacement@{t} = vec4(texVal@{t}.rgb, 0.0);
@end
@if(o_masks[t])
float maskAmount@{t} = sampleTexture(uTexMask@{t}, texCoord@{t}, @{t}).a;
@else
float maskAmount@{t} = replacement@{t}.a;
@end
texVal@{t} = mix(texVal@{t}, replacement@{t}, maskAmount@{t});
@end
@end
@end
@for(i in 1..(o_inputs + 1))
@if(o_wexor_pica_shadow2d && i == 1)
@if(o_alpha)
vec4 shadedInput1 = vec4(vInputRaw1.rgb * sampleWexorShadow2d(vWexorShadowTexCoord.xy, vWexorShadowTexCoord.z), vInputRaw1.a);
@else
vec3 shadedInput1 = vInputRaw1 * sampleWexorShadow2d(vWexorShadowTexCoord.xy, vWexorShadowTexCoord.z);
@end
@else
@if(o_alpha)
vec4 shadedInput@{i} = vInputRaw@{i};
@else
vec3 shadedInput@{i} = vInputRaw@{i};
@end
@end
@if(o_pica_texture_env_clamp)
// The PICA's combiner works on bytes.
@if(o_alpha)
vec4 vInput@{i} = picaByteRound(shadedInput@{i});
@else
vec3 vInput@{i} = picaByteRound(shadedInput@{i});
@end
@else
@if(o_alpha)
vec4 vInput@{i} = shadedInput@{i};
@else
vec3 vInput@{i} = shadedInput@{i};
@end
@end
@end
@if(o_alpha)
vec4 texel;
@else
vec3 texel;
@end
@include("shaders/opengl/combiner.cycle0.glsl")
@if(o_2cyc)
// The first cycle's result brought into the range the second cycle expects.
@if(o_pica_texture_env_clamp)
@if(o_alpha)
texel.a = picaByteRound(clamp(texel.a, 0.0, 1.0));
@end
texel.rgb = picaByteRound(clamp(texel.rgb, 0.0, 1.0));
@else
@if(o_alpha)
texel.a = mod(texel.a - (@{if o_c[1][1][2] == SHADER_COMBINED then "-1.01" else "-0.51"}), 2.02) + (@{if o_c[1][1][2] == SHADER_COMBINED then "-1.01" else "-0.51"});
@end
texel.rgb = mod(texel.rgb - vec3(@{if o_c[1][0][2] == SHADER_COMBINED then "-1.01" else "-0.51"}), vec3(2.02)) + vec3(@{if o_c[1][0][2] == SHADER_COMBINED then "-1.01" else "-0.51"});
@end
@include("shaders/opengl/combiner.cycle1.glsl")
@end
@if(o_wexor_pica_texture2_mult_add)
// Texture 2 multiplied by texture 1 and added, as the PICA's third stage does.
texel.rgb = clamp(texel.rgb, 0.0, 1.0);
texel.rgb = clamp(@{texture}(uWexorPicaTex2, vWexorPicaTexCoord2).rgb * texVal1.rgb + texel.rgb, 0.0, 1.0);
@end
@if(o_pica_texture_env_post_multiply && !(o_inputs == 0))
texel.rgb *= vInput1.rgb;
@end
@if(o_pica_texture_env_clamp)
texel = picaByteRound(clamp(texel, 0.0, 1.0));
@else
@if(o_alpha)
texel = clamp(mod(texel - vec4(-0.51), vec4(2.02)) + vec4(-0.51), 0.0, 1.0);
@else
texel = clamp(mod(texel - vec3(-0.51), vec3(2.02)) + vec3(-0.51), 0.0, 1.0);
@end
@end
@if(o_fog)
@if(o_wexor_pica_fog)
texel.rgb = mix(vFog.rgb, texel.rgb, samplePicaFogFactor());
@else
texel.rgb = mix(texel.rgb, vFog.rgb, vFog.a);
@end
@end
@if(o_texture_edge && o_alpha)
if (texel.a > 0.19) texel.a = 1.0; else discard;
@end
@if(o_noise && o_alpha)
texel.a *= floor(clamp(random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + texel.a, 0.0, 1.0));
@end
@if(o_grayscale)
float intensity = (texel.r + texel.g + texel.b) / 3.0;
texel.rgb = mix(texel.rgb, vGrayscaleColor.rgb * intensity, vGrayscaleColor.a);
@end
@if(o_alpha_threshold && o_alpha)
@if(o_wexor_pica_alpha_test)
@include("shaders/opengl/pica_alpha_test.glsl")
@else
if (texel.a < 8.0 / 256.0) discard;
@end
@end
@if(o_invisible && o_alpha)
texel.a = 0.0;
@end
@if(o_alpha)
@{vOutColor} = texel;
@else
@{vOutColor} = vec4(texel, 1.0);
@end
@if(srgb_mode)
@{vOutColor} = fromLinear(@{vOutColor});
@end
@if(o_prim_depth)
gl_FragDepth = prim_depth;
@end
}
