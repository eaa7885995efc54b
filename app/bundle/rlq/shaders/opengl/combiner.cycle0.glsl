@prism(type=fragment, name=First combiner cycle, version=1.0.0)
@if((!o_alpha) || o_color_alpha_same[0])
texel = @{append_formula(o_c[0], o_do_single[0][0], o_do_multiply[0][0], o_do_mix[0][0], o_alpha, false, o_alpha, true)};
@else
texel = vec4(@{append_formula(o_c[0], o_do_single[0][0], o_do_multiply[0][0], o_do_mix[0][0], false, false, o_alpha, true)}, @{append_formula(o_c[0], o_do_single[0][1], o_do_multiply[0][1], o_do_mix[0][1], true, true, o_alpha, true)});
@end
