# Outside reference of bench_band_filters: pixman's convolution filters on
# the 8-bit form of the data.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_band_filters PRIVATE PkgConfig::PIXMAN)
