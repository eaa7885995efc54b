# The writer tests compare with the documents the fixture generator writes into the build tree.
add_dependencies(${target} fixture_settings_documents)
target_compile_definitions(${target} PRIVATE WEXOR_SETTINGS_FIXTURE_DIR="${WEXOR_SETTINGS_FIXTURE_DIR}")
