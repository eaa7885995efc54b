# The packed vertex draw on lavapipe, in a process with lavapipe as the only driver.
wexor_add_lavapipe_test(frelk_pica_pipeline_tests frelk_pica_packed_vertex_lavapipe "PicaNriPackedVertexLavapipe.*")
