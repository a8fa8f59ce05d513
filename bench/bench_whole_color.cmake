# Outside reference of bench_whole_color: pixman's operators on 8-bit images.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_whole_color PRIVATE PkgConfig::PIXMAN)
