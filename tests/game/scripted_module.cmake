# The native block dispatch over the scripted title module: the module loads once per process, so its
# cases run as a CTest entry of their own.
add_dependencies(${target} fixture_module_scripted)
wexor_add_isolated_test(${target} game_scripted_module "ScriptedModuleDispatch.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
# The block-entry policy over the same module, in an entry of its own for the same reason.
wexor_add_isolated_test(${target} game_scripted_policy "ScriptedModulePolicy.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
# The pause guest-call runtimes through the process's dispatch loop over the same module.
wexor_add_isolated_test(${target} game_scripted_pause_runtimes "ScriptedModulePauseRuntimes.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
# The gameplay runtime's landing roll through the process's dispatch loop over the same module.
wexor_add_isolated_test(${target} game_scripted_gameplay_runtime "ScriptedModuleGameplayRuntime.*"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_scripted>")
