# Native PICA draw submission on lavapipe: entry checks, schedule consumption, skipped guest states,
# projected shadows and the texture phase.
wexor_add_lavapipe_test(frelk_vulkan_tests frelk_vulkan_pica_draw_submission "NativePicaDrawSubmissionTest.*")
