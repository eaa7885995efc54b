# The passes on lavapipe with synchronisation validation, in one process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_passes_tests frelk_passes_lavapipe "PassLavapipe*")
