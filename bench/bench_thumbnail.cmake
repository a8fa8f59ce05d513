# Outside reference of bench_thumbnail: QImage's smooth scaling.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_thumbnail PRIVATE Qt6::Gui)
