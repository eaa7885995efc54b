@prism(type=fragment, name=PICA fog table, version=1.0.0)
// The PICA fog table: 128 words of an 11-bit value and a 13-bit signed difference to the next entry, indexed
// by depth.
float decodePicaFogValue(in uint word) {
return float((word >> 13) & 0x7FFu) / 2048.0;
}
float decodePicaFogDiff(in uint word) {
uint raw = word & 0x1FFFu;
uint encoded = raw < 4096u ? raw + 4096u : raw - 4096u;
return float(encoded) / 2048.0 - 2.0;
}
float samplePicaFogFactor() {
float depth = clamp(gl_FragCoord.z, 0.0, 1.0);
float position = (wexor_pica_fog_flip != 0 ? 1.0 - depth : depth) * 128.0;
float base = clamp(floor(position), 0.0, 127.0);
uint word = wexor_pica_fog_lut[int(base)];
return clamp(decodePicaFogValue(word) + decodePicaFogDiff(word) * (position - base), 0.0, 1.0);
}
