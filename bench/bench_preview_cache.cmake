# Outside references of bench_preview_cache: QImage's scaling and QPainter's tiling.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_preview_cache PRIVATE Qt6::Gui)
