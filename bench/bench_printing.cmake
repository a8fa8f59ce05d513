# Outside references of bench_printing: QImage scaling and QPainter drawing.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_printing PRIVATE Qt6::Gui)
