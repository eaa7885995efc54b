# The procedural textures on lavapipe in two entries, each well under a minute on a loaded machine: the
# specialised sampler against the parametric library, which builds the most pipelines, runs on its own.
wexor_add_lavapipe_test(pica_tests pica_proctex_lavapipe
  "PicaProcTexLavapipe.*:-PicaProcTexLavapipe.SpecialisedSamplerAgreesWithTheParametricLibrary")
wexor_add_lavapipe_test(pica_tests pica_proctex_lavapipe_specialised
  "PicaProcTexLavapipe.SpecialisedSamplerAgreesWithTheParametricLibrary")
