# Title-module loader and fixture modules. The loader looks for its module once per process, so each
# module variant runs as its own CTest entry with WEXOR_TITLE_MODULE naming the module.

get_property(fixture_modules GLOBAL PROPERTY WEXOR_FIXTURE_MODULES)
add_dependencies(${target} ${fixture_modules} a32_module_program)

get_target_property(module_program_elf a32_module_program WEXOR_A32_ELF)
get_target_property(module_program_bin a32_module_program WEXOR_A32_BIN)
get_target_property(module_program_symbols a32_module_program WEXOR_A32_SYMBOLS)
if(NOT WEXOR_QEMU_ARM)
  message(FATAL_ERROR "qemu-arm is required by the guest tests (scripts/install-deps installs it)")
endif()
target_compile_definitions(${target} PRIVATE
  WEXOR_FIXTURE_PROGRAM_ELF="${module_program_elf}"
  WEXOR_FIXTURE_PROGRAM_BIN="${module_program_bin}"
  WEXOR_FIXTURE_PROGRAM_SYMBOLS="${module_program_symbols}"
  WEXOR_QEMU_ARM="${WEXOR_QEMU_ARM}")

foreach(variant size_55 write_observation_2 zero_entries duplicate_pcs null_observable_exit block_index_at_count)
  wexor_add_isolated_test(${target} title_module.refused.${variant} "Variants/RefusedTitleModule.OffersNothing/${variant}"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_${variant}>")
endforeach()
wexor_add_isolated_test(${target} title_module.both_versions "TitleModuleLoader.BothVersionsUseVersionTwo"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_both_versions>")
wexor_add_isolated_test(${target} title_module.only_version_1 "TitleModuleLoader.OnlyVersionOne"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_only_version_1>")
wexor_add_isolated_test(${target} title_module.none "TitleModuleLoader.QueriesThatReturnNull"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_none>")
wexor_add_isolated_test(${target} title_module.not_found "TitleModuleLoader.NoModuleBesideTheExecutable"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE_DIR:${target}>/kestrowe_title_aot.dylib")
wexor_add_isolated_test(${target} title_module.configure "TitleModuleLoader.ConfiguredPathsAreAbsoluteAndNormalised"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v2>")
wexor_add_isolated_test(${target} title_module.selection_missing "TitleModuleLoader.MissingSelectionMeansNoModule"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v2>")
wexor_add_isolated_test(${target} title_module.fixture_v1 "FixtureTitleModule.Direct*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v1>")
wexor_add_isolated_test(${target} title_module.fixture_v2 "FixtureTitleModule.WholeProgram*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v2>")

# The default module is the one named kestrowe_title_aot.dylib beside the running executable: a copy of
# the test binary gets the version-2 fixture beside it.
set(default_module_dir "${CMAKE_CURRENT_BINARY_DIR}/title_module_default")
add_custom_command(TARGET ${target} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory "${default_module_dir}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${default_module_dir}/"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:fixture_module_v2>"
          "${default_module_dir}/kestrowe_title_aot.dylib"
  VERBATIM)
wexor_add_isolated_test(${target} title_module.default_name "TitleModuleLoader.DefaultNameBesideTheExecutable"
  EXECUTABLE "${default_module_dir}/$<TARGET_FILE_NAME:${target}>")
