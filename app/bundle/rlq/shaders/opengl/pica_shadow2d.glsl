@prism(type=fragment, name=PICA shadow texture, version=1.0.0)
// Shadow2D: the shadow texture holds 24 bits of depth and 8 of intensity per texel; four taps compared
// against the fragment's depth are filtered bilinearly.
float compareWexorShadow2d(in uint pixel, in uint z) {
uint depth24 = pixel >> 8;
uint alpha8 = pixel & 0xFFu;
return depth24 <= z ? 0.0 : float(alpha8) / 255.0;
}
float sampleWexorShadow2dTap(in ivec2 position, in uint z) {
ivec2 size = textureSize(uWexorShadow2d, 0);
if (position.x < 0 || position.y < 0 || position.x >= size.x || position.y >= size.y) {
return 1.0;
}
return compareWexorShadow2d(texelFetch(uWexorShadow2d, position, 0).r, z);
}
vec3 sampleWexorShadow2d(in vec2 uv, in float w) {
if (wexor_shadow2d_orthographic == 0) {
uv /= w;
}
uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - wexor_shadow2d_texture_bias));
vec2 coordinate = vec2(textureSize(uWexorShadow2d, 0)) * uv - 0.5;
vec2 base = floor(coordinate);
vec2 factor = coordinate - base;
ivec2 origin = ivec2(base);
vec4 samples = vec4(sampleWexorShadow2dTap(origin, z), sampleWexorShadow2dTap(origin + ivec2(1, 0), z),
sampleWexorShadow2dTap(origin + ivec2(0, 1), z), sampleWexorShadow2dTap(origin + ivec2(1, 1), z));
vec2 vertical = mix(samples.xy, samples.zw, factor.y);
float value = mix(vertical.x, vertical.y, factor.x);
if (wexor_shadow2d_invert != 0) {
value = 1.0 - value;
}
return vec3(value);
}
