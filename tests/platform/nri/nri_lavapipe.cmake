# The stand-in on lavapipe, in one process with lavapipe as the only driver.
wexor_add_lavapipe_test(nri_tests nri_lavapipe "NriLavapipe*")
