# The passes on lavapipe with synchronisation validation, with lavapipe as the only driver: over a hundred
# cases, a minute alone, so four shards.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe "PassLavapipe*" SHARDS 4 COST 40)
# The screen-space GI provider creates its kernel sets in every case, some cases three times: about an
# entry per case, beside the others. With the kernels' SPIR-V and llvmpipe's compiled kernels in the
# shared shader cache, a creation is lavapipe's own translation of the gather kernel, 2 to 7 s by the
# machine's load (it had been 10 s and more of compiling before), and the longest entry took 24 s alone.
# On an empty cache every entry would compile the same kernels itself at once: one case that creates the
# kernels and dispatches them fills the cache first, and the other thirteen cases, an entry each, follow.
# The GI kernel entries' warm-up compiles the same gather kernels, so this one starts after it: on an empty
# cache it took 29 s alone and 10 s after that one (60 s under a full run's load beside it).
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_ssgi_lavapipe "PassLavapipeScreenSpaceGi*" SHARDS 13 COST 25
  WARM_UP "PassLavapipeScreenSpaceGi.ExecuteRunsTheAdapterAndThePassWithACameraCutWithoutHistory"
  WARM_UP_AFTER frelk_gi_lavapipe)
# The directional shadow pass's environment switch changes the process's environment: its own entry.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe_shadow_switch "DirectionalShadowSwitchLavapipe*")
# The caster stability trace's switches are read once per process: the pass's trace in two entries of
# its own, without and with ownerless draws.
wexor_add_isolated_test(frelk_passes_tests frelk_passes_lavapipe_caster_trace "PassLavapipeCasterTrace*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};KESTROWE_SHADOW_CASTER_TRACE=1;KESTROWE_SHADOW_CASTER_TRACE_WARMUP=0")
wexor_add_isolated_test(frelk_passes_tests frelk_passes_lavapipe_caster_trace_world "PassLavapipeCasterTrace*"
  ENVIRONMENT "${WEXOR_LAVAPIPE_ENVIRONMENT};KESTROWE_SHADOW_CASTER_TRACE=1;KESTROWE_SHADOW_CASTER_TRACE_WARMUP=0;KESTROWE_SHADOW_CASTER_TRACE_WORLD=1")
