# Pen strokes against QPainter's radial-gradient ellipses at the same dabs.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_pen_stroke PRIVATE Qt6::Gui)
