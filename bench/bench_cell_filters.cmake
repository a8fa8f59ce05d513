# Outside reference of bench_cell_filters: pixman's affine transform with
# the bilinear filter and normal repeat (picture tiling).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_cell_filters PRIVATE PkgConfig::PIXMAN)
