# Outside references of bench_light_filters: pixman's convolution filter on
# the 8-bit form of the data (emboss, motion blur) and QPainter on
# Format_RGBA64 (zoom blur).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_light_filters PRIVATE PkgConfig::PIXMAN Qt6::Gui)
