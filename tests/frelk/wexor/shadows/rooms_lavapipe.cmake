# The room shadow shell vertex shader compiled through shaderc and spirv-val, and drawn on lavapipe in a
# process with lavapipe as the only driver.
target_link_libraries(frelk_shadows_tests PRIVATE wexor_test_vulkan)
wexor_add_lavapipe_test(frelk_shadows_tests frelk_room_shadow_shell_lavapipe "RoomShadowShellLavapipe.*")
