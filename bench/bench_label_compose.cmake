# Outside references of bench_label_compose's composites: QPainter drawing the
# label's layers as premultiplied images, and pixman compositing the 8-bit ones.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_label_compose PRIVATE Qt6::Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_label_compose PRIVATE PkgConfig::PIXMAN)
