wexor_add_isolated_test(${target} tools_pcm_dump_full_disk "StereoPcm16WaveTest.AFullDiskFailsTheDumpAndKeepsTheOldFile")
# The screenshot tests read back the recording rendering API with a gradient readback of their own.
target_link_libraries(${target} PRIVATE frelk_test_support)
# The scenario bootstrap runs over a real guest process with the guest tests' process fixture.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/guest/process/support/ProcessFixture.cpp")
# The bootstrap's guest calls over the scripted title module, in a CTest entry of their own since the module
# loads once per process; the module's handle and the game tests' guest image come along.
if(NOT WEXOR_TSAN)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/game/support/ScriptedModuleHandle.cpp"
    "${PROJECT_SOURCE_DIR}/tests/game/support/GuestImageBuilder.cpp")
  add_dependencies(${target} fixture_module_scripted)
  wexor_add_isolated_test(${target} tools_scripted_scenario "ScriptedModuleScenarioBootstrap.*"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
endif()
# The runtime profile section reads a real submission queue over the PICA tests' capture fixture.
target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCaptureMemoryFixture.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaCommandListBuilder.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaFloatEncoders.cpp"
  "${PROJECT_SOURCE_DIR}/tests/pica/support/PicaRegisterStateBuilder.cpp")
