# The upscaler passes and the interop context's upscaler paths on lavapipe with synchronisation validation,
# in one process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_upscalers_tests frelk_upscalers_lavapipe "UpscalerLavapipe*")
