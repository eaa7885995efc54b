# The spatial anti-aliasing library in a scanout-like compute host on lavapipe.
wexor_add_lavapipe_test(${target} frelk_effects_spatial_aa_lavapipe "SpatialAaShaderLibraryLavapipe.*")
