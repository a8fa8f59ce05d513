# Outside reference of bench_thumbnail_files: Qt's own reader and smooth scaling.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_thumbnail_files PRIVATE Qt6::Gui)
