# The shader resolution's start-up configuration, one process per environment: each entry sets the
# switches and the start-up error they must cause (none: the configuration succeeds with both developer
# switches off).
# Files that cannot be read or written on any machine: paths below a regular file of the build tree, which
# nobody, root included, can create.
set(unreachable "${CMAKE_CURRENT_BINARY_DIR}/shader_configuration_not_a_folder")
file(WRITE "${unreachable}" "not a folder\n")
set(manifest_error "could not load native PICA pipeline manifest: could not open PICA pipeline manifest: ${unreachable}/manifest.json")
foreach(entry IN ITEMS
    "strict_without_pack|WEXOR_PICA_AOT_SHADER_STRICT=1|WEXOR_PICA_AOT_SHADER_STRICT requires WEXOR_PICA_AOT_SHADER_PACK"
    "strict_true_is_off|WEXOR_PICA_AOT_SHADER_STRICT=true|"
    "prewarm_11_is_off|WEXOR_PICA_PIPELINE_PREWARM=11|"
    "relative_cache_directory|KESTROWE_RENDERER_CACHE_DIR=relative/cache|KESTROWE_RENDERER_CACHE_DIR must be absolute"
    "prewarm_without_manifest_and_pack|WEXOR_PICA_PIPELINE_PREWARM=1|WEXOR_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack"
    "missing_pack|WEXOR_PICA_AOT_SHADER_PACK=${unreachable}/title.wxps|could not load native PICA AOT shader pack: could not open PICA AOT shader pack: ${unreachable}/title.wxps cannot be read: Not a directory"
    "manifest_unavailable|WEXOR_PICA_PIPELINE_MANIFEST=${unreachable}/manifest.json|${manifest_error}"
    "variant_requests_unwritable|WEXOR_PICA_VARIANT_REQUESTS=${unreachable}/requests.jsonl|could not configure native PICA variant requests: cannot write variant requests to ${unreachable}/requests.jsonl")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 switch)
  list(LENGTH parts count)
  set(expected "")
  if(count GREATER 2)
    list(GET parts 2 expected)
  endif()
  # An absolute cache directory keeps the entries off the user's preference path.
  set(cache "KESTROWE_RENDERER_CACHE_DIR=${CMAKE_CURRENT_BINARY_DIR}/shader_configuration_cache")
  if(switch MATCHES "^KESTROWE_RENDERER_CACHE_DIR=")
    set(cache "${switch}")
  endif()
  wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_shader_configuration_${name}
    "NativePicaShaderConfigurationTest.EnvironmentConfiguresOrFailsStartUp"
    ENVIRONMENT "${cache};${switch};WEXOR_TEST_EXPECTED_ERROR=${expected}")
endforeach()
# Start-up preparation of real program parts on the headless lavapipe device.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_startup_preparation
  "PicaStartupPreparationLavapipeTest.*")
# The backend's pass-shader compiler after Init, and its figures in the shutdown report.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pass_compiler
  "VulkanBackendTest.TitlePassProgramsReachThePassCompilerAndItsFiguresTheReport")
# Two backend starts over one renderer cache folder: the second reads from disk what the first compiled.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pass_compiler_two_starts
  "VulkanBackendTest.ASecondStartReadsFromDiskWhatTheFirstCompiledOutsideThePack")
# The line an unavailable uber program prints when its diagnostic switch is on.
wexor_add_isolated_test(frelk_vulkan_tests frelk_vulkan_uber_diagnostics
  "NativePicaUberDiagnosticsTest.UnavailableLineNamesReasonFeaturesAndSources"
  ENVIRONMENT "KESTROWE_UBER_DIAGNOSTICS=1")
# Shader modules of the backend after Init: words without the SPIR-V magic are refused.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_shader_module_magic
  "VulkanBackendTest.ShaderModulesNeedWordsStartingWithTheSpirvMagic")
# The variant request recorder after Init: WEXOR_PICA_VARIANT_REQUESTS unset, empty, or naming a file.
foreach(entry IN ITEMS "unset|UnsetRecordsNothing" "empty|EmptyRecordsNothing" "set|APathStartsARecording")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 test)
  wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_variant_requests_${name} "VulkanVariantRequestTest.${test}")
endforeach()
