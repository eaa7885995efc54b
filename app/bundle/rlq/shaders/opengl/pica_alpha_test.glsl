@prism(type=fragment, name=PICA alpha test, version=1.0.0)
// The PICA alpha test: function and reference from the draw; without it, the fixed coverage threshold.
if (wexor_pica_alpha_test_enabled != 0) {
int alphaU8 = int(clamp(texel.a, 0.0, 1.0) * 255.0);
bool alphaPass = false;
switch (wexor_pica_alpha_test_func) {
case 1: alphaPass = true; break;
case 2: alphaPass = alphaU8 == wexor_pica_alpha_test_ref; break;
case 3: alphaPass = alphaU8 != wexor_pica_alpha_test_ref; break;
case 4: alphaPass = alphaU8 < wexor_pica_alpha_test_ref; break;
case 5: alphaPass = alphaU8 <= wexor_pica_alpha_test_ref; break;
case 6: alphaPass = alphaU8 > wexor_pica_alpha_test_ref; break;
case 7: alphaPass = alphaU8 >= wexor_pica_alpha_test_ref; break;
default: alphaPass = false; break;
}
if (!alphaPass) discard;
} else if (texel.a < 8.0 / 256.0) {
discard;
}
