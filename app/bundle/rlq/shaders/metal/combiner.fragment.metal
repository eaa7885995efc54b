@prism(type=fragment, name=Combiner fragment function, version=1.0.0, description=Included by default.shader.metal)
// A hash of the fragment position and frame in 0..1.
float random(float3 value) {
float seed = dot(sin(value), float3(12.9898, 78.233, 37.719));
return fract(sin(seed) * 143758.5453);
}
// The range wrap of the combiner's arithmetic: value - size * floor(value / size), as GLSL's mod.
float wrapRange(float value, float low, float size) {
return value - low - size * floor((value - low) / size) + low;
}
float3 wrapRange(float3 value, float low, float size) {
return value - low - size * floor((value - low) / size) + low;
}
float4 wrapRange(float4 value, float low, float size) {
return value - low - size * floor((value - low) / size) + low;
}
float picaByteRound(float value) {
return round(value * 255.0) * (1.0 / 255.0);
}
float3 picaByteRound(float3 value) {
return round(value * 255.0) * (1.0 / 255.0);
}
float4 picaByteRound(float4 value) {
return round(value * 255.0) * (1.0 / 255.0);
}
@if(o_textures[0] || o_textures[1])
// Three samples of the nearest texels, weighted by the position inside their triangle.
float4 filterThreePoint(texture2d<float> tex, sampler smp, float2 coordinate) {
float2 size = float2(float(tex.get_width()), float(tex.get_height()));
float2 offset = fract(coordinate * size - float2(0.5));
offset -= step(1.0, offset.x + offset.y);
float4 c0 = tex.sample(smp, coordinate - offset / size);
float4 c1 = tex.sample(smp, coordinate - float2(offset.x - sign(offset.x), offset.y) / size);
float4 c2 = tex.sample(smp, coordinate - float2(offset.x, offset.y - sign(offset.y)) / size);
return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);
}
float4 sampleTexture(texture2d<float> tex, sampler smp, float2 coordinate, int filtering) {
@if(o_three_point_filtering)
if (filtering == @{FILTER_THREE_POINT}) {
return filterThreePoint(tex, smp, coordinate);
}
@end
return tex.sample(smp, coordinate);
}
@end
@if(o_prim_depth)
// The primitive depth replaces the fragment's depth.
struct FragmentOutput {
float4 color [[color(0)]];
float depth [[depth(any)]];
};
fragment FragmentOutput fragmentShader(
@else
fragment float4 fragmentShader(
@end
ProjectedVertex in [[stage_in]], constant FrameUniforms& frameUniforms [[buffer(0)]],
constant DrawUniforms& drawUniforms [[buffer(1)]]
@for(t in 0..2)
@if(o_textures[t])
, texture2d<float> uTex@{t} [[texture(@{t})]], sampler uTexSampler@{t} [[sampler(@{t})]]
@if(o_masks[t])
, texture2d<float> uTexMask@{t} [[texture(@{t + 2})]], sampler uTexMaskSampler@{t} [[sampler(@{t + 2})]]
@end
@if(o_blend[t])
, texture2d<float> uTexBlend@{t} [[texture(@{t + 4})]], sampler uTexBlendSampler@{t} [[sampler(@{t + 4})]]
@end
@end
@end
) {
float4 texVal0 = float4(0.0);
float4 texVal1 = float4(0.0);
@for(t in 0..2)
@if(o_textures[t])
float2 texCoord@{t} = in.texCoord@{t};
@if(o_clamp[t][0])
texCoord@{t}.x = clamp(texCoord@{t}.x, 0.0, in.texClampS@{t});
@end
@if(o_clamp[t][1])
texCoord@{t}.y = clamp(texCoord@{t}.y, 0.0, in.texClampT@{t});
@end
texVal@{t} = sampleTexture(uTex@{t}, uTexSampler@{t}, texCoord@{t}, drawUniforms.textureFiltering[@{t}]);
@if(o_masks[t] || o_blend[t])
// The mask selects where the blend texture (or, without one, transparency) replaces the texel; without a
// mask the blend texture covers it by its own alpha.
@if(o_blend[t])
float4 replacement@{t} = sampleTexture(uTexBlend@{t}, uTexBlendSampler@{t}, texCoord@{t}, drawUniforms.textureFiltering[@{t + 4}]);
@else
float4 replacement@{t} = float4(texVal@{t}.xyz, 0.0);
@end
@if(o_masks[t])
float maskAmount@{t} = sampleTexture(uTexMask@{t}, uTexMaskSampler@{t}, texCoord@{t}, drawUniforms.textureFiltering[@{t + 2}]).w;
@else
float maskAmount@{t} = replacement@{t}.w;
@end
texVal@{t} = mix(texVal@{t}, replacement@{t}, maskAmount@{t});
@end
@end
@end
@if(o_alpha)
float4 texel;
@else
float3 texel;
@end
@include("shaders/metal/combiner.cycle0.metal")
@if(o_2cyc)
// The first cycle's result brought into the range the second cycle expects.
@if(o_pica_texture_env_clamp)
@if(o_alpha)
texel.w = picaByteRound(clamp(texel.w, 0.0, 1.0));
@end
texel.xyz = picaByteRound(clamp(texel.xyz, 0.0, 1.0));
@else
@if(o_alpha)
texel.w = wrapRange(texel.w, @{if o_c[1][1][2] == SHADER_COMBINED then "-1.01" else "-0.51"}, 2.02);
@end
texel.xyz = wrapRange(texel.xyz, @{if o_c[1][0][2] == SHADER_COMBINED then "-1.01" else "-0.51"}, 2.02);
@end
@include("shaders/metal/combiner.cycle1.metal")
@end
@if(o_pica_texture_env_clamp)
texel = picaByteRound(clamp(texel, 0.0, 1.0));
@else
texel = clamp(wrapRange(texel, -0.51, 2.02), 0.0, 1.0);
@end
@if(o_fog)
texel.xyz = mix(texel.xyz, in.fog.xyz, in.fog.w);
@end
@if(o_texture_edge && o_alpha)
if (texel.w > 0.19) {
texel.w = 1.0;
} else {
discard_fragment();
}
@end
@if(o_noise && o_alpha)
texel.w *= floor(clamp(random(float3(floor(in.position.xy * frameUniforms.noiseScale), float(frameUniforms.frameCount))) + texel.w, 0.0, 1.0));
@end
@if(o_grayscale)
float intensity = (texel.x + texel.y + texel.z) / 3.0;
texel.xyz = mix(texel.xyz, in.grayscale.xyz * intensity, in.grayscale.w);
@end
@if(o_alpha_threshold && o_alpha)
if (texel.w < 8.0 / 256.0) {
discard_fragment();
}
@end
@if(o_invisible && o_alpha)
texel.w = 0.0;
@end
@if(o_alpha)
float4 color = texel;
@else
float4 color = float4(texel, 1.0);
@end
@if(o_prim_depth)
FragmentOutput output;
output.color = color;
output.depth = drawUniforms.primDepth;
return output;
@else
return color;
@end
}
