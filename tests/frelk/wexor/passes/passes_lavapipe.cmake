# The passes on lavapipe with synchronisation validation, in one process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe "PassLavapipe*")
# The screen-space GI provider creates its kernel sets in every case, tens of seconds each under the
# sanitizers: entries of their own, two cases each, beside the others.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_ssgi_lavapipe "PassLavapipeScreenSpaceGi*" SHARDS 7 COST 50)
# The directional shadow pass's environment switch changes the process's environment: its own entry.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe_shadow_switch "DirectionalShadowSwitchLavapipe*")
