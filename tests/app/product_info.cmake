# The product information asks the title-module loader, which looks for its module once per process: the
# answers with and without a module run as CTest entries of their own.
add_dependencies(${target} fixture_module_v2)
wexor_add_isolated_test(${target} product_info.with_title_module "KesTroweProductInfoModule.WithTitleModule"
  ENVIRONMENT "WEXOR_TITLE_MODULE=$<TARGET_FILE:fixture_module_v2>")
wexor_add_isolated_test(${target} product_info.without_title_module "KesTroweProductInfoModule.WithoutTitleModule")
