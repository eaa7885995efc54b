# The long randomised VFP comparison with qemu-arm, as a target of its own (the CTest run stays bounded):
#   cmake --build <build> --target guest_vfp_differential_long
add_custom_target(guest_vfp_differential_long
  COMMAND ${CMAKE_COMMAND} -E env WEXOR_VFP_DIFFERENTIAL_CASES=500000
          $<TARGET_FILE:${target}> --gtest_filter=VfpDifferential.*
  DEPENDS ${target}
  USES_TERMINAL
  COMMENT "Comparing 500000 random VFP operations with qemu-arm")
