# The writer tests compare with the documents the fixture generator writes into the build tree; the
# preset tests hand documents to the checking scripts beside the generator.
add_dependencies(${target} fixture_settings_documents)
target_compile_definitions(${target} PRIVATE WEXOR_SETTINGS_FIXTURE_DIR="${WEXOR_SETTINGS_FIXTURE_DIR}"
  WEXOR_SETTINGS_SCRIPT_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/settings"
  WEXOR_SETTINGS_PYTHON="${WEXOR_SETTINGS_PYTHON}")
