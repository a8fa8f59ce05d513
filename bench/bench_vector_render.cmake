# Text and figure rendering against FreeType, QPainter and cairo.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(bench_vector_render PRIVATE PkgConfig::CAIRO PkgConfig::FREETYPE Qt6::Gui)
