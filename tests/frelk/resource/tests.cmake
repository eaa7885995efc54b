# The texture factories read the generated GUI resource files.
add_dependencies(${target} fixture_gui_resources)
target_compile_definitions(${target} PRIVATE WEXOR_GUI_RESOURCE_DIR="${WEXOR_GUI_RESOURCE_DIR}")
