# The interop context on lavapipe with synchronisation validation, in one process with lavapipe as the
# only driver.
wexor_add_lavapipe_test(frelk_nri_tests frelk_nri_interop_lavapipe "NriInteropLavapipe*")
