# The rasterizer benchmark compares with cairo's image surface and, when Qt 6
# is installed, QPainter's raster engine (references only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_rasterizer PRIVATE PkgConfig::CAIRO)
find_package(Qt6 QUIET COMPONENTS Gui)
if(Qt6Gui_FOUND)
  target_link_libraries(bench_rasterizer PRIVATE Qt6::Gui)
  target_compile_definitions(bench_rasterizer PRIVATE BENCH_WITH_QPAINTER=1)
endif()
