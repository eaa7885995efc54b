# Eigen is the oracle of the GI adapter's matrix inverse and current-to-previous transform.
target_link_libraries(${target} PRIVATE Eigen3::Eigen)
