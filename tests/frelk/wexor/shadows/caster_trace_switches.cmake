# The caster stability trace's switches are read once per process: one entry per value, each telling the
# case what the trace and world switches must read (WEXOR_EXPECTED_TRACE: trace digit, world digit).
set(_trace_filter "ShadowCasterTraceSwitches.EachEntryFollowsItsVariables")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_one "${_trace_filter}"
  ENVIRONMENT "KESTROWE_SHADOW_CASTER_TRACE=1;KESTROWE_SHADOW_CASTER_TRACE_WORLD=yes;WEXOR_EXPECTED_TRACE=11")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_yes "${_trace_filter}"
  ENVIRONMENT "KESTROWE_SHADOW_CASTER_TRACE=yes;KESTROWE_SHADOW_CASTER_TRACE_WORLD=0;WEXOR_EXPECTED_TRACE=10")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_zero "${_trace_filter}"
  ENVIRONMENT "KESTROWE_SHADOW_CASTER_TRACE=0;KESTROWE_SHADOW_CASTER_TRACE_WORLD=00;WEXOR_EXPECTED_TRACE=00")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_double_zero "${_trace_filter}"
  ENVIRONMENT "KESTROWE_SHADOW_CASTER_TRACE=00;WEXOR_EXPECTED_TRACE=00")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_empty "${_trace_filter}"
  ENVIRONMENT "KESTROWE_SHADOW_CASTER_TRACE=;KESTROWE_SHADOW_CASTER_TRACE_WORLD=;WEXOR_EXPECTED_TRACE=00")
wexor_add_isolated_test(frelk_shadows_tests frelk_shadow_caster_trace_switch_unset "${_trace_filter}"
  ENVIRONMENT "WEXOR_EXPECTED_TRACE=00")
