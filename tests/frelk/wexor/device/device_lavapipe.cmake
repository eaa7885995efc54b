# The depth format choice on lavapipe, in a process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_device_tests frelk_device_depth_format_lavapipe "PicaDepthFormatLavapipe.*")
