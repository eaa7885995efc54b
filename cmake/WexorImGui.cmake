# Dear ImGui as Debian packages it (libimgui-dev, version 1.86): the core library from the package's
# archive, and the SDL2 and OpenGL 3 backends compiled from the sources the package ships beside its
# examples, so they build with our flags and sanitizers. The newer calls the GUI uses over this version
# are in vuri/window/gui/ImGuiCompat.h. The package's Vulkan backend binds only its font texture; the
# Vulkan renderer draws the overlay with its own (frelk/backends/vulkan/imgui), under the same function
# names, so the package's must never be linked beside it.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
if(NOT IMGUI_VERSION VERSION_EQUAL 1.86)
  message(FATAL_ERROR "Dear ImGui 1.86 is required (libimgui-dev); found ${IMGUI_VERSION}")
endif()
pkg_get_variable(IMGUI_PREFIX imgui prefix)
set(WEXOR_IMGUI_BACKEND_SOURCES "${IMGUI_PREFIX}/share/doc/libimgui-dev/examples/backends")
# The interface library every ImGui user links; the backends' headers live in the package's "backends".
add_library(wexor_imgui INTERFACE)
target_link_libraries(wexor_imgui INTERFACE PkgConfig::IMGUI)
target_include_directories(wexor_imgui INTERFACE "${IMGUI_INCLUDEDIR}/backends")

# One static library per backend, from the package's source of that backend.
function(wexor_add_imgui_backend target source)
  set(path "${WEXOR_IMGUI_BACKEND_SOURCES}/${source}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "libimgui-dev does not ship the backend source ${path}")
  endif()
  add_library(${target} STATIC "${path}")
  target_link_libraries(${target} PUBLIC wexor_imgui ${ARGN})
  # The package's sources are not ours to keep warning-free.
  target_compile_options(${target} PRIVATE -w)
endfunction()

wexor_add_imgui_backend(wexor_imgui_sdl2 imgui_impl_sdl.cpp PkgConfig::SDL2)
# The OpenGL 3 backend loads the GL library itself at run time.
wexor_add_imgui_backend(wexor_imgui_opengl3 imgui_impl_opengl3.cpp ${CMAKE_DL_LIBS})
# Its function loader fills a table of 53 pointers from 54 names, writing the last one through the
# union's larger member: inside the union, but outside the array the bounds check knows.
target_compile_options(wexor_imgui_opengl3 PRIVATE -fno-sanitize=bounds)

# Fonts the GUI carries in the binary, from Debian's font packages; their sizes are part of what the GUI
# was laid out with, so another release of a font stops the configuration.
find_file(WEXOR_FONT_INTERFACE_REGULAR NAMES LiberationSans-Regular.ttf
  PATH_SUFFIXES share/fonts/truetype/liberation REQUIRED)
find_file(WEXOR_FONT_INTERFACE_BOLD NAMES LiberationSans-Bold.ttf PATH_SUFFIXES share/fonts/truetype/liberation REQUIRED)
find_file(WEXOR_FONT_ICONS NAMES fontawesome-webfont.ttf PATH_SUFFIXES share/fonts/truetype/font-awesome REQUIRED)
foreach(font_check IN ITEMS "WEXOR_FONT_INTERFACE_REGULAR=139512" "WEXOR_FONT_INTERFACE_BOLD=137052")
  string(REPLACE "=" ";" font_check "${font_check}")
  list(GET font_check 0 font_variable)
  list(GET font_check 1 font_expected)
  file(SIZE "${${font_variable}}" font_size)
  if(NOT font_size EQUAL font_expected)
    message(FATAL_ERROR "font ${${font_variable}} has ${font_size} bytes, expected ${font_expected} (fonts-liberation 1.07.4)")
  endif()
endforeach()

# The three fonts as one library of generated sources (see EmbedFile.cmake): the interface fonts in
# SolvaneFrontend, the icon font in Vuri.
add_library(wexor_gui_fonts STATIC)
foreach(font_embed IN ITEMS "WEXOR_FONT_INTERFACE_REGULAR=SolvaneFrontend=InterfaceFont"
                            "WEXOR_FONT_INTERFACE_BOLD=SolvaneFrontend=InterfaceBold" "WEXOR_FONT_ICONS=Vuri=IconFont")
  string(REPLACE "=" ";" font_embed "${font_embed}")
  list(GET font_embed 0 font_variable)
  list(GET font_embed 1 font_namespace)
  list(GET font_embed 2 font_name)
  set(font_output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${font_name}.cpp")
  add_custom_command(
    OUTPUT "${font_output}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${${font_variable}} -DOUTPUT=${font_output} -DNAMESPACE=${font_namespace}
            -DNAME=${font_name} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    DEPENDS "${${font_variable}}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${${font_variable}}"
    VERBATIM)
  target_sources(wexor_gui_fonts PRIVATE "${font_output}")
endforeach()
# Constant data only: built without sanitizers, so binaries built with another sanitizer (the
# ThreadSanitizer test program) can link it too.
get_target_property(font_options wexor_gui_fonts COMPILE_OPTIONS)
if(font_options)
  list(FILTER font_options EXCLUDE REGEX "sanitize")
  set_target_properties(wexor_gui_fonts PROPERTIES COMPILE_OPTIONS "${font_options}")
endif()

# The program's artwork (the setup window and the start-up screen show it): a PNG drawn by a generator of
# our own at build time, embedded like the fonts as SolvaneFrontend::VelloruArtwork.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(artwork_png "${CMAKE_CURRENT_BINARY_DIR}/embedded/VelloruArtwork.png")
set(artwork_source "${CMAKE_CURRENT_BINARY_DIR}/embedded/VelloruArtwork.cpp")
add_custom_command(
  OUTPUT "${artwork_png}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/artwork/generate_artwork.py" "${artwork_png}"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/artwork/generate_artwork.py"
  COMMENT "Drawing the artwork"
  VERBATIM)
add_custom_command(
  OUTPUT "${artwork_source}"
  COMMAND "${CMAKE_COMMAND}" -DINPUT=${artwork_png} -DOUTPUT=${artwork_source} -DNAMESPACE=SolvaneFrontend
          -DNAME=VelloruArtwork -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
  DEPENDS "${artwork_png}" "${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake"
  COMMENT "Embedding the artwork"
  VERBATIM)
target_sources(wexor_gui_fonts PRIVATE "${artwork_source}")
