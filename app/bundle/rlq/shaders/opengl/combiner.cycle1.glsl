@prism(type=fragment, name=Second combiner cycle, version=1.0.0)
@if((!o_alpha) || o_color_alpha_same[1])
texel = @{append_formula(o_c[1], o_do_single[1][0], o_do_multiply[1][0], o_do_mix[1][0], o_alpha, false, o_alpha, false)};
@else
texel = vec4(@{append_formula(o_c[1], o_do_single[1][0], o_do_multiply[1][0], o_do_mix[1][0], false, false, o_alpha, false)}, @{append_formula(o_c[1], o_do_single[1][1], o_do_multiply[1][1], o_do_mix[1][1], true, true, o_alpha, false)});
@end
