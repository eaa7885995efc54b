@prism(type=fragment, name=Combiner, version=1.0.0, description=The Metal combiner program, both functions)
// The combiner program of the Metal backend: the vertex and fragment functions in one text. Each vertex
// attribute is declared at the index get_vertex_index answers, then counted by update_floats, which adds it to
// the vertex layout in the same order.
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
#include <metal_stdlib>
using namespace metal;
struct FrameUniforms {
int frameCount;
float noiseScale;
};
// Per-slot filtering flags (texture 0, texture 1, mask 0, mask 1, blend 0, blend 1), then the primitive depth.
struct DrawUniforms {
int textureFiltering[6];
float primDepth;
};
struct VertexInput {
float4 position [[attribute(@{get_vertex_index()})]];
@{update_floats(4)}
@for(t in 0..2)
@if(o_textures[t])
float2 texCoord@{t} [[attribute(@{get_vertex_index()})]];
@{update_floats(2)}
@if(o_clamp[t][0])
float texClampS@{t} [[attribute(@{get_vertex_index()})]];
@{update_floats(1)}
@end
@if(o_clamp[t][1])
float texClampT@{t} [[attribute(@{get_vertex_index()})]];
@{update_floats(1)}
@end
@end
@end
@if(o_fog)
float4 fog [[attribute(@{get_vertex_index()})]];
@{update_floats(4)}
@end
@if(o_grayscale)
float4 grayscale [[attribute(@{get_vertex_index()})]];
@{update_floats(4)}
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
float4 input@{i} [[attribute(@{get_vertex_index()})]];
@{update_floats(4)}
@else
float3 input@{i} [[attribute(@{get_vertex_index()})]];
@{update_floats(3)}
@end
@end
};
struct ProjectedVertex {
float4 position [[position]];
@for(t in 0..2)
@if(o_textures[t])
float2 texCoord@{t};
@if(o_clamp[t][0])
float texClampS@{t};
@end
@if(o_clamp[t][1])
float texClampT@{t};
@end
@end
@end
@if(o_fog)
float4 fog;
@end
@if(o_grayscale)
float4 grayscale;
@end
@for(i in 1..(o_inputs + 1))
@if(o_alpha)
float4 input@{i};
@else
float3 input@{i};
@end
@end
};
vertex ProjectedVertex vertexShader(VertexInput in [[stage_in]]) {
ProjectedVertex out;
out.position = in.position;
@for(t in 0..2)
@if(o_textures[t])
out.texCoord@{t} = in.texCoord@{t};
@if(o_clamp[t][0])
out.texClampS@{t} = in.texClampS@{t};
@end
@if(o_clamp[t][1])
out.texClampT@{t} = in.texClampT@{t};
@end
@end
@end
@if(o_fog)
out.fog = in.fog;
@end
@if(o_grayscale)
out.grayscale = in.grayscale;
@end
@for(i in 1..(o_inputs + 1))
out.input@{i} = in.input@{i};
@end
return out;
}
@include("shaders/metal/combiner.fragment.metal")
