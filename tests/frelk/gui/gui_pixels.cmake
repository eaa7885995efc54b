# The renderer GUI drawn through the SDL2 backend's OpenGL window and Debian's ImGui OpenGL 3 renderer:
# its own process, without the leak check (Mesa's driver leaves allocations of an unloaded module).
wexor_add_isolated_test(${target} frelk_gui_pixels "RastelGuiPixelsTest.*" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
