# The GUI host's tests read the generated GUI resource files.
add_dependencies(${target} fixture_gui_resources)
target_compile_definitions(${target} PRIVATE WEXOR_GUI_RESOURCE_DIR="${WEXOR_GUI_RESOURCE_DIR}")
# Debian's ImGui OpenGL 3 renderer draws the GUI into real SDL windows for the pixel tests.
target_link_libraries(${target} PRIVATE wexor_imgui_opengl3)
# The GUI drawn through Mesa's GL driver: its own process, without the leak check (the driver leaves
# allocations of a module it has unloaded at exit).
wexor_add_isolated_test(${target} vuri_gui_pixels "GuiPixelsTest.*" ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
