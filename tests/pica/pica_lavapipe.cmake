wexor_add_lavapipe_test(pica_tests pica_tev_lavapipe "PicaTevLavapipe.*")
wexor_add_lavapipe_test(pica_tests pica_vertex_program_lavapipe "VertexProgramLavapipe.*")
