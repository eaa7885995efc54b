# The submission queue's concurrency test once more, built with ThreadSanitizer as a program and CTest
# entry of its own: ThreadSanitizer cannot share a binary with the address and undefined-behaviour
# sanitizers, so the PICA, guest and platform sources are compiled again for it.
set(submission_tsan_layers wexor_pica wexor_guest wexor_platform)
set(submission_tsan_sources)
set(submission_tsan_links)
foreach(submission_tsan_layer IN LISTS submission_tsan_layers)
  get_target_property(submission_tsan_layer_links ${submission_tsan_layer} LINK_LIBRARIES)
  list(APPEND submission_tsan_links ${submission_tsan_layer_links})
  get_target_property(submission_tsan_layer_sources ${submission_tsan_layer} SOURCES)
  get_target_property(submission_tsan_layer_dir ${submission_tsan_layer} SOURCE_DIR)
  foreach(submission_tsan_source IN LISTS submission_tsan_layer_sources)
    if(NOT IS_ABSOLUTE "${submission_tsan_source}")
      set(submission_tsan_source "${submission_tsan_layer_dir}/${submission_tsan_source}")
    endif()
    list(APPEND submission_tsan_sources "${submission_tsan_source}")
  endforeach()
endforeach()
list(APPEND submission_tsan_sources
  "${ARG_DIR}/submission/SubmissionConcurrencyTest.cpp"
  "${ARG_DIR}/support/PicaCaptureMemoryFixture.cpp"
  "${ARG_DIR}/support/PicaCommandListBuilder.cpp"
  "${ARG_DIR}/support/PicaFloatEncoders.cpp"
  "${ARG_DIR}/support/PicaRegisterStateBuilder.cpp")
add_executable(pica_submission_tsan ${submission_tsan_sources})

# The layers' outside libraries, not the layers themselves, whose sources are compiled in above.
list(REMOVE_ITEM submission_tsan_links ${submission_tsan_layers})
list(REMOVE_DUPLICATES submission_tsan_links)
target_include_directories(pica_submission_tsan PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(pica_submission_tsan PRIVATE ${submission_tsan_links} GTest::gtest GTest::gtest_main Threads::Threads)

# Replace the inherited sanitizer flags by ThreadSanitizer's.
get_target_property(submission_tsan_options pica_submission_tsan COMPILE_OPTIONS)
list(FILTER submission_tsan_options EXCLUDE REGEX "sanitize")
list(APPEND submission_tsan_options -fsanitize=thread -fno-omit-frame-pointer)
set_target_properties(pica_submission_tsan PROPERTIES COMPILE_OPTIONS "${submission_tsan_options}"
  LINK_OPTIONS "-fsanitize=thread")

add_test(NAME pica_submission_tsan COMMAND pica_submission_tsan --gtest_filter=PicaSubmissionConcurrency.*)
set_tests_properties(pica_submission_tsan PROPERTIES
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
