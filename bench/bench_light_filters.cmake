# Outside reference of bench_light_filters: pixman's convolution filter on
# the 8-bit form of the data (emboss, motion blur).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_light_filters PRIVATE PkgConfig::PIXMAN)
