@prism(type=fragment, name=Combiner, version=1.0.0, description=The OpenGL combiner program, both stages)
@{GLSL_VERSION}
// The combiner program of the OpenGL backend. "VERTEX_SHADER" selects the stage; both stages share the
// varying names, so one text keeps them in step.
//
// Authoring templates: these traps are the language's, on purpose, and templates must write around them.
// - Identifiers beginning "in", "if", "else", "then", "true" or "false" are split into a keyword and the rest
//   ("index" reads as "in dex"); only words beginning "include" are spared.
// - "*" binds more weakly than "+", and "in" and ".." bind more strongly than either: "2 * 3 + 1" is 8, and a
//   loop bound that is a sum needs parentheses: `i in 0..(n + 1)`.
// - The character right after "}", after "@@end" and after an unknown directive name is not examined: in
//   "@@{a}@@{b}" the second substitution stays literal text, and "@@end" followed by a line feed eats that feed.
// - Strings cannot be compared; there is no unary minus (write "0 - 1"); a condition holds only for the int 1.
//
// Every failure is a prism::SyntaxError or prism::RuntimeError (or the standard errors the expression parser
// and the value type name). Bounds no real template comes near keep bad text from running away: more than
// 64 includes in one parse or a body beyond 1 MiB ("Too many includes from" and the path), blocks nested more
// than 256 deep ("Blocks nested too deeply"), a loop of more than 65,536 passes or a rendering of more than
// 2^20 passes in all ("Range too large"), and an output beyond 16 MiB ("Output too large").
@if(VERTEX_SHADER)
// Attributes in the order the backend points them; each update_floats call adds that attribute's floats to
// the vertex stride.
@{attr} vec4 aVtxPos;
@for(t in 0..2)
@if(o_textures[t])
@{attr} vec2 aTexCoord@{t};
@{out} vec2 vTexCoord@{t};
@{update_floats(2)}
@if(o_clamp[t][0])
@{attr} float aTexClampS@{t};
@{out} float vTexClampS@{t};
@{update_floats(1)}
@end
@if(o_clamp[t][1])
@{attr} float aTexClampT@{t};
@{out} float vTexClampT@{t};
@{update_floats(1)}
@end
@end
@end
@if(o_wexor_pica_texture2_mult_add)
@{attr} vec2 aWexorPicaTexCoord2;
@{out} vec2 vWexorPicaTexCoord2;
@{update_floats(2)}
@end
@if(o_fog)
@{attr} vec4 aFog;
@{out} vec4 vFog;
@{update_floats(4)}
@end
@if(o_grayscale)
@{attr} vec4 aGrayscaleColor;
@{out} vec4 vGrayscaleColor;
@{update_floats(4)}
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
@{attr} vec4 aInput@{i};
@{out} vec4 vInputRaw@{i};
@{update_floats(4)}
@else
@{attr} vec3 aInput@{i};
@{out} vec3 vInputRaw@{i};
@{update_floats(3)}
@end
@end
@if(o_wexor_pica_shadow2d)
@{attr} vec3 aWexorShadowTexCoord;
@{out} vec3 vWexorShadowTexCoord;
@{update_floats(3)}
@end
@if(o_wexor_native_transform)
// Positions of native draws arrive in model space.
uniform mat4 uWexorModelViewProjection;
@end
void main() {
@if(o_wexor_native_transform)
gl_Position = uWexorModelViewProjection * aVtxPos;
@else
gl_Position = aVtxPos;
@end
@for(t in 0..2)
@if(o_textures[t])
vTexCoord@{t} = aTexCoord@{t};
@if(o_clamp[t][0])
vTexClampS@{t} = aTexClampS@{t};
@end
@if(o_clamp[t][1])
vTexClampT@{t} = aTexClampT@{t};
@end
@end
@end
@if(o_wexor_pica_texture2_mult_add)
vWexorPicaTexCoord2 = aWexorPicaTexCoord2;
@end
@if(o_fog)
vFog = aFog;
@end
@if(o_grayscale)
vGrayscaleColor = aGrayscaleColor;
@end
@for(i in 1..(o_inputs + 1))
vInputRaw@{i} = aInput@{i};
@end
@if(o_wexor_pica_shadow2d)
vWexorShadowTexCoord = aWexorShadowTexCoord;
@end
}
@else
@include("shaders/opengl/combiner.fragment.glsl")
@end
