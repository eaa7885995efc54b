# The end-to-end boot: the boot program's package, run through the real services with the boot
# program's version-1 and version-2 title modules. The module loads once per process, so each version
# is its own CTest entry.

add_dependencies(${target} fixture_boot_package boot_module_v1 boot_module_v2)
target_compile_definitions(${target} PRIVATE WEXOR_BOOT_PACKAGE_DIR="${WEXOR_BOOT_PACKAGE_DIR}")
foreach(version 1 2)
  wexor_add_isolated_test(${target} boot.module_v${version} "HeadlessBoot.*"
    ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:boot_module_v${version}>")
endforeach()
