wexor_add_lavapipe_test(pica_tests pica_proctex_lavapipe "PicaProcTexLavapipe.*")
