# Outside reference of bench_mp3_tag: TagLib reading the same files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
target_link_libraries(bench_mp3_tag PRIVATE PkgConfig::TAGLIB)
