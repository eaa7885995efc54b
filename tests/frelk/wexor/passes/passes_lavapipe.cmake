# The passes on lavapipe with synchronisation validation, in one process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe "PassLavapipe*")
# The directional shadow pass's environment switch changes the process's environment: its own entry.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe_shadow_switch "DirectionalShadowSwitchLavapipe*")
