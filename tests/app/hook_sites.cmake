# The hook-site plan against real fixture title modules: the title-module loader reads its module once per
# process, so each module is a CTest entry of its own.
add_dependencies(${target} boot_module_v2 boot_module_v2_topscreen boot_module_v2_topscreen_lacking_resume
                 fixture_module_v2)
foreach(entry "BootModule;boot_module_v2" "TopScreenModule;boot_module_v2_topscreen"
              "LackingResume;boot_module_v2_topscreen_lacking_resume" "PlainModule;fixture_module_v2")
  list(GET entry 0 suite)
  list(GET entry 1 module)
  wexor_add_isolated_test(${target} app_hook_sites.${module} "NativeHookSitePlan${suite}.*"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:${module}>")
endforeach()
