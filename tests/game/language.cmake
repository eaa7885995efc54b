# The game-language tests read the RomFS images of the fixture builder and the boot package's image.
add_dependencies(${target} fixture_language_images fixture_boot_package)
target_compile_definitions(${target} PRIVATE
  WEXOR_LANGUAGE_IMAGE_DIR="${WEXOR_LANGUAGE_IMAGE_DIR}"
  WEXOR_BOOT_PACKAGE_DIR="${WEXOR_BOOT_PACKAGE_DIR}")
