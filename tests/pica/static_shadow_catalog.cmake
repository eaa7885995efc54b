# The static shadow actor catalog's switch is read once per process, so its "off" setting runs alone.
wexor_add_isolated_test(pica_tests pica_static_shadow_catalog_off
  "PresentationSchedulerTest.CatalogSwitchedOffMarksNoStaticShadowActor"
  ENVIRONMENT "KESTROWE_STATIC_SHADOW_CATALOG=0ff")
