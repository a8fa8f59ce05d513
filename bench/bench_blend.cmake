# Outside references of bench_blend: pixman for 8-bit tiles, QPainter on
# RGBA64 images for 16-bit tiles.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_blend PRIVATE PkgConfig::PIXMAN Qt6::Gui)
