# The multi-colour editor's preview and thumbnails compare with pixman's
# linear gradient on the same sizes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(bench_gradation_editor PRIVATE PkgConfig::PIXMAN)
