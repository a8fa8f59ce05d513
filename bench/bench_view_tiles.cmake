# Outside references of bench_view_tiles: QImage's smooth scaling and QPainter's image drawing.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_view_tiles PRIVATE Qt6::Gui)
