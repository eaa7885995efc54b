# The numeric oracle of the sector model: numpy's Gauss-Legendre rules and scipy's quadrature of the
# sector weight integral, written as JSON at build time. numpy and scipy are Debian's packages
# (scripts/install-deps), so the generator runs with the system's interpreter, whatever python3 comes
# first on the PATH.
set(WEXOR_GI_ORACLE "${CMAKE_CURRENT_BINARY_DIR}/gi_oracle.json")
add_custom_command(OUTPUT "${WEXOR_GI_ORACLE}"
  COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/fixtures/gi/gi_oracle.py" "${WEXOR_GI_ORACLE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tests/fixtures/gi/gi_oracle.py"
  COMMENT "Computing the GI sector model's oracle with numpy and scipy")
target_sources(${target} PRIVATE "${WEXOR_GI_ORACLE}")
target_compile_definitions(${target} PRIVATE WEXOR_TEST_GI_ORACLE="${WEXOR_GI_ORACLE}")
