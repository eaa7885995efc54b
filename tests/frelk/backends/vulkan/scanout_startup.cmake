# The NRI scanout at the backend's start-up on lavapipe under X, one process per entry.
foreach(entry IN ITEMS "frelk_vulkan_nri_scanout_startup|NriPicaScanoutStartupTest.ComesUpOnLavapipe"
    "frelk_vulkan_nri_scanout_switch|NriPicaScanoutStartupTest.SwitchedOffLogsItsReason")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 filter)
  wexor_add_lavapipe_test(frelk_vulkan_tests ${name} ${filter})
endforeach()
