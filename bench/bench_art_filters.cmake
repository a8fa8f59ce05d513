# Outside reference of bench_art_filters: pixman's convolution filter on the
# 8-bit form of the data (soft focus).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_art_filters PRIVATE PkgConfig::PIXMAN)
