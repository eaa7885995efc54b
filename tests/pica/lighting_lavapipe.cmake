wexor_add_lavapipe_test(pica_tests pica_lighting_lavapipe "PicaLightingLavapipe.*")
