# shaderc as the renderer compiles GLSL with it at run time. Debian's shared libshaderc expects the program
# to carry a glslang of its own build; the static shaderc_combined links cleanly against the packaged static
# glslang and SPIRV-Tools libraries instead, which must follow it on the link line: every user links the
# one target `wexor_shaderc` rather than repeating the list.
pkg_check_modules(SHADERC REQUIRED IMPORTED_TARGET GLOBAL shaderc_combined)
find_package(SPIRV-Tools REQUIRED)
find_package(SPIRV-Tools-opt REQUIRED)
find_package(SPIRV-Tools-link REQUIRED)
find_package(glslang REQUIRED)
add_library(wexor_shaderc INTERFACE)
target_link_libraries(wexor_shaderc INTERFACE PkgConfig::SHADERC glslang::SPIRV glslang::glslang SPIRV-Tools-opt
  SPIRV-Tools-static)
