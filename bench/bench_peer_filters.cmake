# Outside reference of bench_peer_filters: GEGL's operations on the same
# picture (one thread and the machine's). Built with GEGL only where it is
# installed; without it the program times our filters and the plain loops.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GEGL QUIET IMPORTED_TARGET gegl-0.4)
if(GEGL_FOUND)
  target_link_libraries(bench_peer_filters PRIVATE PkgConfig::GEGL)
  target_compile_definitions(bench_peer_filters PRIVATE BENCH_WITH_GEGL=1)
endif()
# The filter commands are dialogs: the program runs a widget application.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(bench_peer_filters PRIVATE Qt6::Widgets)
