# The rasterizer benchmark compares with cairo's image surface (reference only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_rasterizer PRIVATE PkgConfig::CAIRO)
