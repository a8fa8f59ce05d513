# The 3D text renderer against QPainter filling the same text flat.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_text3d PRIVATE Qt6::Gui)
