# The GUI host's tests read the generated GUI resource files.
add_dependencies(${target} fixture_gui_resources)
target_compile_definitions(${target} PRIVATE WEXOR_GUI_RESOURCE_DIR="${WEXOR_GUI_RESOURCE_DIR}")
# Debian's ImGui OpenGL 3 renderer draws the GUI into real SDL windows for the pixel tests.
target_link_libraries(${target} PRIVATE wexor_imgui_opengl3)
