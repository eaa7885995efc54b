# The interop context once made g++ 12 warn of an overflow at -O2 only (-Wstringop-overflow, from the
# optimiser): compiled here as the release preset compiles it, warnings fail the entry.
add_test(NAME frelk_nri_release_warnings
  COMMAND python3 "${PROJECT_SOURCE_DIR}/tests/support/release_warnings.py" "${PROJECT_BINARY_DIR}/compile_commands.json"
          "${PROJECT_SOURCE_DIR}/engine/runtime/duomar_recomp/src/frelk/wexor/nri/NriInteropContext.cpp")
