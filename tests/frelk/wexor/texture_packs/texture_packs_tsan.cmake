# The ThreadSanitizer build's concurrency test reads the decoder tests' PNG files.
target_compile_definitions(${target} PRIVATE WEXOR_TEXTURE_PACK_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/texture_packs")
