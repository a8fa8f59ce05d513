# Outside references of bench_float_region: pixman compositing through an
# 8-bit mask, QImage's smooth scaling.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_float_region PRIVATE PkgConfig::PIXMAN Qt6::Gui)
