# The resource manager's concurrency tests once more, built with ThreadSanitizer as a program and CTest
# entry of its own: ThreadSanitizer cannot share a binary with the address and undefined-behaviour
# sanitizers, so the engine and platform sources are compiled again for it.
set(resource_tsan_sources)
foreach(resource_tsan_layer vuri_engine wexor_platform)
  get_target_property(resource_tsan_layer_sources ${resource_tsan_layer} SOURCES)
  get_target_property(resource_tsan_layer_dir ${resource_tsan_layer} SOURCE_DIR)
  foreach(resource_tsan_source IN LISTS resource_tsan_layer_sources)
    if(NOT IS_ABSOLUTE "${resource_tsan_source}")
      set(resource_tsan_source "${resource_tsan_layer_dir}/${resource_tsan_source}")
    endif()
    list(APPEND resource_tsan_sources "${resource_tsan_source}")
  endforeach()
endforeach()
list(APPEND resource_tsan_sources
  "${ARG_DIR}/resource/ResourceConcurrencyTest.cpp"
  "${ARG_DIR}/resource/PriorityThreadPoolTest.cpp"
  "${ARG_DIR}/resource/support/ResourceTestEnvironment.cpp")
add_executable(vuri_resource_tsan ${resource_tsan_sources})

get_target_property(resource_tsan_includes vuri_engine INCLUDE_DIRECTORIES)
get_target_property(resource_tsan_definitions vuri_engine COMPILE_DEFINITIONS)
get_target_property(resource_tsan_links vuri_engine LINK_LIBRARIES)
list(REMOVE_ITEM resource_tsan_links wexor_platform)
target_include_directories(vuri_resource_tsan PRIVATE ${resource_tsan_includes})
if(resource_tsan_definitions)
  target_compile_definitions(vuri_resource_tsan PRIVATE ${resource_tsan_definitions})
endif()
target_link_libraries(vuri_resource_tsan PRIVATE ${resource_tsan_links} GTest::gtest GTest::gtest_main Threads::Threads)

# Replace the inherited sanitizer flags by ThreadSanitizer's.
get_target_property(resource_tsan_options vuri_resource_tsan COMPILE_OPTIONS)
list(FILTER resource_tsan_options EXCLUDE REGEX "sanitize")
list(APPEND resource_tsan_options -fsanitize=thread -fno-omit-frame-pointer)
set_target_properties(vuri_resource_tsan PROPERTIES COMPILE_OPTIONS "${resource_tsan_options}"
  LINK_OPTIONS "-fsanitize=thread")

add_test(NAME vuri_resource_tsan COMMAND vuri_resource_tsan --gtest_filter=ResourceConcurrencyTest.*:PriorityThreadPoolTest.*)
set_tests_properties(vuri_resource_tsan PROPERTIES
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
