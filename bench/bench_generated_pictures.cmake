# The gradation rules compare with cairo's linear and radial gradients.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_generated_pictures PRIVATE PkgConfig::CAIRO)
