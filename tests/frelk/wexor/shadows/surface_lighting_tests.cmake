# glslangValidator's reflection is the oracle of the surface lighting block's std140 offsets.
find_program(WEXOR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
target_compile_definitions(frelk_shadows_tests PRIVATE WEXOR_GLSLANG_VALIDATOR_PATH="${WEXOR_GLSLANG_VALIDATOR}")
# The vertex snippet's skinned normal on lavapipe against a double-precision inverse transpose.
wexor_add_lavapipe_test(frelk_shadows_tests frelk_surface_vertex_normal_lavapipe "PicaVertexSurfaceNormalLavapipe.*")
# The point shadow receiver over a synthetic R32F atlas on lavapipe against a CPU form of its steps.
wexor_add_lavapipe_test(frelk_shadows_tests frelk_point_shadow_receiver_lavapipe "PointShadowReceiverLavapipe.*")
# The directional shadow receiver over a synthetic atlas, page table and contact image on lavapipe against a
# CPU transcription of its steps.
wexor_add_lavapipe_test(frelk_shadows_tests frelk_directional_shadow_receiver_lavapipe
  "DirectionalShadowReceiverLavapipe.*")
