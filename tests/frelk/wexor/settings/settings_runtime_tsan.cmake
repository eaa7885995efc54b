# The settings runtime's concurrency test once more, built with ThreadSanitizer as a program and CTest
# entry of its own: ThreadSanitizer cannot share a binary with the address and undefined-behaviour
# sanitizers, so the settings, texture-pack, engine and platform sources are compiled again for it.
set(settings_tsan_sources)
foreach(settings_tsan_layer frelk_settings frelk_texture_packs vuri_engine wexor_platform)
  get_target_property(settings_tsan_layer_sources ${settings_tsan_layer} SOURCES)
  get_target_property(settings_tsan_layer_dir ${settings_tsan_layer} SOURCE_DIR)
  foreach(settings_tsan_source IN LISTS settings_tsan_layer_sources)
    if(NOT IS_ABSOLUTE "${settings_tsan_source}")
      set(settings_tsan_source "${settings_tsan_layer_dir}/${settings_tsan_source}")
    endif()
    list(APPEND settings_tsan_sources "${settings_tsan_source}")
  endforeach()
endforeach()
list(APPEND settings_tsan_sources
  "${ARG_DIR}/runtime/GraphicsSettingsRuntimeConcurrencyTest.cpp"
  "${ARG_DIR}/support/GraphicsSettingsPorts.cpp")
add_executable(frelk_settings_runtime_tsan ${settings_tsan_sources})

get_target_property(settings_tsan_includes vuri_engine INCLUDE_DIRECTORIES)
get_target_property(settings_tsan_definitions vuri_engine COMPILE_DEFINITIONS)
get_target_property(settings_tsan_links vuri_engine LINK_LIBRARIES)
list(REMOVE_ITEM settings_tsan_links wexor_platform)
target_include_directories(frelk_settings_runtime_tsan PRIVATE ${settings_tsan_includes} "${PROJECT_SOURCE_DIR}")
if(settings_tsan_definitions)
  target_compile_definitions(frelk_settings_runtime_tsan PRIVATE ${settings_tsan_definitions})
endif()
target_link_libraries(frelk_settings_runtime_tsan PRIVATE ${settings_tsan_links} GTest::gtest GTest::gtest_main
  Threads::Threads)

# Replace the inherited sanitizer flags by ThreadSanitizer's.
get_target_property(settings_tsan_options frelk_settings_runtime_tsan COMPILE_OPTIONS)
list(FILTER settings_tsan_options EXCLUDE REGEX "sanitize")
list(APPEND settings_tsan_options -fsanitize=thread -fno-omit-frame-pointer)
set_target_properties(frelk_settings_runtime_tsan PROPERTIES COMPILE_OPTIONS "${settings_tsan_options}"
  LINK_OPTIONS "-fsanitize=thread")

add_test(NAME frelk_settings_runtime_tsan COMMAND frelk_settings_runtime_tsan
  --gtest_filter=GraphicsSettingsRuntimeConcurrencyTest.*)
set_tests_properties(frelk_settings_runtime_tsan PROPERTIES
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
