# Outside reference of bench_draw_cache_view: QPainter's image drawing.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_draw_cache_view PRIVATE Qt6::Gui)
