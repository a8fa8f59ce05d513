# The modify frame's transform against QPainter drawing the same rotation.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_modify_frame PRIVATE Qt6::Gui)
